#pragma once

// The main of a benchmark program that drives the program's windows: a private home, so
// the benchmark neither reads nor writes the user's settings; the offscreen platform; the
// application object and the program's bundle; then what BENCHMARK_MAIN would do.

#include "run_benchmarks.h"

#include "core/bundle.h"
#include "core/user_defaults.h"

#include <QApplication>
#include <QTemporaryDir>

#include <functional>

// `prepare` runs once all is set up, before the first benchmark (sample files, caches).
inline int runWindowBenchmarks(int argc, char** argv, const QString& bundleDirectory, const std::function<void()>& prepare = {})
{
    QTemporaryDir home;
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        qputenv(variable, home.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    velmor::Bundle::setMainBundle(velmor::Bundle::bundleWithPath(bundleDirectory));
    velmor::UserDefaults::resetStandardForTesting(QStringLiteral("org.velmor.bench"));
    if (prepare)
        prepare();
    return runBenchmarks(argc, argv);
}
