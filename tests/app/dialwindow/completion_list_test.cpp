// The completion list under the input field: what typing shows, its keys, and dialling
// from it.

#include "dial_window_fixture.h"

#include "contacts/Contact.h"

#include "core/user_defaults.h"

#include <QScreen>
#include <QScrollBar>

namespace velmor::test {
namespace {

// Types into a dial window's input field and checks what the completion list under it shows, where
// its popup lies and which number gets dialled. The contacts are in place before a test calls
// start(). Typing then leads through a search to the table's rows: the typed text in row 0, the
// matches after it. Row i of the table and result i of the search are the same entry, so a test
// can go from the selected row to its contact. Dialled numbers collect in called, without their
// blanks.
class CompletionList : public DialWindowFixture {
protected:
    // The row counts below rest on these names: "ad" and "ada" match the first two, "adam" only
    // the second and "grace" only the third, which gives lists of 3, 2 and 2 rows with the typed
    // one. Another contact that starts alike would change them.
    CompletionList()
    {
        addContact(QStringLiteral("Ada Lovelace"), {QStringLiteral("work:030 111"), QStringLiteral("mobile:0171 222")});
        addContact(QStringLiteral("Adam Smith"), {QStringLiteral("home:040 333")});
        addContact(QStringLiteral("Grace Hopper"), {QStringLiteral("work:050 444")});
    }
    // Reads the first column from the model, so rows scrolled out of view are included.
    QStringList rows()
    {
        QStringList texts;
        ContactTableView* table = controller->completionTableViewWidget();
        for (qsizetype row = 0; row < table->numberOfRows(); ++row)
            texts.append(table->model()->index(static_cast<int>(row), 0).data().toString());
        return texts;
    }
    // The spacing lies above, between and below the rows, hence one more gap than rows: three rows
    // take 3 row heights and 4 gaps.
    static int heightOfRows(int rows)
    {
        return rows * ContactTableView::kRowHeight + (rows + 1) * ContactTableView::kVerticalIntercellSpacing;
    }
    // The input field's frame on the screen.
    QRect fieldOnScreen() const
    {
        // The popup's geometry is in screen coordinates but the field's position is relative to
        // its parent, so the field is mapped before the two are compared.
        const QWidget* field = controller->numberInputTextField();
        return QRect(field->mapToGlobal(QPoint(0, 0)), field->size());
    }
};

TEST_F(CompletionList, TypingShowsTheTypedTextThenTheMatchesUnderTheField)
{
    DialWindowController& dial = start();
    type(QStringLiteral("ad"));
    ASSERT_TRUE(dial.isCompletionWindowVisible());
    QWidget* popup = dial.completionWindowWidget();
    EXPECT_TRUE(popup->isVisible());
    EXPECT_FALSE(popup->isActiveWindow()); // the field keeps the typing
    const QStringList shown = rows();
    // Stops here on a wrong count, since at(1) and at(2) below need three rows.
    ASSERT_EQ(shown.size(), 3);
    EXPECT_TRUE(shown.at(0).startsWith(QStringLiteral("ad"))) << shown.at(0).toStdString();
    // "Adam" contains "Ada" too, so this holds in whichever order the two matches come.
    EXPECT_TRUE(shown.at(1).contains(QStringLiteral("Ada")) && shown.at(2).contains(QStringLiteral("Ada")));
    // Under the field, as wide as it and two points more, one line per row.
    const QWidget* field = dial.numberInputTextField();
    // The point one field height below the field's top is the first row of pixels under it, so
    // popup and field touch without overlapping.
    EXPECT_EQ(popup->geometry().top(), field->mapToGlobal(QPoint(0, field->height())).y());
    EXPECT_EQ(popup->width(), field->width() + 2);
    EXPECT_EQ(popup->height(), 3 * ContactTableView::kRowHeight + 4 * ContactTableView::kVerticalIntercellSpacing);
}

TEST_F(CompletionList, ArrowsMoveTheRowAndChangeItsNumberAndReturnDialsIt)
{
    DialWindowController& dial = start();
    type(QStringLiteral("ada"));
    ContactTableView* table = dial.completionTableViewWidget();
    ASSERT_EQ(table->numberOfRows(), 3);
    EXPECT_EQ(table->selectedRow(), 0); // the results' update selects the typed row
    key(Qt::Key_Down);
    EXPECT_EQ(table->selectedRow(), 1);
    key(Qt::Key_Down);
    key(Qt::Key_Down); // the last row: left to the field
    EXPECT_EQ(table->selectedRow(), 2);
    key(Qt::Key_Up);
    EXPECT_EQ(table->selectedRow(), 1);
    // The order of the two matches is left open. If Ada is in row 1 the selection stays there;
    // otherwise one more Down takes it to row 2.
    const std::shared_ptr<Contact> chosen = search->currentUserInputSearchResultAtIndex(1);
    const bool isAda = chosen->name() == QStringLiteral("Ada Lovelace");
    if (!isAda) // Ada has two numbers: take her row
        key(Qt::Key_Down);
    const std::shared_ptr<Contact> ada = search->currentUserInputSearchResultAtIndex(static_cast<std::size_t>(table->selectedRow()));
    ASSERT_EQ(ada->name(), QStringLiteral("Ada Lovelace"));
    const QString before = ada->selectedNumberString().value_or(QString());
    key(Qt::Key_Right);
    const QString after = ada->selectedNumberString().value_or(QString());
    EXPECT_NE(after, before);
    key(Qt::Key_Left);
    key(Qt::Key_Left); // wraps
    // With two numbers, Right goes to the other one, the first Left comes back and the second Left
    // wraps round to the other again, the same one that Right had reached.
    EXPECT_EQ(ada->selectedNumberString(), after);
    key(Qt::Key_Return);
    EXPECT_EQ(called, QStringList{QString(after).remove(u' ')}); // the line dials it without blanks
    EXPECT_FALSE(dial.isCompletionWindowVisible());
    EXPECT_EQ(dial.lastCalledContact()->name(), QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(dial.calledContacts().at(0)->name(), QStringLiteral("Ada Lovelace"));
}

TEST_F(CompletionList, EscapeClosesTheListAndReturnWithoutARowDialsNothing)
{
    DialWindowController& dial = start();
    type(QStringLiteral("grace"));
    ASSERT_TRUE(dial.isCompletionWindowVisible());
    key(Qt::Key_Return); // no row selected yet
    EXPECT_TRUE(called.isEmpty());
    key(Qt::Key_Escape);
    EXPECT_FALSE(dial.isCompletionWindowVisible());
    EXPECT_FALSE(dial.completionWindowWidget()->isVisible());
}

// Each trace line names the call it traces: opening and closing the list are told apart.
TEST_F(CompletionList, OpeningAndClosingAreTracedWithTheirCalls)
{
    DialWindowController& dial = start();
    enableTraceKeys({QStringLiteral("TraceSearchVerbose")});
    // Capturing begins before the typing, so the lines of opening the list are caught as well as
    // those of closing it.
    CapturedStderr log;
    type(QStringLiteral("grace"));
    ASSERT_TRUE(dial.isCompletionWindowVisible());
    key(Qt::Key_Escape);
    ASSERT_FALSE(dial.isCompletionWindowVisible());
    // The bracket ends the call's name, so a longer name that merely starts alike is not taken for
    // it.
    for (const char* call : {"openCompletionWindow]", "closeCompletionWindow]", "controlTextDidChange]"}) {
        const QStringList lines = log.linesContaining(QString::fromLatin1(call));
        EXPECT_FALSE(lines.isEmpty()) << call << "\n" << log.text().toStdString();
        // filter() keeps the lines that contain the class name; an equal size means that no
        // matching line lacks it.
        EXPECT_EQ(lines.filter(QStringLiteral("DialWindowController")).size(), lines.size()) << log.text().toStdString();
    }
}

TEST_F(CompletionList, ATypedNumberDialsDirectlyAndTheTypedRowWithoutDigitsBeeps)
{
    start();
    type(QStringLiteral("0301234"));
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_EQ(called, QStringList{QStringLiteral("0301234")});

    // Empties the field first, so that "zz" stands alone and the typed row has no digit from the
    // earlier number.
    controller->numberInputTextField()->clear();
    type(QStringLiteral("zz")); // nobody: only the typed row, which has no digit
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_EQ(beeps, 1);
    // Still the one call from above: the beep came instead of a second call.
    EXPECT_EQ(called.size(), 1);
}

TEST_F(CompletionList, ShortInputWaitsForTheTypingDelay)
{
    DialWindowController& dial = start();
    QApplication::processEvents();
    sendKey(dial.numberInputTextField(), Qt::Key_unknown, QStringLiteral("a"));
    QApplication::processEvents();
    // Counts from here, so searches made earlier do not matter.
    const qsizetype before = source->searches().size();
    // The clock moves only by hand: after 0.1 nothing may have been asked, after 0.3 in total the
    // search must come. The delay is thus pinned only to lie between the two.
    clock.advance(0.1);
    EXPECT_EQ(source->searches().size(), before); // still held back
    clock.advance(0.2);
    EXPECT_TRUE(waitUntil([&] { return source->searches().size() > before; }));
}

TEST_F(CompletionList, DoubleClickOnARowDialsOnce)
{
    DialWindowController& dial = start();
    type(QStringLiteral("grace"));
    ContactTableView* table = dial.completionTableViewWidget();
    ASSERT_EQ(table->numberOfRows(), 2);
    const QRect row = table->cellFrameForRow(1);
    // Aims 5 pixels inside the row's right end, far from the icons at its left, so the click falls
    // on the row and not on a number's icon.
    sendClick(table->viewport(), QPoint(row.right() - 5, row.center().y()), true);
    // Comparing the whole list also catches a second call from the same double click.
    EXPECT_EQ(called, QStringList{QStringLiteral("050444")});
}

TEST_F(CompletionList, OpensAboveTheFieldWhenTheLongestListWouldNotFitBelow)
{
    DialWindowController& dial = start();
    const QRect screen = dial.dialWindowWidget()->screen()->availableGeometry();
    // Three rows would fit below the field, eight would not: the list goes above.
    dial.dialWindowWidget()->move(40, screen.bottom() - 69 - heightOfRows(8) + heightOfRows(3) + 10);
    QApplication::processEvents();
    // Makes sure that the three rows shown would fit below. The popup can then only go above
    // because room is reckoned for the longest list, not for the present one.
    ASSERT_LE(fieldOnScreen().bottom() + heightOfRows(3), screen.bottom());
    type(QStringLiteral("ad"));
    ASSERT_TRUE(dial.isCompletionWindowVisible());
    const QRect popup = dial.completionWindowWidget()->geometry();
    EXPECT_EQ(popup.height(), heightOfRows(3));
    // QRect::bottom() is the last row of pixels inside the rectangle, so one more is the first row
    // below the popup, where the field must begin.
    EXPECT_EQ(popup.bottom() + 1, fieldOnScreen().top());
    EXPECT_EQ(popup.left(), fieldOnScreen().left());
}

TEST_F(CompletionList, ShowsAtMostTheSettingsRowsAndScrollsTheRest)
{
    // With the typed text these make 21 rows, of which 8 are visible and the rest are reached by
    // scrolling.
    for (int i = 0; i < 20; ++i)
        addContact(QStringLiteral("Zed %1").arg(i), {QStringLiteral("work:060 %1").arg(i)});
    DialWindowController& dial = start();
    type(QStringLiteral("zed"));
    ASSERT_EQ(dial.completionTableViewWidget()->numberOfRows(), 21);
    EXPECT_EQ(dial.completionWindowWidget()->height(), heightOfRows(8));
    EXPECT_GT(dial.completionTableViewWidget()->verticalScrollBar()->maximum(), 0);
}

TEST_F(CompletionList, ANewListOfTheSameLengthKeepsThePopupsFrame)
{
    DialWindowController& dial = start();
    type(QStringLiteral("ad"));
    ASSERT_EQ(dial.completionTableViewWidget()->numberOfRows(), 3);
    // The frame is kept while the number of rows stays the same. The limit is lowered to 2 next,
    // so that a recalculated frame would differ and show up in the comparison.
    const QRect frame = dial.completionWindowWidget()->geometry();
    // A frame worked out anew would now be two rows high.
    defaults().setObject(QStringLiteral("CompletionListDisplayMaxSize"), Value(qint64{2}));
    type(QStringLiteral("a")); // "ada": Ada and Adam still, three rows
    ASSERT_EQ(dial.completionTableViewWidget()->numberOfRows(), 3);
    EXPECT_EQ(dial.completionWindowWidget()->geometry(), frame);
    EXPECT_EQ(dial.completionTableViewWidget()->selectedRow(), 0);
    type(QStringLiteral("m")); // "adam": two rows, a new frame
    ASSERT_EQ(dial.completionTableViewWidget()->numberOfRows(), 2);
    EXPECT_EQ(dial.completionWindowWidget()->height(), heightOfRows(2));
}

TEST_F(CompletionList, ShownAgainWhenTheUserTypesAfterEscape)
{
    DialWindowController& dial = start();
    type(QStringLiteral("grace"));
    key(Qt::Key_Escape);
    ASSERT_FALSE(dial.completionWindowWidget()->isVisible());
    // Leaves "grac", which still finds Grace Hopper: a change of the text opens the list again,
    // whether it deletes or, as below, adds a letter.
    erase(1);
    EXPECT_TRUE(dial.isCompletionWindowVisible());
    EXPECT_TRUE(dial.completionWindowWidget()->isVisible());
    EXPECT_EQ(rows().size(), 2);
    EXPECT_TRUE(rows().at(1).contains(QStringLiteral("Grace Hopper")));
    EXPECT_EQ(dial.completionWindowWidget()->height(), heightOfRows(2));
    key(Qt::Key_Escape);
    type(QStringLiteral("e"));
    EXPECT_TRUE(dial.completionWindowWidget()->isVisible());
}

TEST_F(CompletionList, LeavingTheWindowHidesTheListAndComingBackShowsItAgain)
{
    DialWindowController& dial = start();
    type(QStringLiteral("ad"));
    ASSERT_TRUE(dial.isCompletionWindowVisible());
    // sendEvent() delivers the event before it returns, so the results can be checked at once and
    // the test does not depend on the window system's own activation.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(dial.dialWindowWidget(), &deactivate);
    EXPECT_FALSE(dial.isCompletionWindowVisible());
    EXPECT_FALSE(dial.completionWindowWidget()->isVisible());
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(dial.dialWindowWidget(), &activate);
    EXPECT_TRUE(dial.completionWindowWidget()->isVisible());
    EXPECT_EQ(dial.completionTableViewWidget()->selectedRow(), 0);
    // Coming back also selects the whole text in the field, so the next letter typed would replace
    // it.
    EXPECT_EQ(dial.numberInputTextField()->selectedText(), QStringLiteral("ad"));
    // Without a list shown before, coming back shows none.
    key(Qt::Key_Escape);
    QApplication::sendEvent(dial.dialWindowWidget(), &deactivate);
    QApplication::sendEvent(dial.dialWindowWidget(), &activate);
    EXPECT_FALSE(dial.completionWindowWidget()->isVisible());
}

} // namespace
} // namespace velmor::test
