#include "shell/MainMenu.h"

#include "connections/ui/QKCtiSimulationWindowController.h"

#include "ui/interface_file.h"
#include "ui/window_frame.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTextBrowser>
#include <QWidget>

namespace {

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

std::unique_ptr<MainMenu> MainMenu::load(const QString& path, QString* error)
{
    std::unique_ptr<MainMenu> menu(new MainMenu);
    std::unique_ptr<QWidget> root = velmor::InterfaceFile::load(path, menu->declaredOutlets(), error);
    if (!root)
        return nullptr;
    menu->setOutlets(root.get());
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
    if (!applicationMenu)
        return nullptr;
    for (QAction* item : applicationMenu->actions())
        if (item->property("tag").isValid() && item->property("tag").toInt() == tag)
            return item;
    return nullptr;
}
