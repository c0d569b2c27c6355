#include "shell/TrayIcon.h"

#include "shell/shell_strings.h"

#include "foundation/QKLog.h"
#include "foundation/process_info.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>

TrayIcon::TrayIcon() = default;
TrayIcon::~TrayIcon() = default;

void TrayIcon::attach(QMenu* dockMenu, QMenuBar* menuBar)
{
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = std::make_unique<QSystemTrayIcon>(m_icon);
        m_tray->setToolTip(QKFoundation::shortApplicationName());
        m_tray->setContextMenu(dockMenu);
        m_tray->show();
        return;
    }
    QKLog::logFunctionName("TrayIcon::attach").logAlways(true).log(
        QStringLiteral("The desktop has no system tray: the Dock menu is in the menu bar."));
    if (menuBar && dockMenu) {
        dockMenu->setTitle(shellString(u"Dock menu title"));
        menuBar->addMenu(dockMenu);
    }
}

void TrayIcon::setIcon(const QIcon& icon)
{
    m_icon = icon;
    QApplication::setWindowIcon(icon);
    if (m_tray)
        m_tray->setIcon(icon);
}
