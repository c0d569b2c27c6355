// The Local Users window: rows by name with each line's state and the pick-up pill,
// double clicks that pick up through the test plug-in's divert or dial through the dial
// window, and the window state setting.

#include "local_users_window_fixture.h"

#include "qt_printers.h"

using namespace Qt::Literals::StringLiterals;

namespace velmor::test {
namespace {

using LocalUsersWindowTest = LocalUsersWindowFixture;

// Puts the text and the pill into one string per line, so that a single list comparison checks
// both, and their order.
QStringList texts(const Contact& contact)
{
    QStringList shown;
    for (const BonjourCell::LineState& state : BonjourCell::lineStates(contact))
        shown.append(state.text + (state.pill ? u" [pill]"_s : QString()));
    return shown;
}

// Colleagues arrive as Cleo, alice, Bob and must come out by name without regard to case; in plain
// character order the lower-case alice would be last.
TEST_F(LocalUsersWindowTest, RowsAreSortedByNameWithEachLinesStateAndThePill)
{
    BonjourWindowController& window = open();
    appear(u"cleo@c/1"_s,
           {"name=Cleo", "conn0001_number=+4930301", "conn0001_pluginID=" + kTestLine, "conn0001_serviceID=svc-c", "conn0001_state=ringing",
            "conn0001_name=Zed", "conn0002_number=+4930302", "conn0002_state=ringing", "conn0002_name=Zed"});
    // Four lines give three texts: the idle third shows nothing, and the ringing fourth has no
    // party name, so it reads just "Called".
    appear(u"al@a/1"_s,
           {"name=alice", "conn0001_number=1", "conn0001_state=connected", "conn0001_name=Bob", "conn0002_number=2",
            "conn0002_state=ringout", "conn0003_number=3", "conn0003_state=idle", "conn0004_number=4", "conn0004_state=ringing"});
    // The name holds markup on purpose: it has to come back unchanged.
    appear(u"bob@b/1"_s, {"name=Bob <b>", "conn0001_number=1", "conn0002_number=2", "conn0001_state=idle", "conn0002_state=idle"});

    ASSERT_EQ(window.numberOfRows(), 3);
    EXPECT_EQ(window.contactView()->model()->rowCount(), 3);
    EXPECT_EQ(window.contactAtIndex(0)->name(), u"alice"_s);
    EXPECT_EQ(window.contactAtIndex(1)->name(), u"Bob <b>"_s);
    EXPECT_EQ(window.contactAtIndex(2)->name(), u"Cleo"_s);
    // A row past the end gives no contact rather than an error.
    EXPECT_FALSE(window.contactAtIndex(3));
    EXPECT_EQ(texts(*window.contactAtIndex(0)), (QStringList{u"Talking with Bob"_s, u"Calling"_s, u"Called"_s}));
    EXPECT_EQ(texts(*window.contactAtIndex(1)), QStringList()) << "idle lines take no room";
    EXPECT_EQ(texts(*window.contactAtIndex(2)), (QStringList{u"Called by Zed [pill]"_s})) << "the same caller on two lines is shown once";

    // Painting fills the pill rectangles, one entry per colleague under the client id.
    paint();
    const auto& pills = window.cell().mouseOverRects();
    ASSERT_TRUE(pills.contains(u"cleo@c/1"_s));
    EXPECT_EQ(pills.size(), 1);
    EXPECT_GT(pills.value(u"cleo@c/1"_s)->rect().width(), 16);
    // The service number is the digits after "conn" in the announced keys, here those of conn0001.
    EXPECT_EQ(pills.value(u"cleo@c/1"_s)->remoteCallInfo()->serviceNumber(), u"0001"_s);

    // The pick-up gone: so is the pill.
    change(u"cleo@c/1"_s, {"name=Cleo", "conn0001_number=+4930301", "conn0001_state=ringing", "conn0001_name=Zed"});
    // The line still rings but no longer names a plug-in and service. The rectangles change only
    // with the next drawing, hence the second paint.
    paint();
    EXPECT_FALSE(window.cell().mouseOverRects().contains(u"cleo@c/1"_s));
}

// Two things could happen here, as Cleo also has a default line; the pick-up must win and nothing
// may be dialled. The test line notes the number it diverts from under "divertedFrom", and "+49
// (30) 301" has to arrive there as "+4930301".
TEST_F(LocalUsersWindowTest, ADoubleClickPicksUpThroughTheOwnLinesDivert)
{
    open();
    appear(u"cleo@c/1"_s, {"name=Cleo", "conn0001_number=+49 (30) 301", "conn0001_pluginID=" + kTestLine, "conn0001_serviceID=svc-c",
                           "conn0001_state=ringing", "conn0002_number=+4930302", "conn0002_default=YES"});
    doubleClick(rowOf(u"Cleo"_s));
    EXPECT_EQ(testLine->configuration()->stringForKey(u"divertedFrom"_s), u"+4930301"_s);
    EXPECT_TRUE(dialing.dialled.isEmpty());
}

// Covers the cases where no pick-up is possible and the double click falls back to dialling. The
// default line is dialled even while it rings out, but not while connected; of several default
// lines the last one counts.
TEST_F(LocalUsersWindowTest, ADoubleClickDialsTheDefaultLineUnlessItIsInACall)
{
    struct Case {
        const char* what;
        bool canDivert;
        QList<QByteArray> lines;
        QStringList dialled;
    };
    // The first two cases differ from a working pick-up in one point each: in the first the own
    // line cannot divert, in the second the plug-in is not the own line's. Both must go on to the
    // default line, +4930302. "abc" leaves nothing to dial, so that case expects an empty list
    // like the two before it.
    const Case cases[] = {
        {"ringing, but no own line can pick up",
         false,
         {"conn0001_number=+4930301", "conn0001_pluginID=" + kTestLine, "conn0001_serviceID=svc-c", "conn0001_state=ringing",
          "conn0002_number=+4930302", "conn0002_default=YES"},
         {u"+4930302"_s}},
        {"ringing on a line of another plug-in",
         true,
         {"conn0001_number=+4930301", "conn0001_pluginID=org.velmor.test.Other", "conn0001_serviceID=svc-c", "conn0001_state=ringing",
          "conn0002_number=+4930302", "conn0002_default=YES"},
         {u"+4930302"_s}},
        {"the default line rings out",
         true,
         {"conn0002_number=+4930302", "conn0002_default=YES", "conn0002_state=ringout"},
         {u"+4930302"_s}},
        {"the last default line",
         true,
         {"conn0001_number=+4930301", "conn0001_default=YES", "conn0002_number=+4930302", "conn0002_default=YES"},
         {u"+4930302"_s}},
        {"the default line is in a call", true, {"conn0002_number=+4930302", "conn0002_default=YES", "conn0002_state=connected"}, {}},
        {"no default line", true, {"conn0002_number=+4930302"}, {}},
        {"a default line with nothing to dial", true, {"conn0002_number=abc", "conn0002_default=YES"}, {}},
    };
    open();
    for (const Case& c : cases) {
        testLine->configuration()->setValue(u"canDivert"_s, Value(c.canDivert));
        dialing.dialled.clear();
        dialing.lastCalled.reset();
        appear(u"cleo@c/1"_s, QList<QByteArray>{"name=Cleo"} + c.lines);
        doubleClick(rowOf(u"Cleo"_s));
        EXPECT_EQ(dialing.dialled, c.dialled) << c.what;
        // A contact is handed over exactly when a number is dialled.
        EXPECT_EQ(dialing.lastCalled != nullptr, !c.dialled.isEmpty()) << c.what;
        EXPECT_FALSE(dialing.quiet && dialing.lastCalled) << c.what;
        // The key is not cleared between cases, so one stray divert would make the later cases
        // fail as well.
        EXPECT_FALSE(testLine->configuration()->contains(u"divertedFrom"_s)) << c.what;
        // The next case uses the same client id and must start as a new colleague, without lines
        // left over from this one.
        vanish(u"cleo@c/1"_s);
    }
}

// Cleo is selected and could be picked up or dialled. When she goes, Dan moves up to row 0, and
// neither the selection nor a double click may pass to him.
TEST_F(LocalUsersWindowTest, AColleagueThatVanishesLeavesNothingToDoubleClick)
{
    BonjourWindowController& window = open();
    appear(u"cleo@c/1"_s, {"name=Cleo", "conn0001_number=+4930301", "conn0001_pluginID=" + kTestLine, "conn0001_serviceID=svc-c",
                           "conn0001_state=ringing", "conn0001_default=YES"});
    appear(u"dan@d/1"_s, {"name=Dan", "conn0001_number=+4930401", "conn0001_default=YES"});
    window.contactView()->selectRow(rowOf(u"Cleo"_s));
    vanish(u"cleo@c/1"_s);
    EXPECT_FALSE(window.contactView()->selectionModel()->hasSelection());
    // The signal is sent directly, without the mouse presses that would first select the row. The
    // selection is thus still empty, and the row number alone must not be enough to dial Dan.
    emit window.contactView()->doubleClicked(window.contactView()->model()->index(0, 0));
    EXPECT_TRUE(dialing.dialled.isEmpty()) << "not the colleague who took the row";
    EXPECT_FALSE(testLine->configuration()->contains(u"divertedFrom"_s));
}

TEST_F(LocalUsersWindowTest, WithoutDnsSdTheWindowSaysWhyItStaysEmpty)
{
    BonjourWindowController& window = open();
    // An ASSERT, because the next line already uses the pointer.
    ASSERT_NE(window.statusLine(), nullptr);
    EXPECT_FALSE(window.statusLine()->isVisible());

    // The failure is set after the window opened and before the server starts, so the line has to
    // appear in a window already on screen. Its text ends with the reason in brackets.
    dnsSd.currentState = DnsSd::State::Failed;
    server->startBonjourServer();
    EXPECT_TRUE(window.statusLine()->isVisible());
    EXPECT_EQ(window.statusLine()->text(), u"Local Users cannot start: DNS-SD is not available here (Daemon not running)"_s);
}

// The setting goes to true when the window loads and to false when it closes. Showing the same
// controller's window again does not load it again, so the setting stays false although the window
// is back.
TEST_F(LocalUsersWindowTest, TheWindowStateIsSetOnLoadAndClearedOnClose)
{
    BonjourWindowController& window = open();
    EXPECT_TRUE(UserDefaults::standard().boolForKey(BonjourWindowController::kWindowStateKey));
    window.window()->close();
    EXPECT_FALSE(UserDefaults::standard().boolForKey(BonjourWindowController::kWindowStateKey));
    window.showWindow();
    EXPECT_FALSE(UserDefaults::standard().boolForKey(BonjourWindowController::kWindowStateKey)) << "loaded once per run";
}

} // namespace
} // namespace velmor::test
