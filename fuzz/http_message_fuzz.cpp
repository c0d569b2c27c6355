// The HTTP request parser over arbitrary bytes arriving in arbitrary pieces (a byte below
// 0x08 ends a piece). A refused request stays refused; a complete one answers every
// question about itself.
#include "core/http_message.h"

#include "fuzz_check.h"

using velmor::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    velmor::HTTPMessage request = velmor::HTTPMessage::createEmptyRequest();
    bool refused = false;
    velmor::fuzz::forEachPiece(velmor::fuzz::bytesOf(data, size), [&](const QByteArray& piece) {
        const bool accepted = request.appendBytes(piece);
        check(!(refused && accepted));
        refused = refused || !accepted;
        check(request.isRefused() == refused);
        check(!(request.isRefused() && request.isHeaderComplete()));
    });
    if (request.isHeaderComplete()) {
        check(!request.requestMethod().isEmpty());
        check(request.httpVersion().startsWith(QStringLiteral("HTTP/1.")));
        request.requestURL();
        for (const auto& [name, value] : request.headerFieldList())
            check(!name.isEmpty());
    }
    return 0;
}
