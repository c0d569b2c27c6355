// Reading and writing a settings-like property list of about 1 MB (as XML) in both forms.
// Goal: at least ten times as fast as Python's plistlib on the same files;
// bench/plistlib_compare.py runs this program and plistlib and prints the ratios.
//
// With VELMOR_PLIST_BENCH_DIR set, the program first writes the two files it reads
// (settings.xml.plist, settings.binary.plist) into that folder.

#include "core/property_list.h"

#include "run_benchmarks.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <cstdlib>

using namespace velmor;

namespace {

// Connection descriptions and per-number data, as a long-used settings file holds them.
Value settings()
{
    static const Value value = [] {
        Dictionary root;
        Array recent;
        for (int i = 0; i < 1600; ++i) {
            const QString n = QString::number(i);
            root.insert(QStringLiteral("Connection ") + n,
                        Value(Dictionary{
                            {"ConnectionID", Value(QStringLiteral("8F0C2E4A-%1-4B1D-9E77-0C5A31D2E6F0").arg(i, 4, 10, QLatin1Char('0')))},
                            {"ServerAddress", Value(QStringLiteral("pbx%1.example.org").arg(i % 40))},
                            {"Port", Value(5060 + i % 7)},
                            {"Active", Value(i % 3 != 0)},
                            {"Timeout", Value(2.5 + i % 5)},
                            {"LastUse", Value(Date{725846400.0 + 3600.0 * i})},
                            {"Extensions", Value(Array{Value(QString::number(200 + i % 50)), Value(QString::number(300 + i % 30))})},
                            {"Token", Value::data(QByteArray(24, static_cast<char>(i)))},
                            {"Name", Value(QStringLiteral("Line %1 \u00fc").arg(i))},
                        }));
            recent.append(Value(QStringLiteral("+49 30 %1").arg(1000000 + i)));
        }
        root.insert("Recent", Value(recent));
        return Value(root);
    }();
    return value;
}

const QByteArray& xmlBytes()
{
    static const QByteArray bytes = PropertyList::writeXml(settings());
    return bytes;
}

const QByteArray& binaryBytes()
{
    static const QByteArray bytes = PropertyList::writeBinary(settings());
    return bytes;
}

void ReadXml(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(PropertyList::read(xmlBytes()));
    state.counters["bytes"] = double(xmlBytes().size());
}
BENCHMARK(ReadXml)->Unit(benchmark::kMillisecond);

void WriteXml(benchmark::State& state)
{
    const Value v = settings();
    for (auto _ : state)
        benchmark::DoNotOptimize(PropertyList::writeXml(v));
}
BENCHMARK(WriteXml)->Unit(benchmark::kMillisecond);

void ReadBinary(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(PropertyList::read(binaryBytes()));
    state.counters["bytes"] = double(binaryBytes().size());
}
BENCHMARK(ReadBinary)->Unit(benchmark::kMillisecond);

void WriteBinary(benchmark::State& state)
{
    const Value v = settings();
    for (auto _ : state)
        benchmark::DoNotOptimize(PropertyList::writeBinary(v));
}
BENCHMARK(WriteBinary)->Unit(benchmark::kMillisecond);

void writeSampleFiles()
{
    const char* folder = std::getenv("VELMOR_PLIST_BENCH_DIR");
    if (!folder)
        return;
    for (const auto& [name, bytes] : {std::pair{"settings.xml.plist", &xmlBytes()}, std::pair{"settings.binary.plist", &binaryBytes()}}) {
        QFile file(QFile::decodeName(folder) + QLatin1Char('/') + QLatin1String(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size())
            std::abort();
    }
}

} // namespace

int main(int argc, char** argv)
{
    writeSampleFiles();
    return runBenchmarks(argc, argv);
}
