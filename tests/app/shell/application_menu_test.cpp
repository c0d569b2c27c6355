// The application menu's About and Hide items, and the dial window's items in the Edit and
// Window menus.

#include "shell_fixture.h"

#include "foundation/process_info.h"

#include "core/bundle.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>

namespace velmor::test {
namespace {

// These tests trigger the application menu's actions and check the widgets that result, after
// startUp() has provided the controller, its menus and the dial window. The About panel is
// searched for among the process's top-level widgets, while the dial window and status panel are
// reached through the fixture and the menu. The Edit and Window menus are compared with the dial
// window's own lists of actions.
class ApplicationMenuTest : public ShellFixture {
protected:
    static QMessageBox* aboutPanel()
    {
        // Only a visible panel counts, so one that was closed earlier is passed over. The result
        // is null if none is open or if the widget found is not a QMessageBox.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == QStringLiteral("aboutPanel") && window->isVisible())
                return qobject_cast<QMessageBox*>(window);
        return nullptr;
    }
};

TEST_F(ApplicationMenuTest, AboutShowsTheProgramsNameAndVersion)
{
    startUp();
    ASSERT_TRUE(controller->mainMenu()->aboutMenuItem);
    // The test continues while the panel is open, so About must show it without waiting for an
    // answer; a blocking exec() would hold the test here.
    controller->mainMenu()->aboutMenuItem->trigger();

    QMessageBox* panel = aboutPanel();
    ASSERT_TRUE(panel) << "About shows nothing";
    const QString name = QKFoundation::shortApplicationName();
    EXPECT_TRUE(panel->text().startsWith(name)) << panel->text().toStdString();
    // A bundle without a version gives an empty string, and the version check is then skipped.
    const QString version =
        Bundle::mainBundle()->objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).stringValue().value_or(QString());
    if (!version.isEmpty()) {
        EXPECT_TRUE(panel->text().contains(version)) << panel->text().toStdString();
    }
    // As plain text, a character such as "<" in the name or version is shown as it is and not read
    // as markup.
    EXPECT_EQ(panel->textFormat(), Qt::PlainText);
    panel->close();
}

TEST_F(ApplicationMenuTest, HideTakesEveryWindowOfTheProgramOffTheScreen)
{
    startUp();
    dialWindow->showDialWindow();
    controller->openStatusPanel();
    ASSERT_TRUE(dialWindow->window()->isVisible());
    ASSERT_TRUE(controller->mainMenu()->hideMenuItem);
    EXPECT_EQ(controller->mainMenu()->hideMenuItem->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));

    controller->mainMenu()->hideMenuItem->trigger();

    EXPECT_FALSE(dialWindow->window()->isVisible());
    EXPECT_FALSE(controller->mainMenu()->statusPanel->isVisible());
}

TEST_F(ApplicationMenuTest, TheEditAndWindowMenusCarryTheDialWindowsItemsCheckedAsTheyOpen)
{
    startUp();
    const MainMenu& menu = *controller->mainMenu();
    ASSERT_TRUE(menu.editMenu && menu.windowMenu);
    // The lists hold pointers, so this demands the very same actions in the same order, not copies
    // with equal titles.
    EXPECT_EQ(menu.editMenu->actions(), dialWindow->editMenuItems());
    EXPECT_EQ(menu.windowMenu->actions(), dialWindow->windowMenuItems());
    EXPECT_EQ(menu.editMenu->title(), QStringLiteral("Edit"));
    EXPECT_EQ(menu.windowMenu->title(), QStringLiteral("Window"));

    const int before = dialWindow->validations();
    // The signals are emitted by hand, without opening a menu. Each has to cause one validation,
    // hence two more than before.
    Q_EMIT menu.editMenu->aboutToShow();
    Q_EMIT menu.windowMenu->aboutToShow();
    EXPECT_EQ(dialWindow->validations(), before + 2);
}

} // namespace
} // namespace velmor::test
