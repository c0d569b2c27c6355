#include "shell/MainMenu.h"

#include "connections/ui/QKCtiSimulationWindowController.h"

#include "ui/window_frame.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTextBrowser>
#include <QWidget>

namespace {

QAction* menuItem(QWidget* root, const QString& menuName)
{
    QMenu* menu = velmor::InterfaceFile::find<QMenu>(root, menuName);
    return menu ? menu->menuAction() : nullptr;
}

// A panel of the file as a window of its own: a tool window that stays out of the way.
// Its place in the file is where its frame goes, title bar included.
std::unique_ptr<QWidget> detachAsPanel(QWidget* panel)
{
    const QRect frame = panel->geometry();
    panel->setParent(nullptr, Qt::Tool);
    velmor::setWindowFrameRect(*panel, frame);
    panel->hide();
    return std::unique_ptr<QWidget>(panel);
}

} // namespace

MainMenu::~MainMenu() = default;

QList<velmor::Outlet> MainMenu::outlets()
{
    using velmor::outlet;
    return {
        outlet<QMenuBar>(QStringLiteral("mainMenuBar")),
        outlet<QMenu>(QStringLiteral("applicationMenu")),
        outlet<QMenu>(QStringLiteral("connectionsMenu")),
        outlet<QAction>(QStringLiteral("aboutMenuItem")),
        outlet<QAction>(QStringLiteral("hideMenuItem")),
        outlet<QMenu>(QStringLiteral("editMenu")),
        outlet<QMenu>(QStringLiteral("windowMenu")),
        outlet<QMenu>(QStringLiteral("debugMenu")),
        outlet<QAction>(QStringLiteral("inboundSimulationMenuItem")),
        outlet<QAction>(QStringLiteral("showOwnMenuItem")),
        outlet<QAction>(QStringLiteral("helpMenuItem")),
        outlet<QAction>(QStringLiteral("extrasMenuItem")),
        outlet<QAction>(QStringLiteral("quitMenuItem")),
        outlet<QAction>(QStringLiteral("loggingMenuItem")),
        outlet<QAction>(QStringLiteral("statusMenuItem")),
        outlet<QAction>(QStringLiteral("preferencesMenuItem")),
        outlet<QAction>(QStringLiteral("acknowledgementsMenuItem")),
        outlet<QAction>(QStringLiteral("callPointsMenuItem")),
        outlet<QAction>(QStringLiteral("localUsersMenuItem")),
        outlet<QAction>(QStringLiteral("reresolveMenuItem")),
        outlet<QAction>(QStringLiteral("feedbackMenuItem")),
        outlet<QAction>(QStringLiteral("logFolderMenuItem")),
        outlet<QMenu>(QStringLiteral("crashTestsMenu")),
        outlet<QWidget>(QStringLiteral("statusPanel")),
        outlet<QTextBrowser>(QStringLiteral("statusTextView")),
        outlet<QWidget>(QStringLiteral("acknowledgementsPanel")),
        outlet<QTextBrowser>(QStringLiteral("acknowledgementsTextView")),
    };
}

std::unique_ptr<MainMenu> MainMenu::load(const QString& path, QString* error)
{
    using velmor::InterfaceFile;
    std::unique_ptr<QWidget> root = InterfaceFile::load(path, outlets(), error);
    if (!root)
        return nullptr;
    std::unique_ptr<MainMenu> menu(new MainMenu);
    QWidget* tree = root.get();
    menu->menuBar = InterfaceFile::find<QMenuBar>(tree, QStringLiteral("mainMenuBar"));
    menu->applicationMenuItem = menuItem(tree, QStringLiteral("applicationMenu"));
    menu->connectionsMenuItem = menuItem(tree, QStringLiteral("connectionsMenu"));
    menu->aboutMenuItem = tree->findChild<QAction*>(QStringLiteral("aboutMenuItem"));
    menu->hideMenuItem = tree->findChild<QAction*>(QStringLiteral("hideMenuItem"));
    menu->editMenu = InterfaceFile::find<QMenu>(tree, QStringLiteral("editMenu"));
    menu->windowMenu = InterfaceFile::find<QMenu>(tree, QStringLiteral("windowMenu"));
    menu->debugMenuItem = menuItem(tree, QStringLiteral("debugMenu"));
    menu->inboundSimulationMenuItem = tree->findChild<QAction*>(QStringLiteral("inboundSimulationMenuItem"));
    menu->showOwnMenuItem = tree->findChild<QAction*>(QStringLiteral("showOwnMenuItem"));
    menu->helpMenuItem = tree->findChild<QAction*>(QStringLiteral("helpMenuItem"));
    menu->extrasMenuItem = tree->findChild<QAction*>(QStringLiteral("extrasMenuItem"));
    menu->quitMenuItem = tree->findChild<QAction*>(QStringLiteral("quitMenuItem"));
    menu->loggingMenuItem = tree->findChild<QAction*>(QStringLiteral("loggingMenuItem"));
    menu->statusMenuItem = tree->findChild<QAction*>(QStringLiteral("statusMenuItem"));
    menu->preferencesMenuItem = tree->findChild<QAction*>(QStringLiteral("preferencesMenuItem"));
    menu->acknowledgementsMenuItem = tree->findChild<QAction*>(QStringLiteral("acknowledgementsMenuItem"));
    menu->callPointsMenuItem = tree->findChild<QAction*>(QStringLiteral("callPointsMenuItem"));
    menu->localUsersMenuItem = tree->findChild<QAction*>(QStringLiteral("localUsersMenuItem"));
    menu->reresolveMenuItem = tree->findChild<QAction*>(QStringLiteral("reresolveMenuItem"));
    menu->feedbackMenuItem = tree->findChild<QAction*>(QStringLiteral("feedbackMenuItem"));
    menu->logFolderMenuItem = tree->findChild<QAction*>(QStringLiteral("logFolderMenuItem"));
    menu->crashTestsMenu = InterfaceFile::find<QMenu>(tree, QStringLiteral("crashTestsMenu"));
    menu->statusPanel = InterfaceFile::find<QWidget>(tree, QStringLiteral("statusPanel"));
    menu->statusTextView = InterfaceFile::find<QTextBrowser>(tree, QStringLiteral("statusTextView"));
    menu->acknowledgementsPanel = InterfaceFile::find<QWidget>(tree, QStringLiteral("acknowledgementsPanel"));
    menu->acknowledgementsTextView = InterfaceFile::find<QTextBrowser>(tree, QStringLiteral("acknowledgementsTextView"));
    // The menu bar goes to the main window later; until then the root keeps it.
    menu->m_statusPanel = detachAsPanel(menu->statusPanel);
    menu->m_acknowledgementsPanel = detachAsPanel(menu->acknowledgementsPanel);
    menu->m_root = std::move(root);
    // An object of the file: made as it loads; its window waits until it is first shown.
    menu->m_ctiSimulationWindowController = std::make_unique<QKCtiSimulationWindowController>();
    menu->m_ctiSimulationWindowController->init();
    menu->ctiSimulationWindowController = menu->m_ctiSimulationWindowController.get();
    return menu;
}

QAction* MainMenu::applicationMenuItemWithTag(int tag) const
{
    QMenu* menu = applicationMenuItem ? applicationMenuItem->menu() : nullptr;
    if (!menu)
        return nullptr;
    for (QAction* item : menu->actions())
        if (item->property("tag").isValid() && item->property("tag").toInt() == tag)
            return item;
    return nullptr;
}
