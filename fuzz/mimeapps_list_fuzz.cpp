// The mimeapps.list reader and editor over arbitrary bytes: every file is read and comes
// back byte for byte; after an edit it names the new default first.
#include "system/mimeapps_list.h"

#include "fuzz_check.h"

using velmor::MimeAppsList;
using velmor::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = velmor::fuzz::bytesOf(data, size);
    const QString type = QStringLiteral("x-scheme-handler/tel");
    const QString id = QStringLiteral("org.velmor.Velmor.desktop");

    MimeAppsList list(bytes);
    check(list.contents() == bytes);
    list.addedAssociations(type);
    list.removedAssociations(type);
    list.setDefaultApplication(type, id);
    const QByteArray edited = list.contents();
    check(MimeAppsList(edited).defaultApplications(type).value(0) == id);
    return 0;
}
