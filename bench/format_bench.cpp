// Every log line goes through the format engine: these measure a typical line, a line
// without conversions, a localized line with reordered arguments, and the same typical
// line built with QString::arg for comparison.
#include "core/format.h"

#include <benchmark/benchmark.h>

#include <QLocale>
#include <QString>

namespace {

// Times four ways of producing a log or user-visible line. Input strings are built before each
// loop, so an iteration covers formatting alone, and DoNotOptimize keeps the unused result from
// being dropped. The object passed by address stands for the Objective-C style %@ argument, and
// the QString::arg run calls its description() itself inside the loop.
class Connection : public velmor::Object {
public:
    QString description() const override { return QStringLiteral("<QKSipConnection: line 2>"); }
};

const QString kLogLine = QStringLiteral("%@[%@ %@] call %@ from %@ took %.3f s (state %ld, flags 0x%08x)");

void typicalLogLine(benchmark::State& state)
{
    const Connection connection;
    const QString method = QStringLiteral("handleIncomingCall:");
    const QString callId = QStringLiteral("a84b4c76e66710@pc33.example.com");
    const QString caller = QStringLiteral("+49 30 1234567");
    for (auto _ : state) {
        // Eight conversions take eight arguments, in order and of matching type: long for %ld,
        // unsigned for %08x. 0.0421 under %.3f reads 0.042, and 0x2a reads 0000002a.
        QString line = velmor::format(kLogLine, "2024-05-01 12:00:00.123", &connection, method, callId, caller, 0.0421, 3L, 0x2au);
        benchmark::DoNotOptimize(line);
    }
}
BENCHMARK(typicalLogLine);

void lineWithoutConversions(benchmark::State& state)
{
    const QString text = QStringLiteral("Connection established, waiting for the first event");
    for (auto _ : state) {
        QString line = velmor::format(text);
        benchmark::DoNotOptimize(line);
    }
}
BENCHMARK(lineWithoutConversions);

void localizedReorderedLine(benchmark::State& state)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    // Positions pick the arguments, so the name, passed second, comes first. The apostrophe asks
    // for digit grouping, which German writes as 1.234.
    const QString fmt = QStringLiteral("%2$@ hat %1$'d Anrufe in %3$.1f Minuten beantwortet");
    const QString name = QStringLiteral("Alice");
    for (auto _ : state) {
        QString line = velmor::formatWithLocale(german, fmt, 1234, name, 97.25);
        benchmark::DoNotOptimize(line);
    }
}
BENCHMARK(localizedReorderedLine);

void sameLineWithQStringArg(benchmark::State& state)
{
    const Connection connection;
    const QString method = QStringLiteral("handleIncomingCall:");
    const QString callId = QStringLiteral("a84b4c76e66710@pc33.example.com");
    const QString caller = QStringLiteral("+49 30 1234567");
    const QString fmt = QStringLiteral("%1[%2 %3] call %4 from %5 took %6 s (state %7, flags 0x%8)");
    for (auto _ : state) {
        // The five strings go in together, so a % sequence inside one is not replaced again. Each
        // later arg() fills the lowest number left, %6 to %8, so the calls must keep this order.
        QString line = fmt.arg(QStringLiteral("2024-05-01 12:00:00.123"), connection.description(), method, callId, caller)
                           .arg(0.0421, 0, 'f', 3)
                           .arg(3L)
                           .arg(0x2au, 8, 16, QLatin1Char('0'));
        benchmark::DoNotOptimize(line);
    }
}
BENCHMARK(sameLineWithQStringArg);

} // namespace

BENCHMARK_MAIN();
