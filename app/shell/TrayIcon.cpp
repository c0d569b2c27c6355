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

void TrayIcon::attach(QMenu* dockMenu, std::function<bool()> offered, std::function<void()> fill, QMenuBar* menuBar)
{
    m_dockMenu = dockMenu;
    m_offered = std::move(offered);
    m_fill = std::move(fill);
    if (!m_dockMenu)
        return;
    QObject::connect(m_dockMenu, &QMenu::aboutToShow, m_dockMenu, [this] {
        velmor::catchAtBoundary([this] {
            if (m_fill)
                m_fill();
        });
    });
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = std::make_unique<QSystemTrayIcon>(m_icon);
        m_tray->setToolTip(QKFoundation::shortApplicationName());
        m_tray->show();
    } else {
        QKLog::logFunctionName("TrayIcon::attach").logAlways(true).log(
            QStringLiteral("The desktop has no system tray: the Dock menu is in the menu bar."));
        m_dockMenu->setTitle(shellString(u"Dock menu title"));
        if (menuBar)
            menuBar->addMenu(m_dockMenu);
    }
    refresh();
}

void TrayIcon::refresh()
{
    if (!m_dockMenu)
        return;
    bool offered = false;
    velmor::catchAtBoundary([this, &offered] { offered = m_offered && m_offered(); });
    if (m_tray)
        m_tray->setContextMenu(offered ? m_dockMenu : nullptr);
    else
        m_dockMenu->menuAction()->setVisible(offered);
}

void TrayIcon::setIcon(const QIcon& icon)
{
    m_icon = icon;
    QApplication::setWindowIcon(icon);
    if (m_tray)
        m_tray->setIcon(icon);
}
