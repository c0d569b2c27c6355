// The classic text form of property lists and the .strings tables, over arbitrary bytes:
// as a strings file, as a "-Key value" argument, as a file whose form is told from its
// first bytes. Each may refuse the input, with a reason, but never crashes or runs away.
#include "core/property_list.h"

#include "fuzz_check.h"

#include <QString>

using velmor::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = velmor::fuzz::bytesOf(data, size);

    QString error;
    const auto table = velmor::PropertyList::readStringsTable(bytes, &error);
    check(table.has_value() || !error.isEmpty());

    error.clear();
    const auto argument = velmor::PropertyList::readOldStyleText(QString::fromUtf8(bytes), &error);
    check(argument.has_value() || !error.isEmpty());

    // As a file, when its first bytes make it one of the text form.
    const QByteArray start = bytes.left(16).trimmed();
    if (!start.startsWith("bplist") && !start.startsWith('<')) {
        error.clear();
        velmor::PropertyListFormat format{};
        const auto file = velmor::PropertyList::read(bytes, &error, &format);
        check(file.has_value() || !error.isEmpty());
    }
    return 0;
}
