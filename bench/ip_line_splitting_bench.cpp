// Line splitting of the TCP connection's read buffer: the cost per byte must not grow with
// what the buffer holds, however the bytes arrive.

#include "QKTelephony/QKTelephonyIPConnection.h"

#include <benchmark/benchmark.h>

namespace {

// Appends to the read buffer as the connection's reads do.
class Reader : public QKTelephonyIPConnection {
public:
    void receive(const QByteArray& bytes) { m_readBuffer->append(bytes); }
};

// A buffer of many complete lines, taken line by line.
void TakeManyLines(benchmark::State& state)
{
    const QByteArray line = "EVENT RING 201 +4930123456 201 trunk=7\r\n";
    const QByteArray buffer = line.repeated(state.range(0));
    Reader reader;
    for (auto _ : state) {
        reader.setReadBuffer(buffer);
        int lines = 0;
        while (reader.firstLineFromReadBuffer())
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * buffer.size());
}
BENCHMARK(TakeManyLines)->RangeMultiplier(8)->Range(64, 16384);

// One long line that arrives in small pieces, the hook asking for a line after each.
void TakeALineArrivingInPieces(benchmark::State& state)
{
    const QByteArray piece(16, 'x');
    const qsizetype pieces = state.range(0);
    Reader reader;
    for (auto _ : state) {
        reader.setReadBuffer({});
        for (qsizetype i = 0; i < pieces; ++i) {
            reader.receive(piece);
            benchmark::DoNotOptimize(reader.firstLineFromReadBuffer());
        }
        reader.receive("\n");
        benchmark::DoNotOptimize(reader.firstLineFromReadBuffer());
    }
    state.SetBytesProcessed(state.iterations() * pieces * piece.size());
}
BENCHMARK(TakeALineArrivingInPieces)->RangeMultiplier(8)->Range(64, 16384);

} // namespace

BENCHMARK_MAIN();
