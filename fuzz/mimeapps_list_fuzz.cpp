// The mimeapps.list reader and editor over arbitrary bytes: a file is either refused or
// read; one that is read comes back byte for byte, and after an edit it still reads and
// names the new default first. The lenient reader takes anything.
#include "system/mimeapps_list.h"

#include "fuzz_check.h"

using velmor::fuzz::check;
using velmor::MimeAppsList;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = velmor::fuzz::bytesOf(data, size);
    const QString type = QStringLiteral("x-scheme-handler/tel");
    const QString id = QStringLiteral("velmor.desktop");

    MimeAppsList lenient = MimeAppsList::parseLeniently(bytes);
    lenient.setDefaultApplication(type, id);

    std::optional<MimeAppsList> list = MimeAppsList::parse(bytes);
    if (!list)
        return 0;
    if (!bytes.contains('\r'))
        check(list->contents() == bytes || list->contents() == bytes + '\n');
    list->setDefaultApplication(type, id);
    const std::optional<MimeAppsList> edited = MimeAppsList::parse(list->contents());
    check(edited.has_value());
    check(edited->defaultApplications(type).value(0) == id);
    return 0;
}
