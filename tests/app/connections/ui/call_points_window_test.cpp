/*
 * Opens call points windows on a tracker whose stored points are set by the test, and checks what
 * the table shows. A test fills the store before it starts the tracker, hands the tracker to a
 * controller and reads the table back through two helpers. The interface file is read when the
 * window is first asked for, so load errors appear there and not at init. Calls noted on the
 * tracker, and its decay step, then have to reach the table with no further request.
 */
#include "call_tracker_fixture.h"

#include "captured_stderr.h"
#include "window_images.h"

#include "connections/ui/QKCallPointsWindowController.h"

#include "core/bundle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QTableWidget>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Pair;

namespace velmor::test {
namespace {

QString windowFile()
{
    return QDir(QStringLiteral(VELMOR_RESOURCES_DIR)).filePath(u"CallPointsWindow.ui"_s);
}

// Null stands for two cases: the controller has no window, or the window has no QTableWidget of
// that name. Tests assert on the result before using it. The first call for a controller also
// loads its interface file.
QTableWidget* tableOf(QKCallPointsWindowController& controller)
{
    QWidget* window = controller.window();
    return window ? window->findChild<QTableWidget*>(u"callListTable"_s) : nullptr;
}

// The rows as shown, top to bottom: number and points.
std::vector<std::pair<std::string, qlonglong>> rowsOf(QTableWidget* table)
{
    // Sorting a QTableWidget moves its items, so row indexes follow the visible order. Each row
    // needs an item in columns 0 and 1, since both are dereferenced here.
    std::vector<std::pair<std::string, qlonglong>> rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QVariant points = table->item(row, 1)->data(Qt::DisplayRole);
        // The stored type decides how the column sorts: numbers compare by value, text by
        // character.
        EXPECT_EQ(points.typeId(), QMetaType::LongLong) << "points are shown as numbers";
        rows.emplace_back(table->item(row, 0)->text().toStdString(), points.toLongLong());
    }
    return rows;
}

class CallPointsWindowTest : public CallTrackerFixture {
protected:
    // EXPECT is used because the fatal ASSERT macros only work in functions returning void. The
    // controller has not loaded its file yet on return.
    std::shared_ptr<QKCallPointsWindowController> openWindow(const std::shared_ptr<CallTracker>& tracker)
    {
        auto controller = std::make_shared<QKCallPointsWindowController>();
        EXPECT_TRUE(controller->initWithWindowNibPath(windowFile(), tracker));
        return controller;
    }
};

TEST_F(CallPointsWindowTest, TableListsEveryNumberWithItsWholePoints)
{
    // One day's factor applied to 10000 gives the 9771 expected below.
    store->points = {{u"0301"_s, 30000}, {u"0302"_s, 10000 * CallTracker::kDecayFactorPerDay}};
    const auto tracker = startTracker();
    const auto controller = openWindow(tracker);
    QTableWidget* table = tableOf(*controller);
    ASSERT_NE(table, nullptr);

    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), u"Number"_s);
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), u"Points"_s);
    // Descending order tells numbers from text: as text "9771" would come before "30000", as
    // numbers it comes after.
    table->sortByColumn(1, Qt::DescendingOrder);
    EXPECT_THAT(rowsOf(table), ElementsAre(Pair("0301", 30000), Pair("0302", 9771)));
    table->sortByColumn(1, Qt::AscendingOrder);
    EXPECT_THAT(rowsOf(table), ElementsAre(Pair("0302", 9771), Pair("0301", 30000)));

    // The list keeps its own order. The table was last sorted with 0302 on top, yet 0302 is still
    // at index 1 here.
    ASSERT_EQ(controller->callList().size(), 2);
    EXPECT_EQ(controller->callList().at(1), Value(Dictionary{{u"number"_s, u"0302"_s}, {u"points"_s, 9771}}));
    EXPECT_TRUE(controller->callList().at(1).value(u"points"_s).isInteger());
}

TEST_F(CallPointsWindowTest, MainStatesRenderToPngFiles)
{
    const auto tracker = startTracker();
    const auto controller = openWindow(tracker);
    // The empty state has to be rendered before the first call is noted, as the same window is
    // used for both images.
    renderWindow(*controller, u"CallPointsWindow-empty"_s);
    tracker->noteCallForNumber(u"+49 30 1234567"_s);
    tracker->noteCallForNumber(u"0301"_s);
    tracker->noteCallForNumber(u"0301"_s);
    renderWindow(*controller, u"CallPointsWindow-numbers"_s);
}

TEST_F(CallPointsWindowTest, TableFollowsCallsAndForgetting)
{
    // 1.02 is shown as 1. One decay step takes it to about 0.997, below one point, and its row
    // must then be gone.
    store->points = {{u"0301"_s, 1.02}};
    const auto tracker = startTracker();
    const auto controller = openWindow(tracker);
    QTableWidget* table = tableOf(*controller);
    ASSERT_NE(table, nullptr);
    table->sortByColumn(0, Qt::AscendingOrder);

    tracker->noteCallForNumber(u"0302"_s);
    EXPECT_THAT(rowsOf(table), ElementsAre(Pair("0301", 1), Pair("0302", 10000)));

    // The same step takes 0302 from 10000 to 9771, so one call covers both a changed row and a
    // removed one.
    tracker->adjustPoints();
    EXPECT_THAT(rowsOf(table), ElementsAre(Pair("0302", 9771)));
}

TEST_F(CallPointsWindowTest, EachMenuUseOpensAnotherWindowAndAllFollow)
{
    // showCallPointsWindow takes no path, so a main bundle with the interface file in its
    // Resources folder is set up for it.
    QTemporaryDir bundleFolder;
    ASSERT_TRUE(QDir(bundleFolder.path()).mkpath(u"Resources"_s));
    ASSERT_TRUE(QFile::copy(windowFile(), bundleFolder.filePath(u"Resources/CallPointsWindow.ui"_s)));
    Bundle::setMainBundle(Bundle::bundleWithPath(bundleFolder.path()));

    const auto tracker = startTracker();
    const auto first = QKCallPointsWindowController::showCallPointsWindow(tracker);
    const auto second = QKCallPointsWindowController::showCallPointsWindow(tracker);
    // Reset before the first assertion on the windows, because a failing ASSERT leaves the test at
    // once and would leave later tests with a bundle in a deleted folder.
    Bundle::setMainBundle(nullptr);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->window() && second->window());
    EXPECT_NE(first->window(), second->window());
    EXPECT_TRUE(first->window()->isVisible());
    EXPECT_TRUE(second->window()->isVisible());

    tracker->noteCallForNumber(u"0301"_s);
    EXPECT_THAT(rowsOf(tableOf(*first)), ElementsAre(Pair("0301", 10000)));
    EXPECT_THAT(rowsOf(tableOf(*second)), ElementsAre(Pair("0301", 10000)));

    // Closing only hides the window here. The test still holds the controller, so the table lives
    // on and must go from 10000 to 20000.
    first->window()->close();
    tracker->noteCallForNumber(u"0301"_s);
    EXPECT_THAT(rowsOf(tableOf(*first)), ElementsAre(Pair("0301", 20000)));
}

class BrokenWindowFileTest : public CallPointsWindowTest {
protected:
    QString write(const QString& name, const QByteArray& contents)
    {
        // The local QFile closes when the function returns, so the contents are on disk before the
        // caller uses the path.
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        return file.fileName();
    }

    QTemporaryDir folder;
};

TEST_F(BrokenWindowFileTest, FileWithoutTheTableGivesNoWindow)
{
    // A path with no file, a form without the table, and a widget with the right name but the
    // wrong class.
    const QString cases[] = {
        folder.filePath(u"missing.ui"_s),
        write(u"plain.ui"_s, R"(<ui version="4.0"><widget class="QWidget" name="w"/></ui>)"),
        write(u"list.ui"_s, R"(<ui version="4.0"><widget class="QListWidget" name="callListTable"/></ui>)"),
    };
    const auto tracker = startTracker();
    for (const QString& path : cases) {
        SCOPED_TRACE(path.toStdString());
        auto controller = std::make_shared<QKCallPointsWindowController>();
        ASSERT_TRUE(controller->initWithWindowNibPath(path, tracker));
        // Capturing starts after init, which succeeds even for the missing file. A new capture per
        // round ties each message to its own path.
        CapturedStderr captured;
        EXPECT_EQ(controller->window(), nullptr);
        EXPECT_THAT(captured.text().toStdString(), AllOf(HasSubstr("QKCallPointsWindowController: "), HasSubstr(path.toStdString())));
        tracker->noteCallForNumber(u"0301"_s); // nothing observes without a window
    }
}

TEST_F(BrokenWindowFileTest, TableWithoutColumnKeysStaysEmpty)
{
    QFile original(windowFile());
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // Renaming the property leaves the rest of the form intact, so the table is found but has no
    // keys to fill its columns from.
    const QString path = write(u"nokeys.ui"_s, original.readAll().replace("columnKeys", "otherKeys"));
    const auto tracker = startTracker();
    auto controller = std::make_shared<QKCallPointsWindowController>();
    ASSERT_TRUE(controller->initWithWindowNibPath(path, tracker));

    CapturedStderr captured;
    QTableWidget* table = tableOf(*controller);
    ASSERT_NE(table, nullptr);
    EXPECT_THAT(captured.text().toStdString(), HasSubstr("names no columnKeys"));
    tracker->noteCallForNumber(u"0301"_s);
    // rowsOf cannot be used here, as it dereferences the items that must be absent.
    EXPECT_EQ(table->item(0, 0), nullptr);
    EXPECT_EQ(controller->callList().size(), 1); // the list is kept all the same
}

} // namespace
} // namespace velmor::test
