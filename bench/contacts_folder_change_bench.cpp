// One card changed in a folder of 100,000 cards (one in a hundred with a 20 KB picture),
// as a sync tool writes it: a new file renamed into place, then its times set. The store
// watches the folder and the desktop contacts source prepares each reading for searching,
// as in the running program. Measured from the change until both are quiet again:
// - the time reported is the CPU time of every thread of the process (goal: under 1 s);
// - "readings": the snapshots the store published for the one change (goal: 1).

#include "contacts/ContactDataSource.h"
#include "contacts/ContactDataSourceAB.h"
#include "contacts/ContactSearchController.h"

#include "system/vcard/vcard_snapshot.h"
#include "system/vcard/vcard_store.h"

#include "generated_address_book.h"
#include "run_benchmarks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>

namespace {

constexpr int kCards = 100000;

bench::GeneratedAddressBook& folder()
{
    static bench::GeneratedAddressBook made(kCards, 100);
    return made;
}

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the event loop until the store has published nothing new and no background work
// has run for `quiet`.
void settle(velmor::VCardStore& store, std::chrono::milliseconds quiet)
{
    QElapsedTimer still;
    still.start();
    std::uint64_t generation = store.generation();
    while (still.elapsed() < quiet.count()) {
        QEventLoop idle; // sleeps: a spinning wait would count as the change's CPU time
        QTimer::singleShot(20, &idle, &QEventLoop::quit);
        idle.exec();
        ContactDataSource::waitForBackgroundSearches(0.02);
        if (store.generation() != generation) {
            generation = store.generation();
            still.restart();
        }
    }
}

void OneCardChangedInALargeFolder(benchmark::State& state)
{
    ContactDataSourceAB::setAddressBookStore(std::make_shared<velmor::VCardStore>(QStringList{folder().path()}));
    const std::shared_ptr<velmor::VCardStore> store = ContactDataSourceAB::addressBookStore();
    auto search = std::make_shared<ContactSearchController>();
    search->init();
    auto source = std::make_shared<ContactDataSourceAB>();
    source->initWithUniqueName(QStringLiteral("macOS Contacts"), search);
    search->addContactDataSource(source);
    if (store->snapshot()->persons().size() != kCards) // waits for the first reading
        return state.SkipWithError("the folder was not read whole");
    settle(*store, std::chrono::milliseconds(1500));

    const QString card = folder().path() + QStringLiteral("/004242.vcf");
    int round = 0;
    double readings = 0;
    for (auto _ : state) {
        const std::uint64_t before = store->generation();
        const double cpu = cpuSeconds();
        {
            const QString written = folder().path() + QStringLiteral("/.sync-%1.tmp").arg(++round);
            QFile file(written);
            if (!file.open(QIODevice::WriteOnly))
                return state.SkipWithError("the folder cannot be written");
            file.write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:4242\r\nN:Changed;Round " + QByteArray::number(round) +
                       ";;;\r\nTEL;type=WORK:+49 30 5554242\r\nEND:VCARD\r\n");
            file.close();
            std::filesystem::rename(written.toStdString(), card.toStdString());
            std::error_code ignored;
            std::filesystem::last_write_time(card.toStdString(), std::filesystem::file_time_type::clock::now(), ignored);
        }
        settle(*store, std::chrono::milliseconds(3000));
        state.SetIterationTime(cpuSeconds() - cpu);
        readings += double(store->generation() - before);
    }
    state.counters["readings"] = benchmark::Counter(readings, benchmark::Counter::kAvgIterations);
    search->removeContactDataSource(source);
    ContactDataSourceAB::setAddressBookStore(nullptr);
}
BENCHMARK(OneCardChangedInALargeFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The store's part alone: the reading after the change, the unchanged files taken over.
void StoreReadingAfterOneChange(benchmark::State& state)
{
    const QStringList folders{folder().path()};
    velmor::VCardLimits limits;
    limits.recentChangeNs = 0; // the generated files are older than any reading here
    velmor::VCardSnapshot previous = velmor::VCardSnapshot::load(folders, limits);
    const QString card = folder().path() + QStringLiteral("/004243.vcf");
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile file(card);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:4243\r\nN:Changed;Round " + QByteArray::number(++round) + ";;;\r\nEND:VCARD\r\n");
        file.close();
        state.ResumeTiming();
        velmor::VCardSnapshot next = velmor::VCardSnapshot::load(folders, limits, &previous);
        state.counters["files_read"] = double(next.counts().filesRead);
        previous = std::move(next);
    }
}
BENCHMARK(StoreReadingAfterOneChange)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    folder();
    return runBenchmarks(argc, argv);
}
