// The cost of QKLog calls that write nothing (a trace key that is off, a gate that is NO)
// and of a written line, with the heap allocations each call makes.
//
// Every allocation of the process is counted: operator new and the C allocator (Qt's
// strings allocate through malloc). "allocs/iter" is the count inside the timed loop
// divided by the iterations.

#include "foundation/QKLog.h"

#include "core/user_defaults.h"

#include "run_benchmarks.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <fcntl.h>
#include <new>
#include <unistd.h>

using namespace Qt::StringLiterals;

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void __libc_free(void* p);
}

namespace {

std::atomic<long long> g_allocations{0};

void* counted(size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size ? size : 1);
}

} // namespace

extern "C" {
void* malloc(size_t size)
{
    return counted(size);
}
void* calloc(size_t count, size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
void free(void* p)
{
    __libc_free(p);
}
}

void* operator new(std::size_t size)
{
    if (void* p = counted(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    if (void* p = counted(size))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    __libc_free(p);
}
void operator delete[](void* p) noexcept
{
    __libc_free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    __libc_free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    __libc_free(p);
}

namespace {

class Caller : public velmor::Object {};

// Allocations counted from here to report().
class AllocationCounter {
public:
    AllocationCounter()
        : m_start(g_allocations.load())
    {}
    void report(benchmark::State& state) const
    {
        state.counters["allocs/iter"] =
            benchmark::Counter(static_cast<double>(g_allocations.load() - m_start), benchmark::Counter::kAvgIterations);
    }

private:
    long long m_start;
};

// Trace defaults as an application has them: a few dozen keys, two of them on.
void registerTraceDefaults()
{
    velmor::Dictionary defaults;
    for (int i = 0; i < 40; ++i)
        defaults.insert(u"TraceArea%1"_s.arg(i, 2, 10, QLatin1Char('0')), u"NO"_s);
    defaults.insert(u"TraceConfiguration"_s, u"YES"_s);
    defaults.insert(u"TraceCallState"_s, u"YES"_s);
    defaults.insert(u"TraceNumberConversion"_s, 0);
    velmor::UserDefaults::standard().registerDefaults(defaults);
    QKLog::initializeTraceDefaultsDict();
}

// For scale: what the class lock alone costs on this machine.
void BM_BaselineRecursiveLock(benchmark::State& state)
{
    std::recursive_mutex lock;
    for (auto _ : state) {
        lock.lock();
        benchmark::ClobberMemory();
        lock.unlock();
    }
}
BENCHMARK(BM_BaselineRecursiveLock);

void BM_TracedCallKeyOff(benchmark::State& state)
{
    const QString state1 = u"connected"_s;
    AllocationCounter counter;
    for (auto _ : state)
        QKLog::forTraceKey(u"TraceArea17").logUsingFormat(u"state %@ line %d", state1, 3);
    counter.report(state);
}
// Also from several threads at once, as the connections' threads and the main thread log.
BENCHMARK(BM_TracedCallKeyOff)->Threads(1)->Threads(4);

void BM_TracedCallKeyAbsent(benchmark::State& state)
{
    const QString state1 = u"connected"_s;
    AllocationCounter counter;
    for (auto _ : state)
        QKLog::forTraceKey(u"TraceNotConfigured").logUsingFormat(u"state %@ line %d", state1, 3);
    counter.report(state);
}
BENCHMARK(BM_TracedCallKeyAbsent);

void BM_TracedCallWithCallerLevelTooLow(benchmark::State& state)
{
    Caller self;
    const QString number = u"+49 30 1234567"_s;
    AllocationCounter counter;
    for (auto _ : state)
        QKLog::logSelf(&self, "convert")
            .logAlways(true)
            .forTraceKeyThreshold(u"TraceNumberConversion", 2)
            .logUsingFormat(u"converting %@", number);
    counter.report(state);
}
BENCHMARK(BM_TracedCallWithCallerLevelTooLow);

void BM_GatedCallGateNo(benchmark::State& state)
{
    Caller self;
    const QString name = u"line 1"_s;
    bool verbose = false;
    benchmark::DoNotOptimize(verbose);
    AllocationCounter counter;
    for (auto _ : state)
        QKLog::logSelf(&self, "connect").logAlways(verbose).logWithFormat(u"connecting %@ (%d)", name, 2);
    counter.report(state);
}
BENCHMARK(BM_GatedCallGateNo);

void BM_WrittenLineToDevNull(benchmark::State& state)
{
    const int devNull = ::open("/dev/null", O_WRONLY);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(devNull, STDERR_FILENO);
    const QString name = u"line 1"_s;
    int i = 0;
    AllocationCounter counter;
    for (auto _ : state)
        QKLog::forTraceKey(u"TraceCallState").logUsingFormat(u"call %@ state %d", name, ++i);
    counter.report(state);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(devNull);
}
BENCHMARK(BM_WrittenLineToDevNull);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home; // the bench never touches the user's own settings
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    QCoreApplication app(argc, argv);
    velmor::UserDefaults::resetStandardForTesting(u"qklog-bench"_s);
    registerTraceDefaults();

    return runBenchmarks(argc, argv);
}
