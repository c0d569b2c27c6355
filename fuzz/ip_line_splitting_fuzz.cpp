// The TCP connection's line reader over arbitrary bytes arriving in arbitrary pieces (a
// byte below 0x08 ends a piece): after each piece the lines are taken until none is left,
// as a plug-in's handleReceivedData() does. A line never holds its terminator or a byte
// outside 7-bit ASCII, and no more comes out than went in.
#include "QKTelephony/QKTelephonyIPConnection.h"

#include "fuzz_check.h"

using velmor::fuzz::check;

namespace {

// Appends each piece through the setter the contract declares, as a subclass must.
class LineReader : public QKTelephonyIPConnection {
public:
    void receive(const QByteArray& piece) { setReadBuffer(m_readBuffer.value_or(QByteArray()) + piece); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    LineReader reader;
    qsizetype received = 0;
    qsizetype taken = 0;
    velmor::fuzz::forEachPiece(velmor::fuzz::bytesOf(data, size), [&](const QByteArray& piece) {
        reader.receive(piece);
        received += piece.size();
        while (const std::optional<QString> line = reader.firstLineFromReadBuffer()) {
            for (const QChar c : *line)
                check(c.unicode() != u'\n' && c.unicode() != u'\0' && c.unicode() < 0x80);
            taken += line->size() + 1;
            check(taken <= received);
        }
    });
    return 0;
}
