// The shell's windows in their main states, rendered offscreen into the window-images
// folder (window_images.h) for a reviewer to look at: ctest -R Screenshots.

#include "shell_fixture.h"
#include "window_images.h"

#include "contacts/Contact.h"
#include "contacts/PhoneNumber.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QTextBrowser>
#include <QWidget>

namespace velmor::test {
namespace {

// Renders the shell's windows and menus into PNG files and checks, on the way, that the state to
// be pictured was really reached. Each test brings the controller into a state, then hands a
// widget to save(), or grabs a window and its menus one by one and lets saveComposed() paint them
// into one picture. Stored lines and settings come before startUp(), so that the launch finds
// them. An ASSERT inside the void helpers leaves only the helper: a picture that cannot be written
// fails the test but does not end it.
class Screenshots : public ShellFixture {
protected:
    static void save(QWidget* window, const char* name)
    {
        const QString folder = windowImageFolder();
        ASSERT_TRUE(QDir().mkpath(folder));
        // The window only grows: the larger of hint and present size is taken for each dimension.
        // A hint of 400x300 on a window of 500x200 gives 500x300.
        window->resize(window->sizeHint().expandedTo(window->size()));
        const QPixmap picture = window->grab();
        // Checked before the path is built, so that an empty grab is reported under the picture's
        // name and not as a file that could not be written.
        ASSERT_FALSE(picture.isNull()) << name;
        const QString path = folder + u'/' + QString::fromUtf8(name) + QStringLiteral(".png");
        ASSERT_TRUE(picture.save(path)) << path.toStdString();
    }

    // A menu as it shows once open, rendered by itself (it is closed again; its items
    // keep their places).
    static QPixmap openMenu(QMenu* menu)
    {
        // popup() returns at once, where exec() would wait for a choice. The events processed next
        // let the menu be shown and laid out before it is grabbed.
        menu->popup(QPoint(0, 0));
        QCoreApplication::processEvents();
        const QPixmap picture = menu->grab();
        menu->hide();
        return picture;
    }

    // `base` with the open menus drawn over it, each at its place; saved as "<name>.png".
    static void saveComposed(const QPixmap& base, const QList<std::pair<QPoint, QPixmap>>& menus, const char* name)
    {
        // The canvas starts as the base's rectangle and grows to hold each menu: a base of 800x600
        // with a menu of 200x300 at (700, 400) gives 900x700. Only the size is used and nothing is
        // shifted when painting, so menu positions must not be negative.
        QRect bounds(QPoint(0, 0), base.size());
        for (const auto& [at, menu] : menus)
            bounds = bounds.united(QRect(at, menu.size()));
        QImage picture(bounds.size(), QImage::Format_ARGB32);
        // A new QImage has undefined pixels; the fill also gives the corners that neither base nor
        // menus cover a plain background.
        picture.fill(Qt::white);
        QPainter painter(&picture);
        painter.drawPixmap(0, 0, base);
        // List order is stacking order, so a submenu has to follow the menu it opens from.
        for (const auto& [at, menu] : menus) {
            painter.drawPixmap(at, menu);
            painter.setPen(Qt::darkGray);
            // A one-pixel pen draws the right and bottom lines one pixel outside the given
            // rectangle. Taking one off width and height keeps the frame on the menu's own edge:
            // 100 pixels at x = 10 are framed from 10 to 109.
            painter.drawRect(QRect(at, menu.size()).adjusted(0, 0, -1, -1));
        }
        // The painter has to let go of the image before it is saved.
        painter.end();
        ASSERT_TRUE(QDir().mkpath(windowImageFolder()));
        const QString path = windowImageFolder() + u'/' + QString::fromUtf8(name) + QStringLiteral(".png");
        ASSERT_TRUE(picture.save(path)) << path.toStdString();
    }

    static QAction* itemTitled(QMenu* menu, const QString& title)
    {
        // The text is compared exactly, mnemonic signs included, and the first match wins. Callers
        // must check for null.
        for (QAction* item : menu->actions())
            if (item->text() == title)
                return item;
        return nullptr;
    }
};

TEST_F(Screenshots, StatusPanelWhileInitialising)
{
    ASSERT_TRUE(initController());
    controller->setMainMenu(loadMainMenu());
    // The launch stages are left out here, so the panel is pictured with the settings still marked
    // as not validated.
    controller->setSettingsAreValidated(false, QString());
    controller->openStatusPanel();
    EXPECT_TRUE(controller->mainMenu()->statusTextView->toPlainText().contains(QStringLiteral("status: not active")));
    save(controller->mainMenu()->statusPanel, "status-panel-initializing");
}

TEST_F(Screenshots, StatusPanelWithConnectedLines)
{
    storeTestLine(QStringLiteral("Office"));
    // One line fails on purpose: a single connected line is enough for the status to read active.
    storeTestLine(QStringLiteral("Home"), QStringLiteral("fail"));
    startUp();
    controller->openStatusPanel();
    EXPECT_TRUE(controller->mainMenu()->statusTextView->toPlainText().contains(QStringLiteral("status: active")));
    save(controller->mainMenu()->statusPanel, "status-panel-active");
}

TEST_F(Screenshots, AcknowledgementsPanelAndMainWindow)
{
    startUp();
    controller->showAcknowledgementsPanel();
    ASSERT_TRUE(controller->mainMenu()->acknowledgementsPanel->isVisible());
    save(controller->mainMenu()->acknowledgementsPanel, "acknowledgements-panel");
    // The stand-in dial window is narrower than the real one: wide enough for every menu,
    // so that none hides behind the menu bar's extension button.
    auto* mainWindow = qobject_cast<QMainWindow*>(dialWindow->window());
    ASSERT_TRUE(mainWindow);
    // The zero height leaves the window's height alone; only the width can grow, up to what the
    // menu bar asks for.
    mainWindow->resize(mainWindow->size().expandedTo(QSize(mainWindow->menuBar()->sizeHint().width(), 0)));
    save(mainWindow, "main-window");
}

TEST_F(Screenshots, MainWindowWithTheConnectionsMenuOpen)
{
    storeTestLine(QStringLiteral("Office"));
    storeTestLine(QStringLiteral("Lab"), QStringLiteral("pending"));
    storeTestLine(QStringLiteral("Home"), QStringLiteral("fail"));
    storeTestLine(QStringLiteral("Old line"), QStringLiteral("succeed"), false);
    startUp();
    auto* mainWindow = qobject_cast<QMainWindow*>(dialWindow->window());
    ASSERT_TRUE(mainWindow);
    QMenuBar* bar = mainWindow->menuBar();
    mainWindow->resize(mainWindow->size().expandedTo(QSize(bar->sizeHint().width(), 0)));
    mainWindow->show();
    QCoreApplication::processEvents();
    // Grabbed after the window is shown and its events have run, so that the menu bar is laid out,
    // and before a menu is opened, so that the base shows the bar at rest.
    const QPixmap window = mainWindow->grab();

    QAction* connections = controller->mainMenu()->connectionsMenu->menuAction();
    auto* telephone = bar->findChild<QMenu*>(QStringLiteral("telephoneMenu"));
    ASSERT_TRUE(telephone);
    const QPixmap telephoneMenu = openMenu(telephone);
    const QPixmap connectionsMenu = openMenu(connections->menu());
    // The item's rectangle is in the menu bar's coordinates. The picture starts at the window's
    // corner, hence the mapping; the menu hangs from the item's bottom left.
    const QPoint telephoneAt = bar->mapTo(mainWindow, bar->actionGeometry(telephone->menuAction()).bottomLeft());
    // The submenu starts at the right edge of its item. That point is relative to the telephone
    // menu, so the menu's own place is added: (40, 22) plus (179, 60) gives (219, 82).
    const QPoint connectionsAt = telephoneAt + telephone->actionGeometry(connections).topRight();
    saveComposed(window, {{telephoneAt, telephoneMenu}, {connectionsAt, connectionsMenu}}, "main-window-connections-menu");
}

TEST_F(Screenshots, TrayMenuWithFavourites)
{
    defaults().setObject(QStringLiteral("DisplayFavoriteCategoryInDock"), Value(QStringLiteral("YES")));
    // The name also serves as uid, so the persons need different names. The pairs give the type
    // first, while phoneNumberWithNumber() takes the number first.
    const auto person = [](const QString& name, const QString& organisation, const QList<std::pair<QString, QString>>& numbers) {
        QList<std::shared_ptr<PhoneNumber>> lines;
        for (const auto& [type, number] : numbers)
            lines.append(PhoneNumber::phoneNumberWithNumber(number, type));
        return Contact::contactWithNameOrganisationNumbersUserInputUidSourceTypeDataSource(name, organisation, lines, std::nullopt, name,
                                                                                           ContactSourceAddressBook, nullptr);
    };
    contactSearch->groups.insert(
        QStringLiteral("velmor"),
        {person(QStringLiteral("Alice Berger"), QStringLiteral("Berger & Co"),
                {{kNumberTypeWork, QStringLiteral("+49 30 1234 100")},
                 {kNumberTypeMobile, QStringLiteral("+49 170 555 0101")},
                 {kNumberTypeWorkFax, QStringLiteral("+49 30 1234 199")}}),
         person(QStringLiteral("bruno Costa"), QString(), {{kNumberTypeHome, QStringLiteral("+351 21 000 1111")}}),
         person(QStringLiteral("Carla Dietz"), QString(), {{kNumberTypeWork, QStringLiteral("+41 44 555 22 33")}})});
    startUp(); // no line: the icon stays grey
    QMenu* tray = controller->applicationDockMenu();
    ASSERT_TRUE(tray);
    const QPixmap trayMenu = openMenu(tray);
    // Qt reads a single "&" in a menu text as a mnemonic, so the one in "Berger & Co" is doubled
    // in the item's title and must be doubled in the search.
    QAction* alice = itemTitled(tray, QStringLiteral("Alice Berger (Berger && Co)"));
    ASSERT_TRUE(alice && alice->menu());
    const QPixmap numbers = openMenu(alice->menu());
    // The tray menu itself is the base here, so the item's rectangle is already in picture
    // coordinates and needs no mapping.
    saveComposed(trayMenu, {{tray->actionGeometry(alice).topRight(), numbers}}, "tray-menu");
}

} // namespace
} // namespace velmor::test
