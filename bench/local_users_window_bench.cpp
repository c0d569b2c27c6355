// The Local Users window with 200 colleagues, on the real service over a DNS-SD whose
// network the benchmark plays: from their records arriving to the window painted (goal:
// under 200 ms), and from one state change of one colleague to its row repainted (goal:
// under one frame, 16 ms). And 20 colleagues sharing one picture of 4096 x 4096 pixels:
// 60 updates of their records on the main thread (goal: under one frame each), and the
// memory their pictures take (goal: the one decoded picture, well under 1 MB).

#include "window_benchmarks_main.h"

#include "fake_dns_sd.h"

#include "localusers/BJCache.h"
#include "localusers/BJHash.h"
#include "localusers/BonjourServer.h"
#include "localusers/ui/BonjourWindowController.h"

#include "core/scheduler.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTableView>

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
// Drives a real server and its window from a fake network, with everything held together by World.
// Records built here enter through the fake DNS-SD, reach the server, and show up as rows that
// grab() paints at once, without waiting for a paint event. Each benchmark takes its own clock
// readings around that path and reports them with SetIterationTime, which is why the registrations
// use manual time. Setup, checks and the first painting stay outside the readings.
constexpr int kColleagues = 200;

// The window needs somewhere to send calls. These empty methods satisfy the interface, as no
// benchmark here dials.
class NoDialing final : public BonjourWindowDialing {
public:
    void setLastCalledContact(const std::shared_ptr<Contact>&, bool) override {}
    void makeCallToContact(const std::shared_ptr<Contact>&) override {}
};

QString identity(int i)
{
    // arg() replaces both %1 marks at once, so 7 gives user007@host007/1. The name must be rebuilt
    // identically later, because resolving() looks a colleague up by it.
    return QStringLiteral("user%1@host%1/1").arg(i, 3, 10, QLatin1Char('0'));
}

QList<QByteArray> record(int i, const char* state)
{
    // Everything but the state of the first connection depends on i alone, so two records for one
    // colleague differ only in conn0001_state unless the caller appends entries.
    const QByteArray n = QByteArray::number(i);
    return {"name=Colleague " + n,       "conn0001_number=+4930" + n, "conn0001_default=YES", "conn0001_state=" + QByteArray(state),
            "conn0001_name=Caller " + n, "conn0002_number=+4940" + n, "conn0002_state=idle"};
}

// The service, its window (shown, 400 x 600) and the network's side.
struct World {
    World()
    {
        BonjourServerEnvironment environment;
        // The service gets plain pointers to the fake network and the scheduler, so both must
        // outlive it.
        environment.dnsSd = &dnsSd;
        environment.scheduler = &scheduler;
        environment.ownCard = [] {
            auto card = std::make_shared<Contact>();
            card->initWithName(QStringLiteral("Me"), std::nullopt, std::nullopt, QStringLiteral("me"), ContactSourceAddressBook, nullptr);
            return card;
        };
        environment.connections = [] { return QList<std::shared_ptr<QKTelephonyConnection>>(); };
        // A temporary folder of its own gives each World an empty picture cache to start with.
        environment.pictureCacheFolder = home.path();
        server = std::make_shared<BonjourServer>();
        server->initWithEnvironment(environment);
        server->startBonjourServer();
        BonjourWindowEnvironment windowEnvironment;
        windowEnvironment.server = server;
        window.initWithDialWindowController(&dialing, windowEnvironment, QStringLiteral(VELMOR_BUNDLE_DIR "/Resources/BonjourWindow.ui"));
        window.window()->resize(400, 600);
        window.showWindow();
    }
    void arrive(int i, const char* state)
    {
        // The colleague has to be found before its record can be answered.
        dnsSd.find(identity(i));
        dnsSd.answer(identity(i), record(i, state));
    }

    // Members are destroyed from the bottom up: the window goes before the dialing object it
    // points to, and this World's hold on the server ends before the scheduler, the network and
    // the cache folder go. Keep that order when adding members.
    QTemporaryDir home;
    FakeDnsSd dnsSd;
    velmor::ManualScheduler scheduler;
    std::shared_ptr<BonjourServer> server;
    NoDialing dialing;
    BonjourWindowController window;
};

void BM_ColleaguesArrivingToWindowPainted(benchmark::State& state)
{
    World world;
    for (auto _ : state) {
        state.PauseTiming();
        world.server->startBonjourServer(); // no colleagues
        // Painting the emptied window here keeps the cost of clearing the previous iteration's
        // rows out of the measured time.
        world.window.window()->grab();
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        // Every seventh colleague rings, 0, 7 and so on up to 196: 29 of the 200.
        for (int i = 0; i < kColleagues; ++i)
            world.arrive(i, i % 7 == 0 ? "ringing" : "idle");
        world.window.window()->grab();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        // An incomplete window would paint faster and look like a gain, so it is reported as an
        // error instead of a time.
        if (world.window.numberOfRows() != kColleagues)
            state.SkipWithError("not every colleague arrived");
    }
}
BENCHMARK(BM_ColleaguesArrivingToWindowPainted)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_OneStateChangeToRowRepainted(benchmark::State& state)
{
    World world;
    for (int i = 0; i < kColleagues; ++i)
        world.arrive(i, "idle");
    QTableView* table = world.window.contactView();
    // The first painting settles the layout, so the row's rectangle looked up below is valid and
    // the first iteration isn't charged for it.
    world.window.window()->grab();
    const int who = 1; // "Colleague 1": the second row
    // Rows are sorted by name and a change keeps the name: the row stays where it is.
    const int row = [&] {
        for (int r = 0; r < table->model()->rowCount(); ++r)
            if (world.window.contactAtIndex(r)->name() == QStringLiteral("Colleague %1").arg(who))
                return r;
        return -1;
    }();
    // Grabbing a row outside the viewport would paint nothing of it and give a meaningless time.
    if (row < 0 || !table->viewport()->rect().intersects(table->visualRect(table->model()->index(row, 0)))) {
        state.SkipWithError("the colleague's row is not on screen");
        return;
    }
    int change = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        // The counter starts at 1 here, so states run ringing, connected, ringing. With idle
        // before the loop, each update is a real change.
        world.dnsSd.resolving(identity(who))->callbacks.txtChanged(record(who, ++change % 2 ? "ringing" : "connected"));
        table->viewport()->grab(table->visualRect(table->model()->index(row, 0)));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(BM_OneStateChangeToRowRepainted)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

// The resident memory of the process, from /proc.
double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second field of statm is the resident size in pages, counted here at 4096 bytes: 25000
    // pages give 102.4 MB. An unreadable file gives 0.
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 / 1e6 : 0;
}

void BM_TwentyColleaguesSharingOneLargePicture(benchmark::State& state)
{
    constexpr int kSharing = 20;
    World world;
    QByteArray png;
    {
        // At four bytes a pixel this image takes about 67 MB. The enclosing block frees it before
        // the memory baseline is read, leaving only the PNG bytes.
        QImage image(4096, 4096, QImage::Format_RGB32);
        image.fill(QColor(0x40, 0x80, 0xc0));
        for (int y = 0; y < image.height(); ++y)
            image.setPixel(y, y, qRgb(y % 256, 0, 0));
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    const QByteArray hash = BJHash::fullHashOfData(png).toUtf8();
    BJCache cache; // the picture was fetched before: the service finds it in its cache
    // The same folder the service was given as its picture cache, filled before any colleague
    // names the hash.
    cache.initWithPath(world.home.path());
    cache.setData(png, QString::fromUtf8(hash));
    int statenum = 0;
    const auto withPicture = [&](int i) {
        QList<QByteArray> entries = record(i, "idle");
        // The number rises with every call, across all colleagues, so no two records are equal
        // even though the state stays idle.
        entries << "hash_pic=" + hash << "statenum=" + QByteArray::number(++statenum);
        return entries;
    };
    // Read before the first colleague arrives, so the difference at the end covers what their
    // arrival, pictures and painting add.
    const double before = residentMegabytes();
    for (int i = 0; i < kSharing; ++i) {
        world.dnsSd.find(identity(i));
        world.dnsSd.answer(identity(i), withPicture(i));
    }
    const auto allShown = [&] {
        const auto contacts = world.server->contacts();
        return contacts.size() == kSharing &&
               std::all_of(contacts.cbegin(), contacts.cend(), [](const auto& contact) { return !contact->photo().isNull(); });
    };
    // Pictures may appear only once the event loop has run, so events are processed until all 20
    // are there. The iterations then start with every picture in place.
    for (const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(30); !allShown() && Clock::now() < giveUp;)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!allShown()) {
        state.SkipWithError("the colleagues' picture was not shown");
        return;
    }
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        // Three rounds over 20 colleagues make the 60 updates. The reported time covers all of
        // them plus one painting of the window, not a single update.
        for (int update = 0; update < 3; ++update) {
            for (int i = 0; i < kSharing; ++i)
                world.dnsSd.resolving(identity(i))->callbacks.txtChanged(withPicture(i));
        }
        world.window.window()->grab();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.counters["resident MB after"] = residentMegabytes() - before;
}
BENCHMARK(BM_TwentyColleaguesSharingOneLargePicture)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runWindowBenchmarks(argc, argv, QStringLiteral(VELMOR_BUNDLE_DIR));
}
