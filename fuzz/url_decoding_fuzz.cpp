// URL decoding over arbitrary text: it refuses what is not "%XX" escapes of UTF-8, and what
// it decodes, encoded again, decodes to the same text.
#include "foundation/string_extensions.h"

#include "fuzz_check.h"

using velmor::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(velmor::fuzz::bytesOf(data, size));
    const std::optional<QString> decoded = QKFoundation::urlDecodedString(text);
    if (!text.contains(u'%'))
        check(decoded == text);
    if (!decoded)
        return 0;
    for (const QString& encoded :
         {QKFoundation::urlEncodedString(*decoded), QKFoundation::urlPathEncodedString(*decoded),
          QKFoundation::urlQueryEncodedString(*decoded), QKFoundation::urlEncodedStringWithExceptions(*decoded, std::nullopt)})
        check(QKFoundation::urlDecodedString(encoded) == decoded);
    return 0;
}
