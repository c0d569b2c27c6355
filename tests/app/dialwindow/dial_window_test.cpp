// The dial window in its states, with its frame, call history and dialling.

#include "dial_window_fixture.h"

#include "dialwindow/SearchSpinner.h"
#include "dialwindow/dial_window_geometry.h"

#include "contacts/Contact.h"

#include "core/user_defaults.h"

#include "captured_stderr.h"

#include <QTemporaryDir>
#include <QTest>

#include <QAction>
#include <QClipboard>
#include <QScreen>

namespace velmor::test {
namespace {

using DialWindow = DialWindowFixture;

// A broken install: an interface file that is not one, or that lacks the window's views.
// There is no dial window then, and nothing that could later dial through null views.
TEST_F(DialWindow, AnInterfaceFileThatCannotBeLoadedMakesNoControllerAndIsReportedOnce)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Case {
        const char* name;
        QByteArray contents;
    };
    const Case cases[] = {
        {"not an interface file", "<?xml version=\"1.0\"?><ui version=\"4.0\"><widget"},
        {"without the window's views", "<?xml version=\"1.0\"?><ui version=\"4.0\"><widget class=\"QWidget\" name=\"dialWindow\"/></ui>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QStringLiteral("DialWindow.ui"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.contents);
        file.close();

        auto broken = std::make_unique<DialWindowController>();
        CapturedStderr captured;
        EXPECT_FALSE(broken->init(environment(), path));
        EXPECT_EQ(broken->window(), nullptr);
        broken->showDialWindow();
        EXPECT_EQ(captured.linesContaining(QStringLiteral("DialWindow.ui")).filter(QStringLiteral("DialWindowController")).size(), 1)
            << captured.text().toStdString();
    }
}

TEST_F(DialWindow, CollapsesAndExpandsToTheHeightsOfItsLines)
{
    struct Case {
        std::int64_t lines;
        int expanded;
    };
    for (const Case& c : {Case{15, 341}, Case{0, 89}, Case{-3, 89}, Case{4, 143}}) {
        SCOPED_TRACE(c.lines);
        defaults().setObject(QStringLiteral("CalledContactListDisplayLineCount"), Value(static_cast<qint64>(c.lines)));
        DialWindowController& dial = start();
        EXPECT_TRUE(dial.dialWindowStateIsCollapsed()); // the built-in state
        EXPECT_EQ(windowContentHeight(), 69);
        EXPECT_TRUE(dial.windowFrameSwitchButton()->isChecked());
        EXPECT_EQ(dial.toggleDialWindowStateAction()->text(), QStringLiteral("Show Call History"));

        const int top = dial.dialWindowWidget()->geometry().top();
        dial.windowFrameSwitchButton()->click();
        EXPECT_FALSE(dial.dialWindowStateIsCollapsed());
        EXPECT_EQ(windowContentHeight(), c.expanded);
        EXPECT_EQ(dial.dialWindowWidget()->geometry().top(), top); // the top edge stays
        EXPECT_EQ(dial.toggleDialWindowStateAction()->text(), QStringLiteral("Hide Call History"));
        EXPECT_FALSE(defaults().boolForKey(QStringLiteral("DialWindowState")));

        dial.toggleDialWindowStateAction()->trigger();
        EXPECT_EQ(windowContentHeight(), 69);
        EXPECT_TRUE(defaults().boolForKey(QStringLiteral("DialWindowState")));
    }
}

// The call button sits on the input row, beside the field; the call history shows only
// when the window is expanded, below the label row, and nothing of it when collapsed.
TEST_F(DialWindow, TheCallButtonSitsBesideTheFieldAndTheHistoryShowsOnlyWhenExpanded)
{
    DialWindowController& dial = start();
    dial.makeCallToNumber(QStringLiteral("030 55"));
    QWidget* window = dial.dialWindowWidget();
    auto* call = window->findChild<QAbstractButton*>(QStringLiteral("callButton"));
    ASSERT_TRUE(call);
    const auto inWindow = [&](const QWidget* widget) { return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()); };
    ContactTableView* history = dial.calledContactsTableView();
    for (const bool collapsed : {true, false, true}) {
        SCOPED_TRACE(collapsed ? "collapsed" : "expanded");
        dial.setDialWindowState(collapsed);
        QApplication::processEvents();
        const QRect field = inWindow(dial.numberInputTextField());
        const QRect button = inWindow(call);
        EXPECT_TRUE(call->isVisible());
        EXPECT_TRUE(window->rect().contains(button));
        EXPECT_GT(button.left(), field.right());
        EXPECT_TRUE(button.top() <= field.center().y() && field.center().y() <= button.bottom()); // the same row
        const QRect shown = history->isVisible() ? inWindow(history) & window->rect() : QRect();
        EXPECT_EQ(shown.isEmpty(), collapsed);
        if (!collapsed) {
            EXPECT_GT(shown.top(), inWindow(dial.calledNumberDisplayTextLabel()).bottom());
            EXPECT_GE(shown.height(), ContactTableView::kRowHeight);
        }
    }
}

TEST_F(DialWindow, StartsInTheStoredStateAndKeepsTheTopEdgeWhereTheUserLeftIt)
{
    defaults().setObject(QStringLiteral("DialWindowState"), Value(false));
    DialWindowController& dial = start();
    EXPECT_FALSE(dial.dialWindowStateIsCollapsed());
    EXPECT_EQ(windowContentHeight(), 341);
    for (const QPoint to : {QPoint(50, 80), QPoint(70, 30)}) {
        dial.dialWindowWidget()->move(to);
        QApplication::processEvents();
    }
    const int top = dial.dialWindowWidget()->geometry().top();
    dial.setDialWindowState(true);
    EXPECT_EQ(dial.dialWindowWidget()->geometry().top(), top);
    dial.setDialWindowState(false);
    EXPECT_EQ(dial.dialWindowWidget()->geometry().top(), top);
}

// A drag moves the window many times a second; each move must not rewrite the settings
// file. The frame is stored once the window has held still, and at the latest on closing.
TEST_F(DialWindow, AMovedWindowIsStoredOnceItComesToRest)
{
    DialWindowController& dial = start();
    QWidget* window = dial.dialWindowWidget();
    const Value before = defaults().objectForKey(QStringLiteral("DialWindowFrame"));
    const auto stored = [&](QPoint at) {
        return Value(QStringLiteral("%1 %2 %3 %4").arg(at.x()).arg(at.y()).arg(window->width()).arg(window->height()));
    };
    for (int x = 50; x <= 90; x += 10) {
        window->move(x, 60);
        QApplication::processEvents();
        clock.advance(0.1);
    }
    EXPECT_EQ(defaults().objectForKey(QStringLiteral("DialWindowFrame")), before);
    clock.advance(0.5);
    EXPECT_EQ(defaults().objectForKey(QStringLiteral("DialWindowFrame")), stored(QPoint(90, 60)));

    window->move(120, 70);
    QApplication::processEvents();
    window->close();
    EXPECT_EQ(defaults().objectForKey(QStringLiteral("DialWindowFrame")), stored(QPoint(120, 70)));
}

TEST_F(DialWindow, UserResizeSnapsToWholeLinesAndStoresTheCount)
{
    DialWindowController& dial = start();
    dial.setDialWindowState(false);
    QWidget* window = dial.dialWindowWidget();
    struct Case {
        int proposed;
        int height;
        std::int64_t stored;
    };
    // 69 + 2 + 18 * lines; one line is shown but not stored.
    for (const Case& c : {Case{150, 143, 4}, Case{143, 143, 4}, Case{80, 89, 4}, Case{200, 197, 7}}) {
        SCOPED_TRACE(c.proposed);
        window->resize(window->width(), c.proposed);
        QApplication::processEvents();
        EXPECT_EQ(windowContentHeight(), c.height);
        EXPECT_EQ(defaults().integerForKey(QStringLiteral("CalledContactListDisplayLineCount")), c.stored);
    }
    dial.setDialWindowState(true);
    window->resize(window->width() + 40, 120);
    QApplication::processEvents();
    EXPECT_EQ(windowContentHeight(), 69); // collapsed: only the width changes
}

// Under Trace5085 a user's resize writes the size asked for, the height it takes in the
// window's state and the size returned; a move writes the frame and the call stack that
// moved it. Without the key a move writes nothing, and no stack is taken.
TEST_F(DialWindow, ResizesAndMovesAreTracedUnderTrace5085)
{
    DialWindowController& dial = start();
    QWidget* window = dial.dialWindowWidget();
    {
        CapturedStderr log;
        window->move(50, 60);
        QApplication::processEvents();
        EXPECT_TRUE(log.linesContaining(QStringLiteral("_savedCollapsedDialWindowPosition")).isEmpty()) << log.text().toStdString();
        EXPECT_FALSE(log.text().contains(QStringLiteral("windowDidMove"))) << log.text().toStdString();
    }

    enableTraceKeys({QStringLiteral("Trace5085")});
    const int width = window->width();
    struct Case {
        bool collapsed;
        QSize proposed;
        QStringList lines;
    };
    const Case cases[] = {
        {false,
         QSize(width, 150),
         {QStringLiteral("currentSize = {%1, 341}; newSize={%1, 150}").arg(width),
          QStringLiteral("dialWindowStateExpanded: newSize.height=143.000000"), QStringLiteral("returning {%1, 143}").arg(width)}},
        {false,
         QSize(width, 80),
         {QStringLiteral("currentSize = {%1, 143}; newSize={%1, 80}").arg(width),
          QStringLiteral("dialWindowStateExpanded: newSize.height=89.000000"), QStringLiteral("returning {%1, 89}").arg(width)}},
        // Collapsed, the window cannot grow taller: only the width changes.
        {true,
         QSize(width + 40, 120),
         {QStringLiteral("currentSize = {%1, 69}; newSize={%2, 69}").arg(width).arg(width + 40),
          QStringLiteral("dialWindowStateCollapsed: newSize.height=69.000000"), QStringLiteral("returning {%1, 69}").arg(width + 40)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.first().toStdString());
        if (dial.dialWindowStateIsCollapsed() != c.collapsed)
            dial.setDialWindowState(c.collapsed);
        CapturedStderr log;
        window->resize(c.proposed);
        QApplication::processEvents();
        for (const QString& line : c.lines)
            EXPECT_EQ(log.linesContaining(line).size(), 1) << line.toStdString() << "\n" << log.text().toStdString();
    }

    CapturedStderr log;
    window->move(70, 90);
    QApplication::processEvents();
    EXPECT_EQ(log.linesContaining(QStringLiteral("(1) current frame: {{70, 90}, ")).size(), 1) << log.text().toStdString();
    EXPECT_TRUE(log.text().contains(QStringLiteral("windowDidMove"))) << log.text().toStdString();
}

TEST_F(DialWindow, ExpandingNearTheScreenBottomPutsTheBottomOnTheEdge)
{
    DialWindowController& dial = start();
    const QRect screen = dial.dialWindowWidget()->screen()->geometry();
    dial.dialWindowWidget()->move(40, screen.bottom() - 100);
    QApplication::processEvents();
    dial.setDialWindowState(false);
    EXPECT_EQ(dial.dialWindowWidget()->frameGeometry().bottom(), screen.bottom()); // the frame, its border included
    EXPECT_EQ(windowContentHeight(), 341);
}

TEST_F(DialWindow, SavedFrameOffEveryScreenIsMovedOntoTheMainScreen)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    defaults().setObject(QStringLiteral("DialWindowFrame"), QStringLiteral("5000 -4000 320 69"));
    DialWindowController& dial = start();
    EXPECT_TRUE(available.contains(dial.dialWindowWidget()->frameGeometry()));
    EXPECT_EQ(dial.dialWindowWidget()->width(), 320);

    defaults().setObject(QStringLiteral("DialWindowFrame"), QStringLiteral("60 70 320 69"));
    EXPECT_EQ(start().dialWindowWidget()->frameGeometry().topLeft(), QPoint(60, 70)); // on screen: kept, the frame's corner

    EXPECT_EQ(dialwindow::frameOnScreens(QRect(-900, 10, 300, 69), {QRect(0, 0, 800, 600)}, QRect(0, 24, 800, 576)), QRect(0, 24, 300, 69));
}

TEST_F(DialWindow, TypedNumberDialsTheDefaultLineCleaned)
{
    DialWindowController& dial = start();
    dial.makeCallToNumber(QStringLiteral("  030\t1234  56 "));
    // The line gets the cleaned text and dials it as its dialling plan makes it dialable.
    EXPECT_EQ(noted, QStringList{QStringLiteral("030 1234  56")});
    EXPECT_EQ(called, QStringList{QStringLiteral("030123456")});
    EXPECT_TRUE(dial.calledNumberDisplayTextLabel()->text().endsWith(QStringLiteral(": 030 1234  56")));
    ASSERT_EQ(dial.calledContacts().size(), 1);
    EXPECT_EQ(dial.calledContacts().at(0)->userInput(), QStringLiteral("030 1234  56"));
    EXPECT_EQ(dial.lastCalledContact()->userInput(), QStringLiteral("030 1234  56"));
}

// The window's call button sends makeCall(): the typed text as it stands.
TEST_F(DialWindow, TheCallButtonDialsTheTypedText)
{
    DialWindowController& dial = start();
    dial.numberInputTextField()->setText(QStringLiteral("030 77"));
    auto* button = dial.dialWindowWidget()->findChild<QAbstractButton*>(QStringLiteral("callButton"));
    ASSERT_TRUE(button);
    button->click();
    EXPECT_EQ(noted, QStringList{QStringLiteral("030 77")});
    ASSERT_EQ(dial.calledContacts().size(), 1);
    EXPECT_EQ(dial.calledContacts().at(0)->userInput(), QStringLiteral("030 77"));
}

// Control and format characters never reach the line, the call points or the history,
// whichever way the number came: typed, or handed over (a link, the bus, a script).
TEST_F(DialWindow, ControlAndFormatCharactersAreDroppedEverywhere)
{
    const struct {
        const char* what;
        QString given;
        QString kept;
    } cases[] = {
        {"bell first", QStringLiteral("\a030 55"), QStringLiteral("030 55")},
        {"escape sequence and bell inside", QStringLiteral("123\x1b[2J\a456"), QStringLiteral("123[2J456")},
        {"format characters at the ends and inside", QStringLiteral("\u200e+49\u200b30 1\u2066"), QStringLiteral("+4930 1")},
        {"line breaks inside become blanks", QStringLiteral("030\r\n77"), QStringLiteral("030  77")},
    };
    for (const bool typed : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (typed ? " (typed)" : " (handed over)"));
            DialWindowController& dial = start();
            noted.clear();
            if (typed) {
                dial.numberInputTextField()->setText(c.given);
                dial.makeCall();
            } else {
                dial.makeCallToNumber(c.given);
            }
            EXPECT_EQ(noted, QStringList{c.kept});
            ASSERT_FALSE(dial.calledContacts().isEmpty());
            EXPECT_EQ(dial.calledContacts().at(0)->userInput(), c.kept);
        }
    }
}

TEST_F(DialWindow, WhatIsNotDialled)
{
    DialWindowController& dial = start();
    dial.makeCallToNumber(QStringLiteral("abc")); // no digit, no contact: a beep and nothing else
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(called.isEmpty());
    EXPECT_TRUE(dial.calledContacts().isEmpty());

    hangUpAfterDialling = false; // a call on the line: not dialled, but remembered
    dial.makeCallToNumber(QStringLiteral("100"));
    ASSERT_TRUE(connection->hasCall());
    called.clear();
    dial.makeCallToNumber(QStringLiteral("111"));
    EXPECT_TRUE(called.isEmpty());
    EXPECT_EQ(dial.calledContacts().at(0)->userInput(), QStringLiteral("111"));
    defaults().setObject(QStringLiteral("AllowSecondCallOnActiveConnection"), Value(true));
    dial.makeCallToNumber(QStringLiteral("222"));
    EXPECT_EQ(called, QStringList{QStringLiteral("222")});
    connection->clearCall();

    withConnection = false; // no line: the alert, and still remembered
    dial.makeCallToNumber(QStringLiteral("333"));
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_EQ(alerts->shown().at(0).alert.messageText, QStringLiteral("Connection Error"));
    EXPECT_EQ(alerts->shown().at(0).alert.informativeText, QStringLiteral("No connection selected for calling."));
    EXPECT_EQ(dial.calledContacts().at(0)->userInput(), QStringLiteral("333"));

    withConnection = true; // the plug-in fails: the line is closed, the contact remembered
    setLineSetting(QStringLiteral("testCallOutcome"), Value(QStringLiteral("raise")));
    dial.makeCallToNumber(QStringLiteral("444"));
    EXPECT_EQ(lineClosed, 1);
    EXPECT_FALSE(connection->isConnected());
    EXPECT_EQ(dial.calledContacts().at(0)->userInput(), QStringLiteral("444"));
}

TEST_F(DialWindow, HistoryIsNewestFirstWithoutDuplicatesBoundedAndReadBack)
{
    defaults().setObject(QStringLiteral("CalledContactListLimit"), Value(qint64{3}));
    DialWindowController& dial = start();
    for (const char* number : {"1", "2", "3", "2", "4"})
        dial.makeCallToNumber(QString::fromLatin1(number));
    QStringList inputs;
    for (const auto& entry : dial.calledContacts())
        inputs.append(entry->userInput().value_or(QString()));
    EXPECT_EQ(inputs, (QStringList{"4", "2", "3"}));
    EXPECT_EQ(dial.calledContactsTableView()->selectedRow(), 0);

    DialWindowController& again = start(); // a restart reads the file
    ASSERT_EQ(again.calledContacts().size(), 3);
    EXPECT_EQ(again.calledContacts().at(0)->userInput(), QStringLiteral("4"));
    EXPECT_EQ(again.calledContactsTableView()->numberOfRows(), 3);

    // Delete without a selected row changes nothing; with one the entry goes, on disk too.
    again.calledContactsTableView()->selectRow(-1);
    sendKey(again.calledContactsTableView(), Qt::Key_Delete);
    EXPECT_EQ(again.calledContacts().size(), 3);
    again.calledContactsTableView()->selectRow(1);
    sendKey(again.calledContactsTableView(), Qt::Key_Delete);
    EXPECT_EQ(start().calledContacts().size(), 2);
}

TEST_F(DialWindow, DoubleClickOnAHistoryRowDialsOnce)
{
    DialWindowController& dial = start();
    dial.makeCallToNumber(QStringLiteral("030 55"));
    dial.makeCallToNumber(QStringLiteral("030 66"));
    called.clear();
    dial.setDialWindowState(false);
    QApplication::processEvents();
    ContactTableView* history = dial.calledContactsTableView();
    const QRect row1 = history->cellFrameForRow(1);
    sendClick(history->viewport(), QPoint(row1.right() - 10, row1.center().y()), true);
    EXPECT_EQ(called, QStringList{QStringLiteral("03055")});
    EXPECT_EQ(dial.calledContacts().at(0)->userInput(), QStringLiteral("030 55"));
}

TEST_F(DialWindow, ReturnInTheHistoryDialsTheSelectedEntry)
{
    DialWindowController& dial = start();
    dial.makeCallToNumber(QStringLiteral("030 55"));
    called.clear();
    dial.setDialWindowState(false);
    dial.calledContactsTableView()->setFocus();
    dial.calledContactsTableView()->selectRow(0);
    sendKey(dial.calledContactsTableView(), Qt::Key_Return);
    EXPECT_EQ(called, QStringList{QStringLiteral("03055")});
}

TEST_F(DialWindow, CopyTakesTheFocusedHistoryRowAndTheMenuItemsFollowTheFocus)
{
    DialWindowController& dial = start();
    dial.makeCallToNumber(QStringLiteral("030 55"));
    dial.setDialWindowState(false);
    QApplication::clipboard()->clear();
    ContactTableView* history = dial.calledContactsTableView();

    dial.numberInputTextField()->setFocus(); // the field has the focus: nothing to copy here
    dial.copy();
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
    dial.validateMenuItems();
    EXPECT_FALSE(dial.dialWindowWidget()->actions().at(2)->isEnabled()); // Delete

    history->setFocus();
    history->selectRow(0);
    dial.validateMenuItems();
    EXPECT_TRUE(dial.dialWindowWidget()->actions().at(1)->isEnabled()); // Copy
    EXPECT_TRUE(dial.dialWindowWidget()->actions().at(2)->isEnabled());
    dial.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), dial.calledContacts().at(0)->descriptionOfSelectedNumber().value_or(QString()));

    history->selectRow(-1);
    dial.validateMenuItems();
    EXPECT_FALSE(dial.dialWindowWidget()->actions().at(1)->isEnabled());
}

// The items' state is checked when a key is pressed, not only when the window last
// collapsed or expanded: Qt looks a key up among enabled items only.
TEST_F(DialWindow, CopyAndDeleteAreCheckedWhenAKeyIsPressed)
{
    DialWindowController& dial = start();
    dial.makeCallToNumber(QStringLiteral("030 55"));
    dial.setDialWindowState(false);
    ContactTableView* history = dial.calledContactsTableView();
    dial.numberInputTextField()->setFocus();
    dial.validateMenuItems();
    ASSERT_FALSE(dial.clearAction()->isEnabled()); // the history does not have the focus

    history->setFocus();
    history->selectRow(0);
    QApplication::processEvents(); // nothing has checked the items since
    QTest::keyClick(history, Qt::Key_Down);
    EXPECT_TRUE(dial.clearAction()->isEnabled());

    history->selectRow(-1);
    dial.validateMenuItems();
    ASSERT_FALSE(dial.copyAction()->isEnabled()); // the focused history has no selected row
    history->selectRow(0);
    QTest::keyClick(history, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(dial.copyAction()->isEnabled());
}

TEST_F(DialWindow, SpinnerTurnsWhileSearchesRun)
{
    DialWindowController& dial = start();
    SearchSpinner* spinner = dial.progressIndicatorView();
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_FALSE(spinner->isAnimating());
    dial.startedAsynchronousSearch();
    dial.startedAsynchronousSearch();
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_TRUE(spinner->isAnimating());
    dial.completedAsynchronousSearch();
    EXPECT_TRUE(spinner->isAnimating());
    dial.completedAsynchronousSearch();
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_FALSE(spinner->isAnimating()); // no timer while hidden

    // Shown again, the spinner stops when its window is hidden.
    dial.startedAsynchronousSearch();
    EXPECT_TRUE(spinner->isAnimating());
    dial.dialWindowWidget()->hide();
    EXPECT_FALSE(spinner->isAnimating());
    dial.showDialWindow();
    EXPECT_TRUE(spinner->isAnimating());
}

TEST_F(DialWindow, SpinnerDrawsAnArcThatTurns)
{
    DialWindowController& dial = start();
    dial.startedAsynchronousSearch();
    SearchSpinner* spinner = dial.progressIndicatorView();
    ASSERT_GE(spinner->width(), 12);
    const auto inked = [](const QImage& image) {
        QList<QPoint> points;
        const QRgb background = image.pixel(image.width() / 2, image.height() / 2);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != background)
                    points.append(QPoint(x, y));
        return points;
    };
    const QImage before = spinner->grab().toImage();
    const QList<QPoint> drawn = inked(before);
    // A thin ring, not a filled square: the centre and most of the area are background.
    EXPECT_FALSE(drawn.isEmpty());
    EXPECT_LT(drawn.size(), before.width() * before.height() / 2);
    const int angle = spinner->angle();
    spinner->advance();
    EXPECT_EQ(spinner->angle(), (angle - SearchSpinner::kDegreesPerFrame + 360) % 360);
    EXPECT_NE(spinner->grab().toImage(), before);
}

TEST_F(DialWindow, KeysTheIconViewPassesOnToTheWindow)
{
    DialWindowController& dial = start();
    dial.makeCallToNumber(QStringLiteral("030 55"));
    dial.makeCallToNumber(QStringLiteral("030 66"));
    PhoneIconView* icons = dial.phoneIconView();
    icons->setFocus();

    // Delete removes the history's selected row: right after a call, the number just called.
    ASSERT_EQ(dial.calledContactsTableView()->selectedRow(), 0);
    sendKey(icons, Qt::Key_Delete);
    ASSERT_EQ(dial.calledContacts().size(), 1);
    EXPECT_EQ(dial.calledContacts().at(0)->userInput(), QStringLiteral("030 55"));

    // Return dials the last called contact again.
    called.clear();
    sendKey(icons, Qt::Key_Return);
    EXPECT_EQ(called.size(), 1);

    // Without a last called contact, Return searches again for the typed text.
    dial.setLastCalledContact(nullptr, false);
    dial.numberInputTextField()->setText(QStringLiteral("grace"));
    const qsizetype searches = source->searches().size();
    called.clear();
    sendKey(icons, Qt::Key_Return);
    settle();
    EXPECT_TRUE(called.isEmpty());
    EXPECT_GT(source->searches().size(), searches);
}

TEST_F(DialWindow, AnInternationalNumberLosesItsZeroInParenthesesAndTheLabelShowsWhatWasSent)
{
    DialWindowController& dial = start();
    dial.makeCallToNumber(QStringLiteral("+49 (0)30 1234"));
    ASSERT_EQ(called.size(), 1);
    EXPECT_EQ(called.at(0), QStringLiteral("49301234")); // with the zero it would be 490301234
    EXPECT_EQ(noted, QStringList{QStringLiteral("+49 30 1234")});
    EXPECT_TRUE(dial.calledNumberDisplayTextLabel()->text().endsWith(QStringLiteral(": +49 30 1234")))
        << dial.calledNumberDisplayTextLabel()->text().toStdString();
}

} // namespace
} // namespace velmor::test
