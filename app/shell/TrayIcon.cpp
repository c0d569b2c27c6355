#include "shell/TrayIcon.h"

#include "shell/shell_strings.h"

#include "foundation/QKLog.h"
#include "foundation/process_info.h"

#include "core/exception.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>

TrayIcon::TrayIcon() = default;
TrayIcon::~TrayIcon() = default;

void TrayIcon::attach(QMenu* dockMenu, QList<QAction*> standingItems, Hooks hooks, QMenuBar* menuBar)
{
    m_dockMenu = dockMenu;
    m_standingItems = std::move(standingItems);
    m_hooks = std::move(hooks);
    if (!m_dockMenu)
        return;
    QObject::connect(m_dockMenu, &QMenu::aboutToShow, m_dockMenu, [this] {
        velmor::catchAtBoundary([this] {
            if (m_hooks.fill)
                m_hooks.fill();
        });
    });
    m_trayMenu = std::make_unique<QMenu>();
    QObject::connect(m_trayMenu.get(), &QMenu::aboutToShow, m_trayMenu.get(),
                     [this] { velmor::catchAtBoundary([this] { fillTrayMenu(); }); });
    m_tray = std::make_unique<QSystemTrayIcon>(m_icon);
    m_tray->setToolTip(QKFoundation::shortApplicationName());
    m_tray->setContextMenu(m_trayMenu.get());
    QObject::connect(m_tray.get(), &QSystemTrayIcon::activated, m_tray.get(), [this](QSystemTrayIcon::ActivationReason reason) {
        // The context menu opens on its own; a click, a double click or the
        // middle button bring the program back.
        if (reason == QSystemTrayIcon::Context || !m_hooks.activated)
            return;
        velmor::catchAtBoundary([this] { m_hooks.activated(); });
    });
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray->show();
        m_trayShown = true;
    } else {
        QKLog::logFunctionName("TrayIcon::attach")
            .logAlways(true)
            .log(QStringLiteral("The desktop has no system tray: the Dock menu is in the menu bar."));
        m_dockMenu->setTitle(shellString(u"Dock menu title"));
        if (menuBar)
            menuBar->addMenu(m_dockMenu);
    }
    fillTrayMenu();
    refresh();
}

void TrayIcon::fillTrayMenu()
{
    m_trayMenu->clear();
    bool offered = false;
    velmor::catchAtBoundary([this, &offered] { offered = m_hooks.offered && m_hooks.offered(); });
    if (offered && m_trayShown) {
        if (m_hooks.fill)
            m_hooks.fill();
        const QList<QAction*> favourites = m_dockMenu->actions();
        if (!favourites.isEmpty()) {
            m_trayMenu->addActions(favourites);
            m_trayMenu->addSeparator();
        }
    }
    for (QAction* item : m_standingItems)
        if (item)
            m_trayMenu->addAction(item);
}

void TrayIcon::refresh()
{
    if (!m_dockMenu || m_trayShown)
        return;
    bool offered = false;
    velmor::catchAtBoundary([this, &offered] { offered = m_hooks.offered && m_hooks.offered(); });
    m_dockMenu->menuAction()->setVisible(offered);
}

void TrayIcon::setIcon(const QIcon& icon)
{
    m_icon = icon;
    QApplication::setWindowIcon(icon);
    if (m_tray)
        m_tray->setIcon(icon);
}

bool TrayIcon::usesTray() const
{
    return m_trayShown;
}
