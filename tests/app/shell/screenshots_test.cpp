// The shell's windows in their main states, rendered offscreen into the window-images
// folder (window_images.h) for a reviewer to look at: ctest -R Screenshots.

#include "shell_fixture.h"
#include "window_images.h"

#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QTextBrowser>
#include <QWidget>

namespace velmor::test {
namespace {

class Screenshots : public ShellFixture {
protected:
    static void save(QWidget* window, const char* name)
    {
        const QString folder = windowImageFolder();
        ASSERT_TRUE(QDir().mkpath(folder));
        window->resize(window->sizeHint().expandedTo(window->size()));
        const QPixmap picture = window->grab();
        ASSERT_FALSE(picture.isNull()) << name;
        const QString path = folder + u'/' + QString::fromUtf8(name) + QStringLiteral(".png");
        ASSERT_TRUE(picture.save(path)) << path.toStdString();
    }
};

TEST_F(Screenshots, StatusPanelWhileInitialising)
{
    ASSERT_TRUE(initController());
    controller->setMainMenu(loadMainMenu());
    controller->setSettingsAreValidated(false, QString());
    controller->openStatusPanel();
    EXPECT_TRUE(controller->mainMenu()->statusTextView->toPlainText().contains(QStringLiteral("status: not active")));
    save(controller->mainMenu()->statusPanel, "status-panel-initializing");
}

TEST_F(Screenshots, StatusPanelWithConnectedLines)
{
    storeTestLine(QStringLiteral("Office"));
    storeTestLine(QStringLiteral("Home"), QStringLiteral("fail"));
    startUp();
    controller->openStatusPanel();
    EXPECT_TRUE(controller->mainMenu()->statusTextView->toPlainText().contains(QStringLiteral("status: active")));
    save(controller->mainMenu()->statusPanel, "status-panel-active");
}

TEST_F(Screenshots, AcknowledgementsPanelAndMainWindow)
{
    startUp();
    controller->mainMenu()->acknowledgementsPanel->show();
    save(controller->mainMenu()->acknowledgementsPanel, "acknowledgements-panel");
    // The stand-in dial window is narrower than the real one: wide enough for every menu,
    // so that none hides behind the menu bar's extension button.
    auto* mainWindow = qobject_cast<QMainWindow*>(dialWindow->window());
    ASSERT_TRUE(mainWindow);
    mainWindow->resize(mainWindow->size().expandedTo(QSize(mainWindow->menuBar()->sizeHint().width(), 0)));
    save(mainWindow, "main-window");
}

} // namespace
} // namespace velmor::test
