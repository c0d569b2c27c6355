#pragma once

// The application's icon on the desktop: the window icon, and the tray icon where the
// desktop has a tray. The tray icon is the way back to a program whose windows are all
// closed: a click on it reopens the main window, and its menu always holds the standing
// items (the dial window, the preferences, Local Users, Quit), after the Dock menu's
// favourites while those are offered (DisplayFavoriteCategoryInDock). Where the desktop
// has no tray, the Dock menu is the "Favourites" menu of the menu bar instead, so that
// nothing in it becomes unreachable.
//
// The Dock menu is its own, filled anew each time before it shows: the status item while
// the icon is grey, then the members of the contacts group FavoritesCategory, each with
// its numbers; choosing a number dials it in the dial window.
//
// It reaches the contact search, the dial window and the application object of the
// delegate, which outlive it, and logs its lines in the delegate's name. Main thread only.

#include <QIcon>
#include <QList>

#include <functional>
#include <memory>

class Contact;
class QAction;
class QMenu;
class QMenuBar;
class QSystemTrayIcon;
struct ShellPlatform;
struct ShellServices;

namespace velmor {
class Object;
}

class TrayIcon {
public:
    struct Hooks {
        std::function<bool()> statusIsNormal;  // false adds the status item to the Dock menu
        std::function<void()> openStatusPanel; // the status item
        std::function<void()> activated;       // a click on the tray icon
    };

    TrayIcon(const velmor::Object* logAs, const ShellServices& services, const ShellPlatform& platform);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Offers the Dock menu from the tray icon, or as a menu of `menuBar` without a tray;
    // the tray's menu ends with `standingItems` in any case. The caller keeps the bar and
    // the items alive as long as this object.
    void attach(QList<QAction*> standingItems, Hooks hooks, QMenuBar* menuBar);
    // Asks the settings again whether the menu is offered (after they changed).
    void refresh();
    void setIcon(const QIcon& icon);
    bool usesTray() const;
    // The tray's icon and menu; they exist also where the desktop shows no tray (they are
    // then never shown).
    QSystemTrayIcon* systemTrayIcon() const { return m_tray.get(); }
    QMenu* trayMenu() const { return m_trayMenu.get(); }

    // The Dock menu, filled anew; null when DisplayFavoriteCategoryInDock is off.
    QMenu* applicationDockMenu();

private:
    // A favourite's item: titled with the contact's display text, with one sub-item per
    // number ("<type>: <number>", fax numbers left out, the same text once) that runs
    // dockMenuItemSelected(). Null when the contact has no display text or no such number.
    // The caller owns the item.
    QAction* constructDockMenuItemWithContact(const std::shared_ptr<Contact>& contact);
    // Dials the number of the chosen favourite's sub-item.
    void dockMenuItemSelected(QAction* sender);
    void fillTrayMenu();
    static bool offered();

    const velmor::Object* m_logAs;
    const ShellServices& m_services;
    const ShellPlatform& m_platform;
    std::unique_ptr<QMenu> m_dockMenu;
    std::unique_ptr<QMenu> m_trayMenu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    bool m_trayShown = false;
    QIcon m_icon;
    QList<QAction*> m_standingItems;
    Hooks m_hooks;
};
