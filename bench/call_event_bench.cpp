// From an inbound call event on a line to the caller card's show call, without a caller
// look-up: the application delegate's whole path for one ring (goal: under one frame,
// 16 ms). Once with a stand-in card service, once through the call windows' real cards.

#include "shell/AppController.h"
#include "shell/MainMenu.h"
#include "shell/ShellPlatform.h"
#include "shell/services/ShellServices.h"
#include "shell/services/GhostWindowCallerCards.h"
#include "fake_running_instances.h"
#include "recording_dial_window.h"
#include "shell_platform_fakes.h"
#include "recording_local_users.h"
#include "recording_preferences_window.h"

#include "callwindows/QKGhostWindowArbiter.h"
#include "callwindows/GhostWindowEnvironment.h"

#include "QKTelephony/QKTelephonyConnection.h"

#include "core/mutable_dictionary.h"
#include "core/scheduler.h"

#include "window_benchmarks_main.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// A line whose own number is fixed, as a plug-in's would be after its dialling plan.
class BenchLine final : public QKTelephonyConnection {
public:
    BenchLine() { setConfiguration(velmor::MutableDictionary::create({{QStringLiteral("name"), velmor::Value(QStringLiteral("Desk"))}})); }
    QString internationalNumber() const override { return QStringLiteral("+4930123456"); }
    QString connectionNumber() override { return QStringLiteral("0001"); }
    bool usesRingTone() const override { return false; }
};

// Notes when the card's show call arrives, then hands the card on.
class TimedCards final : public CallerCardService {
public:
    // The inner service may be null; a card then goes no further than the time stamp.
    explicit TimedCards(std::shared_ptr<CallerCardService> inner)
        : m_inner(std::move(inner))
    {}
    // Written by the show call and read by ringAndTime() once the event handler has returned, so
    // the measurement relies on the card being shown within that call.
    Clock::time_point shownAt;
    void showCallerIDGhostWindowForDictionary(const velmor::Dictionary& card) override
    {
        // The time is taken before the card is handed on, so the inner service's own work for this
        // card stays outside the measured span.
        shownAt = Clock::now();
        if (m_inner)
            m_inner->showCallerIDGhostWindowForDictionary(card);
    }
    void showCallerIDGhostWindowForContact(const std::shared_ptr<Contact>&, const QString&, std::optional<std::int64_t>) override {}

private:
    std::shared_ptr<CallerCardService> m_inner;
};

// Starts a real AppController over recording and fake services, makes it the delegate of one line
// and rings that line once per iteration. The controller and the line are built once, so their
// set-up is not timed and state left by earlier rings carries over to later ones.
void ringAndTime(benchmark::State& state, const std::shared_ptr<CallerCardService>& realCards)
{
    auto cards = std::make_shared<TimedCards>(realCards);
    ShellServices services;
    services.callerCards = cards;
    services.dialWindow = std::make_shared<velmor::test::RecordingDialWindow>();
    services.localUsers = std::make_shared<velmor::test::RecordingLocalUsers>();
    services.preferencesWindow = std::make_shared<velmor::test::RecordingPreferencesWindow>();
    // The platform holds a plain pointer to this object. It is declared before the controller, so
    // it is destroyed after the local reference to the controller is gone.
    velmor::test::FakeApplication application;
    AppController::Platform platform;
    platform.application = &application;
    platform.alerts = std::make_shared<velmor::test::AnsweringAlerts>();
    platform.runningInstances = std::make_shared<velmor::test::FakeRunningInstances>();
    auto controller = std::make_shared<AppController>();
    if (!controller->init(services, std::move(platform))) {
        state.SkipWithError("the application delegate did not start");
        return;
    }
    auto line = std::make_shared<BenchLine>();
    line->setDelegate(controller);
    int call = 0;
    for (auto _ : state) {
        // Each ring has its own caller, the counter padded to five digits: the first is
        // +4930100001, the hundredth +4930100100.
        const QString caller = QStringLiteral("+49301%1").arg(++call, 5, 10, QLatin1Char('0'));
        const Clock::time_point start = Clock::now();
        line->handleDeliveredCallWithAlertingDevice(line->internationalNumber(), caller, line->internationalNumber());
        // Counts from just before the event to the show call; whatever the handler does after
        // showing the card is left out.
        state.SetIterationTime(std::chrono::duration<double>(cards->shownAt - start).count());
    }
    line->setDelegate(nullptr);
}

void BM_InboundEventToCardShowCall(benchmark::State& state)
{
    ringAndTime(state, nullptr);
}
// Manual time makes the library report the spans set by ringAndTime() instead of the whole loop
// body.
BENCHMARK(BM_InboundEventToCardShowCall)->UseManualTime()->Iterations(100)->Unit(benchmark::kMicrosecond);

void BM_InboundEventThroughRealCard(benchmark::State& state)
{
    // Static, because the environment keeps only a plain pointer to it: it outlives every arbiter
    // made here, also when the library calls this function again.
    static velmor::ManualScheduler scheduler;
    auto environment = std::make_shared<GhostWindowEnvironment>();
    environment->scheduler = &scheduler;
    environment->applicationIsActive = [] { return true; };
    ringAndTime(state, std::make_shared<GhostWindowCallerCards>(std::make_shared<QKGhostWindowArbiter>(environment)));
}
BENCHMARK(BM_InboundEventThroughRealCard)->UseManualTime()->Iterations(100)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return runWindowBenchmarks(argc, argv, QStringLiteral(VELMOR_BUNDLE_DIR));
}
