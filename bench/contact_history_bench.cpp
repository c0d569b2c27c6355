// Saving and loading the call history: 100 contacts of three numbers each, every tenth
// with a picture. Goal: under 5 ms for each direction.
//
// A long history written by another program (12,500 to 100,000 entries): loaded, one call
// added as the dial window adds it (the new contact on top, the oldest entry dropped) and
// saved. Goal: time and memory linear in the number of entries (the Big-O line, and
// peak_MB, the peak resident memory of the step, per size; base_MB is what the process
// held when the step began, the file's bytes among it).
//
// The same history through the settings store, as the dial window meets it: loaded (and
// cut to `CalledContactListLimit`), one call added and saved. Reported: the main thread's
// time for the load (load_s) and for adding and handing over the save (save_main_s), the
// save's own time on its thread (save_thread_s), and peak_MB against file_MB. Goals: the
// main thread never waits on the save longer than a frame (16 ms), peak memory under four
// times the file's size, time linear.
//
// Crafted histories that refer again and again to a mebibyte of text, loaded through the
// settings store (tests/support/contacts/crafted_history.h): 1,024 entries that are each
// the text (about 1 MB), and 1,024 records whose fields are each one of two such texts
// (about 2 MB). Goal: each loads within 100 ms and 64 MB over what the process held before
// (load_ms, and peak_MB - base_MB as over_base_MB).

#include "connections/PreferencesManager.h"
#include "contacts/contact_history_archive.h"

#include "core/bundle.h"
#include "core/property_list.h"
#include "core/user_defaults.h"

#include "crafted_history.h"
#include "in_memory_secret_store.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <malloc.h>

#include <chrono>

namespace {

using velmor::Array;
using velmor::Dictionary;
using velmor::Value;

QList<std::shared_ptr<Contact>> history()
{
    QList<std::shared_ptr<Contact>> contacts;
    QImage picture(64, 64, QImage::Format_RGB32);
    for (int i = 0; i < 100; ++i) {
        auto contact = std::make_shared<Contact>();
        contact->initWithName(QStringLiteral("Person %1").arg(i), QStringLiteral("Company %1").arg(i % 7), std::nullopt,
                              QStringLiteral("uid=%1,ou=people,dc=example,dc=org").arg(i), ContactSourceLDAP, nullptr);
        contact->addNumber(PhoneNumber::phoneNumberWithNumber(QStringLiteral("+49 30 %1-0").arg(100000 + i), kNumberTypeWork));
        contact->addNumber(PhoneNumber::phoneNumberWithNumber(QStringLiteral("+49 171 %1").arg(5000000 + i), kNumberTypeMobile));
        contact->addNumber(PhoneNumber::phoneNumberWithNumber(QStringLiteral("+49 30 %1-99").arg(100000 + i), kNumberTypeWorkFax));
        contact->setEmailAdresses(QStringList{QStringLiteral("person%1@example.org").arg(i)});
        contact->setIndexOfSelectedNumber(i % 3);
        if (i % 10 == 0) {
            picture.fill(QColor::fromHsv(i * 3, 200, 200));
            contact->setPhoto(picture);
        }
        contacts.append(contact);
    }
    return contacts;
}

void SaveHistory(benchmark::State& state)
{
    const auto contacts = history();
    for (auto _ : state)
        benchmark::DoNotOptimize(archiveContacts(contacts));
}
BENCHMARK(SaveHistory)->Unit(benchmark::kMillisecond);

void LoadHistory(benchmark::State& state)
{
    const QByteArray archive = archiveContacts(history());
    state.counters["bytes"] = double(archive.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(unarchiveContacts(archive));
}
BENCHMARK(LoadHistory)->Unit(benchmark::kMillisecond);

// A keyed archive as another archiver lays it out: the class records first, a mutable
// array at the root, class chains with more than one superclass, and each contact's
// strings in the order that archiver meets them.
class ForeignHistory {
public:
    QByteArray write(int entries)
    {
        const Value contactClass = classRecord({"Contact", "NSObject"});
        const Value lineClass = classRecord({"RemoteTelephonyService", "NSObject"});
        const Value numberClass = classRecord({"PhoneNumber", "NSObject"});
        const Value dictionaryClass = classRecord({"NSMutableDictionary", "NSDictionary", "NSObject"});
        const Value arrayClass = classRecord({"NSMutableArray", "NSArray", "NSObject"});
        const Value workType = add(Value("Number type: work phone"));
        const Value mobileType = add(Value("Number type: mobile phone"));
        Array contacts;
        contacts.reserve(entries);
        for (int i = 0; i < entries; ++i) {
            const Value work = line(lineClass, numberClass, QStringLiteral("+49 30 %1-0").arg(100000 + i), workType);
            const Value mobile = line(lineClass, numberClass, QStringLiteral("+49 171 %1").arg(5000000 + i), mobileType);
            const Value lines = add(Value(Dictionary{
                {"$class", dictionaryClass}, {"NS.keys", Array{add(Value("0")), add(Value("1"))}}, {"NS.objects", Array{work, mobile}}}));
            contacts.append(add(Value(Dictionary{
                {"$class", contactClass},
                {"UsesKeyedCoding", true},
                {"ContactName", add(Value(QStringLiteral("Person %1").arg(i)))},
                {"ContactOrganisation", add(Value(QStringLiteral("Company %1").arg(i % 97)))},
                {"ContactUid", add(Value(QStringLiteral("uid=%1,ou=people,dc=example,dc=org").arg(i)))},
                {"ContactSource", 1},
                {"ContactIndexOfSelectedNumber", i % 2},
                {"ContactIndexOfLastCalledNumber", 0},
                {"ContactRemoteServices", lines},
            })));
        }
        const Value root = add(Value(Dictionary{{"$class", arrayClass}, {"NS.objects", contacts}}));
        return velmor::PropertyList::writeBinary(Value(Dictionary{
            {"$archiver", "NSKeyedArchiver"}, {"$version", 100000}, {"$top", Dictionary{{"root", root}}}, {"$objects", m_objects}}));
    }

private:
    Value add(Value object)
    {
        m_objects.append(std::move(object));
        return Value(Dictionary{{"CF$UID", static_cast<std::int64_t>(m_objects.size() - 1)}});
    }
    Value classRecord(const QStringList& chain)
    {
        Array classes;
        for (const QString& name : chain)
            classes.append(Value(name));
        return add(Value(Dictionary{{"$classname", chain.first()}, {"$classes", classes}}));
    }
    Value line(const Value& lineClass, const Value& numberClass, const QString& number, const Value& type)
    {
        const Value phoneNumber =
            add(Value(Dictionary{{"$class", numberClass}, {"UsesKeyedCoding", true}, {"PNNumber", add(Value(number))}, {"PNType", type}}));
        return add(Value(
            Dictionary{{"$class", lineClass}, {"UsesKeyedCoding", true}, {"RTSTelephoneNumber", phoneNumber}, {"RTSIsDefault", false}}));
    }

    Array m_objects{Value("$null")};
};

// A line of /proc/self/status in megabytes ("VmHWM", "VmRSS").
double statusMegabytes(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(QByteArray(field).append(':')))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// The peak resident memory since the last resetPeakMemory(), from the kernel's own mark.
double peakResidentMegabytes()
{
    return statusMegabytes("VmHWM");
}

// Starts a new peak at the memory in use now. What the set-up freed (building the
// foreign file makes a tree of values many times its size) is first handed back to the
// system, else the peak would count it as the step's own.
double resetPeakMemory()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    return statusMegabytes("VmRSS");
}

// The history sizes both history benchmarks run with, one iteration each (a run loads up to
// 100,000 entries); the time is expected to grow linearly.
void historySizes(benchmark::internal::Benchmark* benchmark)
{
    for (const int entries : {12500, 25000, 50000, 100000})
        benchmark->Arg(entries);
    benchmark->Unit(benchmark::kMillisecond)->Iterations(1)->Complexity(benchmark::oN);
}

void LoadAddAndSaveForeignHistory(benchmark::State& state)
{
    const int entries = static_cast<int>(state.range(0));
    const QByteArray file = ForeignHistory().write(entries);
    if (unarchiveContacts(file).size() != entries) {
        state.SkipWithError("the foreign history does not read back whole");
        return;
    }
    using Clock = std::chrono::steady_clock;
    std::chrono::duration<double> loading{};
    std::chrono::duration<double> saving{};
    const double base = resetPeakMemory();
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        QList<std::shared_ptr<Contact>> contacts = unarchiveContacts(file);
        contacts.prepend(Contact::contactWithUserInput(QStringLiteral("+49 30 9999999")));
        contacts.removeLast();
        const Clock::time_point loaded = Clock::now();
        const QByteArray saved = archiveContacts(contacts);
        benchmark::DoNotOptimize(saved.data());
        loading += loaded - start;
        saving += Clock::now() - loaded;
    }
    state.SetComplexityN(entries);
    state.counters["load_s"] = benchmark::Counter(loading.count(), benchmark::Counter::kAvgIterations);
    state.counters["save_s"] = benchmark::Counter(saving.count(), benchmark::Counter::kAvgIterations);
    state.counters["file_MB"] = static_cast<double>(file.size()) / (1024.0 * 1024.0);
    state.counters["base_MB"] = base;
    state.counters["peak_MB"] = peakResidentMegabytes();
}
BENCHMARK(LoadAddAndSaveForeignHistory)->Apply(historySizes);

// A private home with the settings of a bundle of its own, for the settings store.
class StoreWorld {
public:
    StoreWorld()
    {
        for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
            qputenv(variable, QFile::encodeName(m_home.path() + u'/' + QString::fromLatin1(variable)));
        const QString bundle = m_home.path() + QStringLiteral("/Velmor");
        QDir().mkpath(bundle);
        QFile info(bundle + QStringLiteral("/Info.plist"));
        if (info.open(QIODevice::WriteOnly))
            info.write(velmor::PropertyList::writeXml(Value(Dictionary{{"CFBundleIdentifier", "org.velmor.bench"}})));
        info.close();
        velmor::Bundle::setMainBundle(velmor::Bundle::bundleWithPath(bundle));
        PreferencesManager::setDefaultSecretStore(std::make_shared<velmor::test::InMemorySecretStore>());
    }
    std::unique_ptr<PreferencesManager> start()
    {
        velmor::UserDefaults::resetStandardForTesting(QStringLiteral("org.velmor.bench"));
        auto store = std::make_unique<PreferencesManager>();
        store->init();
        return store;
    }

private:
    QTemporaryDir m_home;
};

// A store started anew over `file` as its history; null when the file cannot be written.
std::unique_ptr<PreferencesManager> startWithHistory(StoreWorld& world, const QByteArray& file)
{
    std::unique_ptr<PreferencesManager> store = world.start();
    QDir().mkpath(QFileInfo(store->calledContactsArchivePath()).path());
    QFile out(store->calledContactsArchivePath());
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(file) != file.size())
        return nullptr;
    return store;
}

void LoadAddAndSaveThroughTheStore(benchmark::State& state)
{
    const int entries = static_cast<int>(state.range(0));
    StoreWorld world;
    const QByteArray file = ForeignHistory().write(entries);
    using Clock = std::chrono::steady_clock;
    std::chrono::duration<double> loading{};
    std::chrono::duration<double> savingOnMain{};
    std::chrono::duration<double> savingOnThread{};
    double base = 0;
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<PreferencesManager> store = startWithHistory(world, file);
        if (!store) {
            state.SkipWithError("the history file cannot be written");
            return;
        }
        base = std::max(base, resetPeakMemory());
        state.ResumeTiming();

        const Clock::time_point start = Clock::now();
        QList<std::shared_ptr<Contact>> contacts = store->loadCalledContacts();
        const Clock::time_point loaded = Clock::now();
        contacts.prepend(Contact::contactWithUserInput(QStringLiteral("+49 30 9999999")));
        if (contacts.size() > 15)
            contacts.removeLast();
        store->saveCalledContacts(contacts);
        const Clock::time_point handedOver = Clock::now();
        store->finishPendingSaves();
        const Clock::time_point written = Clock::now();
        benchmark::DoNotOptimize(contacts.data());

        loading += loaded - start;
        savingOnMain += handedOver - loaded;
        savingOnThread += written - handedOver;
        peak = std::max(peak, peakResidentMegabytes());
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(entries);
    state.counters["load_s"] = benchmark::Counter(loading.count(), benchmark::Counter::kAvgIterations);
    state.counters["save_main_s"] = benchmark::Counter(savingOnMain.count(), benchmark::Counter::kAvgIterations);
    state.counters["save_thread_s"] = benchmark::Counter(savingOnThread.count(), benchmark::Counter::kAvgIterations);
    state.counters["file_MB"] = static_cast<double>(file.size()) / (1024.0 * 1024.0);
    state.counters["base_MB"] = base;
    state.counters["peak_MB"] = peak;
}
BENCHMARK(LoadAddAndSaveThroughTheStore)->Apply(historySizes);

void LoadSharedObjectHistoryThroughTheStore(benchmark::State& state)
{
    StoreWorld world;
    const QByteArray file =
        state.range(0) == 0 ? velmor::test::historyWithSharedTextEntries() : velmor::test::historyWithSharedTextRecords();
    using Clock = std::chrono::steady_clock;
    std::chrono::duration<double> loading{};
    double base = 0;
    double overBase = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<PreferencesManager> store = startWithHistory(world, file);
        if (!store) {
            state.SkipWithError("the history file cannot be written");
            return;
        }
        const double before = resetPeakMemory();
        base = std::max(base, before);
        state.ResumeTiming();

        const Clock::time_point start = Clock::now();
        QList<std::shared_ptr<Contact>> contacts = store->loadCalledContacts();
        loading += Clock::now() - start;
        overBase = std::max(overBase, peakResidentMegabytes() - before);
        if (contacts.size() != 4)
            state.SkipWithError("the valid contacts were not all kept");
        state.PauseTiming();
        contacts.clear();
        store.reset();
        state.ResumeTiming();
    }
    state.SetLabel(state.range(0) == 0 ? "shared text entries" : "shared text records");
    state.counters["load_ms"] = benchmark::Counter(1000 * loading.count(), benchmark::Counter::kAvgIterations);
    state.counters["file_MB"] = static_cast<double>(file.size()) / (1024.0 * 1024.0);
    state.counters["base_MB"] = base;
    state.counters["over_base_MB"] = overBase;
}
BENCHMARK(LoadSharedObjectHistoryThroughTheStore)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
