// The Local Users window with 200 colleagues, on the real service over a DNS-SD whose
// network the benchmark plays: from their records arriving to the window painted (goal:
// under 200 ms), and from one state change of one colleague to its row repainted (goal:
// under one frame, 16 ms).

#include "window_benchmarks_main.h"

#include "fake_dns_sd.h"

#include "localusers/BonjourServer.h"
#include "localusers/ui/BonjourWindowController.h"

#include "core/scheduler.h"

#include <QTableView>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kColleagues = 200;

class NoDialing final : public BonjourWindowDialing {
public:
    void setLastCalledContact(const std::shared_ptr<Contact>&, bool) override {}
    void makeCallToContact(const std::shared_ptr<Contact>&) override {}
};

QString identity(int i) { return QStringLiteral("user%1@host%1/1").arg(i, 3, 10, QLatin1Char('0')); }

QList<QByteArray> record(int i, const char* state)
{
    const QByteArray n = QByteArray::number(i);
    return {"name=Colleague " + n, "conn0001_number=+4930" + n, "conn0001_default=YES", "conn0001_state=" + QByteArray(state),
            "conn0001_name=Caller " + n, "conn0002_number=+4940" + n, "conn0002_state=idle"};
}

// The service, its window (shown, 400 x 600) and the network's side.
struct World {
    World()
    {
        BonjourServerEnvironment environment;
        environment.dnsSd = &dnsSd;
        environment.scheduler = &scheduler;
        environment.ownCard = [] {
            auto card = std::make_shared<Contact>();
            card->initWithName(QStringLiteral("Me"), std::nullopt, std::nullopt, QStringLiteral("me"), ContactSourceAddressBook, nullptr);
            return card;
        };
        environment.connections = [] { return QList<std::shared_ptr<QKTelephonyConnection>>(); };
        environment.pictureCacheFolder = home.path();
        server = std::make_shared<BonjourServer>();
        server->initWithEnvironment(environment);
        server->startBonjourServer();
        BonjourWindowEnvironment windowEnvironment;
        windowEnvironment.server = server;
        window.initWithDialWindowController(&dialing, windowEnvironment,
                                            QStringLiteral(VELMOR_BUNDLE_DIR "/Resources/BonjourWindow.ui"));
        window.window()->resize(400, 600);
        window.showWindow();
    }
    void arrive(int i, const char* state)
    {
        dnsSd.find(identity(i));
        dnsSd.answer(identity(i), record(i, state));
    }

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
        world.window.window()->grab();
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kColleagues; ++i)
            world.arrive(i, i % 7 == 0 ? "ringing" : "idle");
        world.window.window()->grab();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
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
    world.window.window()->grab();
    const int who = 1; // "Colleague 1": the second row
    // Rows are sorted by name and a change keeps the name: the row stays where it is.
    const int row = [&] {
        for (int r = 0; r < table->model()->rowCount(); ++r)
            if (world.window.contactAtIndex(r)->name() == QStringLiteral("Colleague %1").arg(who))
                return r;
        return -1;
    }();
    if (row < 0 || !table->viewport()->rect().intersects(table->visualRect(table->model()->index(row, 0)))) {
        state.SkipWithError("the colleague's row is not on screen");
        return;
    }
    int change = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        world.dnsSd.resolving(identity(who))->callbacks.txtChanged(record(who, ++change % 2 ? "ringing" : "connected"));
        table->viewport()->grab(table->visualRect(table->model()->index(row, 0)));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(BM_OneStateChangeToRowRepainted)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runWindowBenchmarks(argc, argv, QStringLiteral(VELMOR_BUNDLE_DIR));
}
