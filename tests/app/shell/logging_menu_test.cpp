// The application menu's Logging item: one Logging window for the run, brought to the
// front by every use of the item.

#include "shell_fixture.h"

#include "shell/logging/LoggingController.h"

#include <QAction>
#include <QWidget>

namespace velmor::test {
namespace {

class LoggingMenuTest : public ShellFixture {};

TEST_F(LoggingMenuTest, TheItemOpensOneLoggingWindowForTheRun)
{
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(VELMOR_PROGRAM_BUNDLE "/Resources/Logging.ui"), resourcesFolder() + QStringLiteral("/Logging.ui")));
    Bundle::setMainBundle(Bundle::bundleWithPath(applicationsFolder() + QStringLiteral("/Velmor")));
    startUp();
    QAction* item = controller->mainMenu()->loggingMenuItem;
    ASSERT_TRUE(item);
    EXPECT_EQ(controller->loggingController(), nullptr); // made on first use

    item->trigger();
    LoggingController* logging = controller->loggingController();
    ASSERT_TRUE(logging);
    ASSERT_TRUE(logging->window());
    EXPECT_TRUE(logging->window()->isVisible());

    logging->window()->close();
    EXPECT_FALSE(logging->window()->isVisible());
    item->trigger();
    EXPECT_EQ(controller->loggingController(), logging);
    EXPECT_TRUE(logging->window()->isVisible());
    logging->window()->hide();
}

} // namespace
} // namespace velmor::test
