#pragma once

// The end of a benchmark program's main(), once its application object exists.

#include <benchmark/benchmark.h>

// Runs the benchmarks the command line selects; 1 for an argument the library does not know.
inline int runBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
