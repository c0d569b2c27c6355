/*
 * Feeds connection events for named lines to the arbiter and checks when the status panel appears,
 * what it says and how it goes away. A failure first starts a grace period of 6 s; a line that
 * recovers in that time is not reported, and what is left at the end appears on one panel. The
 * panel then waits 5 s, fades, shrinks and hides. Tests move the shared scheduler by hand, so the
 * order of events and advances is part of what they check.
 */
#include "callwindows_fixture.h"

#include "callwindows/floating_window.h"

#include "foundation/process_info.h"

namespace {

using velmor::test::CallWindowsTest;
using Arbiter = QKGhostWindowArbiter;

class ConnectionStatusPanelTest : public CallWindowsTest {
protected:
    ConnectionStatusPanelTest()
    {
        office = addConnection(QStringLiteral("Office"), QStringLiteral("0000"));
        home = addConnection(QStringLiteral("Home"), QStringLiteral("0001"));
    }
    QKConnectionStatusGhostPanel* panel() const { return arbiter->connectionStatusGhostPanel(); }
    // The panel does not exist before its first display and still exists after it has been hidden,
    // so both conditions are needed.
    bool panelShown() const { return panel() && panel()->isVisible(); }
    // Without a panel this gives an empty text, so a comparison fails cleanly where a null pointer
    // would crash the test.
    QString panelText() const { return panel() ? panel()->view()->connectionStatusText() : QString(); }
    // Builds the expected text: a heading of the application's short name and a colon, then one
    // line for each entry, joined by line breaks.
    static QString text(const QStringList& lines) { return (QStringList{QKFoundation::shortApplicationName() + u':'} + lines).join(u'\n'); }
    std::int32_t currentType(const std::shared_ptr<QKTelephonyConnection>& connection) const
    {
        return arbiter->connectionDicts().value(*connection->connectionID()).currentConnectionStateDisplayType;
    }

    std::shared_ptr<QKTelephonyConnection> office;
    std::shared_ptr<QKTelephonyConnection> home;
};

TEST_F(ConnectionStatusPanelTest, ConnectingAtStartShowsNothing)
{
    arbiter->connectionSucceeded(office);
    arbiter->connectionSucceeded(home);
    EXPECT_EQ(currentType(office), Arbiter::ConnectionStateConnected);
    EXPECT_EQ(currentType(home), Arbiter::ConnectionStateConnected);
    EXPECT_FALSE(panel());
}

TEST_F(ConnectionStatusPanelTest, AFailureMendedWithinTheGracePeriodShowsNothing)
{
    arbiter->connectionSucceeded(office);
    arbiter->connectionFailed(office);
    scheduler.advance(5.9);
    arbiter->connectionSucceeded(office);
    // Goes well past the moment the grace period would have ended, at 6 s, so a timer that
    // survived the recovery would show itself.
    scheduler.advance(10);
    EXPECT_FALSE(panel());
}

TEST_F(ConnectionStatusPanelTest, AFailureThatLastsIsShownOnceThenTheReconnect)
{
    arbiter->connectionSucceeded(office);
    arbiter->connectionFailed(office);
    scheduler.advance(5.9);
    EXPECT_FALSE(panel());
    scheduler.advance(0.1);
    ASSERT_TRUE(panelShown());
    EXPECT_EQ(panelText(), text({QStringLiteral("Office could not be connected.")}));
    EXPECT_EQ(currentType(office), Arbiter::ConnectionStateFailed);

    // Centred horizontally, its lower edge 50 above the screen's.
    const QRect screen = ghostwindow::mainScreenGeometry();
    const QRect frame = panel()->geometry();
    EXPECT_EQ(frame.size(), QKConnectionStatusGhostPanelView::sizeForText(panelText()));
    EXPECT_EQ(frame.x(), screen.x() + (screen.width() - frame.width()) / 2);
    // Adds the height to y because QRect::bottom() is one less than the real lower edge.
    EXPECT_EQ(frame.y() + frame.height(), screen.y() + screen.height() - 50);

    // Reconnecting, before and after the shown lines were marked as seen.
    for (const double wait : {1.0, 7.0}) {
        // After 1 s the failure is still on display and is replaced. After 7 s the panel has
        // already faded and hidden, so the success has to bring it back.
        SCOPED_TRACE(wait);
        arbiter->connectionFailed(office);
        scheduler.advance(6.0);
        scheduler.advance(wait);
        arbiter->connectionSucceeded(office);
        EXPECT_TRUE(panelShown());
        EXPECT_EQ(panelText(), text({QStringLiteral("Office is connected.")}));
        // Lets the panel wait, fade and hide, so that the next round starts without one.
        scheduler.advance(10);
    }
}

TEST_F(ConnectionStatusPanelTest, AClosedLineIsShownAndLinesAreSortedWithoutCase)
{
    auto beta = addConnection(QStringLiteral("beta"), QStringLiteral("0002"));
    auto alpha = addConnection(QStringLiteral("Alpha"), QStringLiteral("0003"));
    arbiter->connectionFailed(beta);
    arbiter->connectionClosed(alpha);
    scheduler.advance(6.0);
    // "beta" was added first and failed first, yet "Alpha" leads, so the names set the order and
    // not the events. Office and Home had no event and are left out.
    EXPECT_EQ(panelText(), text({QStringLiteral("Alpha is no longer connected."), QStringLiteral("beta could not be connected.")}));
}

TEST_F(ConnectionStatusPanelTest, ASecondFailureInTheGracePeriodDoesNotRestartIt)
{
    arbiter->connectionFailed(office);
    scheduler.advance(4.0);
    arbiter->connectionFailed(office);
    arbiter->connectionFailed(home); // another line's failure joins the running period
    EXPECT_EQ(currentType(office), Arbiter::ConnectionStateFailedInGracePeriod);
    // 4 + 2 = 6 s after the first failure. Had the second one started the period again, it would
    // end at 10 s and there would be no panel yet.
    scheduler.advance(2.0);
    ASSERT_TRUE(panelShown());
    EXPECT_EQ(panelText(), text({QStringLiteral("Home could not be connected."), QStringLiteral("Office could not be connected.")}));
}

TEST_F(ConnectionStatusPanelTest, WhileAnotherApplicationIsActiveTheLinesWait)
{
    active = false;
    arbiter->connectionFailed(office);
    scheduler.advance(6.0);
    EXPECT_FALSE(panel());
    active = true;
    arbiter->applicationDidBecomeActive();
    // No time passes between the notification and this check: the grace period is long over, so
    // the waiting line appears at once.
    ASSERT_TRUE(panelShown());
    EXPECT_EQ(panelText(), text({QStringLiteral("Office could not be connected.")}));
}

TEST_F(ConnectionStatusPanelTest, ThePanelFadesShrinksAndHides)
{
    arbiter->connectionFailed(office);
    scheduler.advance(6.0);
    ASSERT_TRUE(panelShown());
    QKConnectionStatusGhostPanelView* view = panel()->view();
    const QSize size = view->size();
    // Step n of the fade runs 5 s after the panel came (at 6 s), then every 0.05 s.
    const auto step = [](int n) { return 11.0 + (n - 1) * 0.05; };

    scheduler.advance(4.99);
    EXPECT_EQ(view->alphaFactor(), 1.0);
    advanceTo(step(10));
    // Ten steps of a tenth end near zero but not exactly on it, hence the bound instead of an
    // equality.
    EXPECT_LT(view->alphaFactor(), 0.01);
    EXPECT_EQ(view->size(), size);
    advanceTo(step(11)); // shrinks
    // A step takes 100 off the width and 50 off the height, neither going below 20.
    EXPECT_EQ(view->size(), QSize(std::max(size.width() - 100, 20), std::max(size.height() - 50, 20)));
    EXPECT_EQ(panel()->size(), size) << "the panel keeps its size while its box shrinks";
    scheduler.advance(20 * 0.05);
    EXPECT_FALSE(panel()->isVisible());
}

TEST_F(ConnectionStatusPanelTest, MarkedAsSeenAMendedLineOrdersOutAFadingPanel)
{
    arbiter->connectionFailed(office);
    scheduler.advance(6.0);
    ASSERT_TRUE(panelShown());
    // 5.2 s after it appeared the panel is 0.2 s into its fade and does not shrink before 5.5 s,
    // so if it is hidden below, the fade is not the reason.
    scheduler.advance(5.2);          // marked as seen; the panel is fading
    arbiter->connectionFailed(home); // in its grace period: calls for no display
    EXPECT_FALSE(panel()->isVisible());
}

TEST(PanelView, ATextOf300By34MakesA320By54BoxThatShrinksTo220By20)
{
    velmor::ManualScheduler scheduler;
    int orderedOut = 0;
    // The callback writes to orderedOut and the view works with the scheduler; both are declared
    // first and so outlive the view.
    QKConnectionStatusGhostPanelView view(
        QStringLiteral("x"), scheduler, [&] { ++orderedOut; }, nullptr);
    // The measure of a real text depends on the font; the steps depend on the size only.
    view.resize(320, 54);
    // The extra microsecond makes sure that a step due exactly at t has run in spite of rounding.
    const auto advanceTo = [&](double t) { scheduler.advance(t + 1e-6 - scheduler.now().secondsSinceReferenceDate); };
    advanceTo(5.0 + 9 * 0.05);
    EXPECT_EQ(view.size(), QSize(320, 54));
    advanceTo(5.0 + 10 * 0.05);
    // 320 - 100 = 220, while 54 - 50 = 4 is raised to the minimum of 20.
    EXPECT_EQ(view.size(), QSize(220, 20));
    EXPECT_EQ(orderedOut, 0);
    advanceTo(5.0 + 11 * 0.05);
    // The twelfth step orders the panel out because the height has reached its minimum, although a
    // width of 220 could shrink further.
    EXPECT_EQ(orderedOut, 1);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

} // namespace
