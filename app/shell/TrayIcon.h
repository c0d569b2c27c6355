#pragma once

// The application's icon on the desktop: the window icon, and the tray icon where the
// desktop has a tray. The tray icon is the way back to a program whose windows are all
// closed: a click on it reopens the main window, and its menu always holds the standing
// items (the dial window, the preferences, Local Users, Quit), after the Dock menu's
// favourites while those are offered. Where the desktop has no tray, the Dock menu is the
// "Favourites" menu of the menu bar instead, so that nothing in it becomes unreachable.
// Main thread only.

#include <QIcon>
#include <QList>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QMenuBar;
class QSystemTrayIcon;

class TrayIcon {
public:
    struct Hooks {
        std::function<bool()> offered;   // whether the Dock menu is offered now
        std::function<void()> fill;      // fills the Dock menu anew, each time before it shows
        std::function<void()> activated; // a click on the tray icon
    };

    TrayIcon();
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Offers `dockMenu` from the tray icon, or as a menu of `menuBar` without a tray, while
    // `offered` answers true; the tray's menu ends with `standingItems` in any case. The
    // caller keeps the menus, the bar and the items alive as long as this object.
    void attach(QMenu* dockMenu, QList<QAction*> standingItems, Hooks hooks, QMenuBar* menuBar);
    // Asks `offered` again whether the menu is offered (after the settings changed).
    void refresh();
    void setIcon(const QIcon& icon);
    bool usesTray() const;
    // The tray's icon and menu; they exist also where the desktop shows no tray (they are
    // then never shown).
    QSystemTrayIcon* systemTrayIcon() const { return m_tray.get(); }
    QMenu* trayMenu() const { return m_trayMenu.get(); }

private:
    void fillTrayMenu();

    std::unique_ptr<QMenu> m_trayMenu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    bool m_trayShown = false;
    QIcon m_icon;
    QMenu* m_dockMenu = nullptr;
    QList<QAction*> m_standingItems;
    Hooks m_hooks;
};
