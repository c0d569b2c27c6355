#pragma once

// The application's icon on the desktop: the window icon, and the tray icon with the Dock
// menu where the desktop has a tray. Where it has none, the Dock menu is the "Favourites"
// menu of the menu bar instead, so that nothing in it becomes unreachable. Main thread only.

#include <QIcon>

#include <functional>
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

    // Offers `dockMenu` from the tray icon, or as a menu of `menuBar` without a tray,
    // while `offered` answers true. `fill` fills the menu anew, each time before it shows.
    // The caller keeps the menu and the bar alive as long as this object.
    void attach(QMenu* dockMenu, std::function<bool()> offered, std::function<void()> fill, QMenuBar* menuBar);
    // Asks `offered` again whether the menu is offered (after the settings changed).
    void refresh();
    void setIcon(const QIcon& icon);
    bool usesTray() const { return m_tray != nullptr; }

private:
    std::unique_ptr<QSystemTrayIcon> m_tray;
    QIcon m_icon;
    QMenu* m_dockMenu = nullptr;
    std::function<bool()> m_offered;
    std::function<void()> m_fill;
};
