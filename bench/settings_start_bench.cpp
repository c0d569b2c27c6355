// The start of the program over settings files that are small on disk and huge written
// out (expanding_plists.h: a 1 MiB string referred to 1,024 times, arrays that share the
// level below), as the user's settings file and as a central file: the settings read and
// layered, one change made and saved. Goal: under a second each, the saved file small
// (written_bytes) for the files past the limit.
//
// The writability check of a value whose parts are shared (a 1 MiB string referred to
// 1,024 times, set as one setting): each shared part is checked once. Goal: about the
// time of checking the string once.

#include "connections/QKPreferencesManager.h"

#include "core/bundle.h"
#include "core/log_sink.h"
#include "core/property_list.h"
#include "core/user_defaults.h"

#include "expanding_plists.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using velmor::Dictionary;
using velmor::Value;

const QString kIdentifier = QStringLiteral("org.velmor.bench");

void ignoreLogLine(const QString&) {}

// A private home with a bundle of its own, whose settings and central files lie in its
// configuration folder.
class StartWorld {
public:
    StartWorld()
    {
        for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
            qputenv(variable, QFile::encodeName(m_home.path() + u'/' + QString::fromLatin1(variable)));
        const QString bundle = m_home.path() + QStringLiteral("/Velmor");
        QDir().mkpath(bundle);
        write(bundle + QStringLiteral("/Info.plist"),
              velmor::PropertyList::writeXml(Value(Dictionary{{"CFBundleIdentifier", kIdentifier}})));
        velmor::Bundle::setMainBundle(velmor::Bundle::bundleWithPath(bundle));
        velmor::setLogSink(&ignoreLogLine);
    }
    ~StartWorld()
    {
        velmor::UserDefaults::resetStandardForTesting(kIdentifier + QStringLiteral(".done"));
        velmor::Bundle::setMainBundle(nullptr);
    }
    StartWorld(const StartWorld&) = delete;
    StartWorld& operator=(const StartWorld&) = delete;

    QString configFolder() const { return m_home.path() + QStringLiteral("/XDG_CONFIG_HOME"); }
    QString settingsPath() const { return configFolder() + u'/' + kIdentifier + QStringLiteral(".plist"); }
    QString fixedPath() const { return configFolder() + u'/' + kIdentifier + QStringLiteral(".fixed.plist"); }

    static void write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
    }
    // Files moved aside by an earlier start.
    void clearAside() const
    {
        QDir folder(configFolder());
        for (const QString& name : folder.entryList({kIdentifier + QStringLiteral(".plist.corrupt-*")}, QDir::Files))
            folder.remove(name);
    }

    // Settings read anew, layered with the central files, one change saved.
    static void startAndSave()
    {
        velmor::UserDefaults::resetStandardForTesting(kIdentifier);
        QKPreferencesManager manager;
        manager.init();
        velmor::UserDefaults::standard().setObject(QStringLiteral("Changed"), Value("saved"));
        velmor::UserDefaults::standard().synchronize();
    }

private:
    QTemporaryDir m_home;
};

void caseNames(benchmark::internal::Benchmark* b)
{
    for (int i = 0; i < static_cast<int>(velmor::test::expandingPlists().size()); ++i)
        b->Arg(i);
}

void SettingsFileStart(benchmark::State& state)
{
    const auto c = velmor::test::expandingPlists().at(static_cast<std::size_t>(state.range(0)));
    state.SetLabel(c.what);
    StartWorld world;
    for (auto _ : state) {
        state.PauseTiming();
        world.clearAside();
        StartWorld::write(world.settingsPath(), c.bytes); // moved aside by the start before
        state.ResumeTiming();
        StartWorld::startAndSave();
    }
    state.counters["file_bytes"] = double(c.bytes.size());
    state.counters["written_bytes"] = double(QFileInfo(world.settingsPath()).size());
}
BENCHMARK(SettingsFileStart)->Apply(caseNames)->Unit(benchmark::kMillisecond);

void CentralFileStart(benchmark::State& state)
{
    const auto c = velmor::test::expandingPlists().at(static_cast<std::size_t>(state.range(0)));
    state.SetLabel(c.what);
    StartWorld world;
    StartWorld::write(world.fixedPath(), c.bytes);
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(world.settingsPath()); // the user's own settings, as before the first start
        state.ResumeTiming();
        StartWorld::startAndSave();
    }
    state.counters["file_bytes"] = double(c.bytes.size());
    state.counters["written_bytes"] = double(QFileInfo(world.settingsPath()).size());
}
BENCHMARK(CentralFileStart)->Apply(caseNames)->Unit(benchmark::kMillisecond);

void CheckSharedValue(benchmark::State& state)
{
    const Value shared(velmor::Array(1024, Value(QString(1 << 20, u'x'))));
    StartWorld world;
    velmor::UserDefaults defaults(kIdentifier);
    for (auto _ : state)
        defaults.setObject(QStringLiteral("Shared"), shared); // checked, then refused as too large
}
BENCHMARK(CheckSharedValue)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
