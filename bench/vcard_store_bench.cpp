// The desktop contacts store on a folder of 10,000 generated cards, one card a file as a
// CardDAV sync tool keeps them: three numbers each, one card in ten with a 20 KB picture.
// - StoreLoad: reading the folder into a snapshot (goal: under 1 s).
// - UserInputSearch: the substring search of typed words over the snapshot, the found
//   persons made contacts (goal: under 50 ms).
// - PhoneNumberSearch: a caller's number looked up by its suffix over all persons (goal:
//   under 50 ms); AllContactsThenSuffix is the same answer found by converting every
//   person first, for comparison.
// - ReloadOneChanged: the reading after one card of the folder was rewritten, the
//   unchanged files taken over from the previous snapshot (goal: a small part of
//   StoreLoad); "files_read" counts the files read again.
// - LinkedFiles: a folder of one 10 MiB file of small cards and ten symbolic and ten hard
//   links to it (goal: read once; "persons" as for the file alone).
// The resident memory that one loaded snapshot adds is printed before the runs and kept
// as the StoreLoad counter "snapshot_MiB".

#include "contacts/Contact.h"
#include "contacts/ContactDataSourceAB.h"

#include "system/vcard/vcard_snapshot.h"
#include "system/vcard/vcard_store.h"

#include "generated_address_book.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>

namespace {

bench::GeneratedAddressBook& folder()
{
    return bench::GeneratedAddressBook::shared();
}

double residentMiB()
{
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double g_snapshotMiB = 0;

std::shared_ptr<ContactDataSourceAB> source()
{
    static std::shared_ptr<ContactDataSourceAB> made = [] {
        ContactDataSourceAB::setAddressBookStore(std::make_shared<velmor::VCardStore>(QStringList{folder().path()}));
        auto s = std::make_shared<ContactDataSourceAB>();
        s->initWithUniqueName(QStringLiteral("macOS Contacts"), nullptr);
        ContactDataSourceAB::addressBookStore()->snapshot(); // waits for the first reading
        return s;
    }();
    return made;
}

void StoreLoad(benchmark::State& state)
{
    const QStringList folders{folder().path()};
    for (auto _ : state) {
        const velmor::VCardSnapshot snapshot = velmor::VCardSnapshot::load(folders, velmor::VCardLimits{});
        benchmark::DoNotOptimize(snapshot.persons().size());
        state.counters["persons"] = double(snapshot.persons().size());
    }
    state.counters["snapshot_MiB"] = g_snapshotMiB;
    state.counters["picture_bytes"] = double(folder().pictureBytes());
}
BENCHMARK(StoreLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void ReloadOneChanged(benchmark::State& state)
{
    const QStringList folders{folder().path()};
    velmor::VCardLimits limits;
    limits.recentChangeNs = 0; // the generated files are older than any reading here
    velmor::VCardSnapshot previous = velmor::VCardSnapshot::load(folders, limits);
    const QString changed = folder().path() + QStringLiteral("/changed.vcf");
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile file(changed);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:changed\r\nN:Changed;Round " + QByteArray::number(++round) +
                       ";;;\r\nTEL:+1 555 0100\r\nEND:VCARD\r\n");
        file.close();
        state.ResumeTiming();
        velmor::VCardSnapshot next = velmor::VCardSnapshot::load(folders, limits, &previous);
        state.counters["files_read"] = double(next.counts().filesRead);
        previous = std::move(next);
    }
    QFile::remove(changed);
}
BENCHMARK(ReloadOneChanged)->Unit(benchmark::kMillisecond)->UseRealTime();

void LinkedFiles(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString original = dir.filePath(QStringLiteral("book.vcf"));
    {
        QFile file(original);
        if (!file.open(QIODevice::WriteOnly))
            return state.SkipWithError("the folder cannot be written");
        for (int i = 0; file.size() < 10 * 1024 * 1024 - 200; ++i)
            file.write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + QByteArray::number(i) + "\r\nN:P" + QByteArray::number(i) +
                       ";;;;\r\nTEL:+1 555 " + QByteArray::number(i) + "\r\nEND:VCARD\r\n");
    }
    for (int i = 0; i < 10; ++i) {
        QFile::link(original, dir.filePath(QStringLiteral("soft-%1.vcf").arg(i)));
        const QByteArray hard = QFile::encodeName(dir.filePath(QStringLiteral("hard-%1.vcf").arg(i)));
        if (::link(QFile::encodeName(original).constData(), hard.constData()) != 0)
            return state.SkipWithError("no hard links here");
    }
    for (auto _ : state) {
        const velmor::VCardSnapshot snapshot = velmor::VCardSnapshot::load({dir.path()}, velmor::VCardLimits{});
        state.counters["persons"] = double(snapshot.persons().size());
        state.counters["files_read"] = double(snapshot.counts().filesRead);
    }
}
BENCHMARK(LinkedFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void UserInputSearch(benchmark::State& state)
{
    const auto s = source();
    const QStringList queries[] = {{QStringLiteral("and")}, {QStringLiteral("ma"), QStringLiteral("ber")}, {QStringLiteral("an")}};
    const QStringList& query = queries[state.range(0)];
    for (auto _ : state) {
        const auto found = s->contactsForPersonsMatchingStrings(query);
        state.counters["found"] = double(found.size());
    }
    state.SetLabel(query.join(u' ').toStdString());
}
BENCHMARK(UserInputSearch)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void PhoneNumberSearch(benchmark::State& state)
{
    const auto s = source();
    for (auto _ : state) {
        const auto found = s->contactsWithNumberSuffix(QStringLiteral("1715004321"));
        if (found.size() != 1)
            state.SkipWithError("the caller was not found");
    }
}
BENCHMARK(PhoneNumberSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

void AllContactsThenSuffix(benchmark::State& state)
{
    const auto s = source();
    for (auto _ : state) {
        int found = 0;
        for (const auto& contact : s->allContacts())
            if (contact->findNumberWithSuffix(QStringLiteral("1715004321")))
                ++found;
        if (found != 1)
            state.SkipWithError("the caller was not found");
    }
}
BENCHMARK(AllContactsThenSuffix)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    folder();
    {
        const double before = residentMiB();
        const velmor::VCardSnapshot snapshot = velmor::VCardSnapshot::load({folder().path()}, velmor::VCardLimits{});
        g_snapshotMiB = residentMiB() - before;
        std::printf("resident memory of one loaded snapshot (%lld persons): %.1f MiB\n", static_cast<long long>(snapshot.persons().size()),
                    g_snapshotMiB);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
