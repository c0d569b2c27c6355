#pragma once

// The application's icon on the desktop: the window icon, and the tray icon with the Dock
// menu where the desktop has a tray. Where it has none, the Dock menu goes into the menu
// bar instead. Main thread only.

#include <QIcon>

#include <memory>

class QMenu;
class QMenuBar;
class QSystemTrayIcon;

class TrayIcon {
public:
    TrayIcon();
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Shows `dockMenu` from the tray icon, or as a menu of `menuBar` without a tray.
    void attach(QMenu* dockMenu, QMenuBar* menuBar);
    void setIcon(const QIcon& icon);
    bool usesTray() const { return m_tray != nullptr; }

private:
    std::unique_ptr<QSystemTrayIcon> m_tray;
    QIcon m_icon;
};
