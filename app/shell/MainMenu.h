#pragma once

// The main interface file "MainMenu": the menu bar with the application, Edit, Telephone
// (with the Connections sub-menu), Debug, Window and Help menus, the status panel and the
// acknowledgements panel.
//
// Menu items are QActions; an item with a sub-menu is the sub-menu's menuAction(). The
// application menu's items whose titles name the program carry the integer property `tag`
// 1, 2 and 3; the Debug menu's crash tests carry their index as the integer property
// `crashAttemptIndex`. After loading, the two panels are made tool windows of their own.
//
// The CTI simulation window's controller is an object of this file: it is made
// as the file loads, and its window (the interface file "CtiSimulationWindow") is loaded
// when it is first shown. The Debug menu's `inboundSimulationMenuItem` opens it.

#include "ui/interface_file.h"

#include <QList>
#include <QString>

#include <memory>

class QAction;
class QKCtiSimulationWindowController;
class QMenu;
class QMenuBar;
class QTextBrowser;
class QWidget;

class MainMenu {
public:
    // Loads the file; null when it cannot be read or lacks an outlet (`error` says why).
    static std::unique_ptr<MainMenu> load(const QString& path, QString* error = nullptr);
    ~MainMenu();

    QMenuBar* menuBar = nullptr;
    QAction* applicationMenuItem = nullptr;
    QAction* aboutMenuItem = nullptr;
    QAction* hideMenuItem = nullptr;
    // Filled with the dial window's items: Copy and Delete, Show/Hide Call History.
    QMenu* editMenu = nullptr;
    QMenu* windowMenu = nullptr;
    QAction* connectionsMenuItem = nullptr;
    QAction* debugMenuItem = nullptr;
    QAction* inboundSimulationMenuItem = nullptr;
    QAction* showOwnMenuItem = nullptr;
    QAction* helpMenuItem = nullptr;
    QAction* extrasMenuItem = nullptr;
    QAction* quitMenuItem = nullptr;
    QAction* loggingMenuItem = nullptr;
    QAction* statusMenuItem = nullptr;
    QAction* preferencesMenuItem = nullptr;
    QAction* acknowledgementsMenuItem = nullptr;
    QAction* callPointsMenuItem = nullptr;
    QAction* localUsersMenuItem = nullptr;
    QAction* reresolveMenuItem = nullptr;
    QAction* feedbackMenuItem = nullptr;
    QAction* logFolderMenuItem = nullptr;
    QMenu* crashTestsMenu = nullptr;
    QWidget* statusPanel = nullptr;
    QTextBrowser* statusTextView = nullptr;
    QWidget* acknowledgementsPanel = nullptr;
    QTextBrowser* acknowledgementsTextView = nullptr;
    // Owned by this object; lives as long as it.
    QKCtiSimulationWindowController* ctiSimulationWindowController = nullptr;

    // The item of the application menu with that `tag`; null when none has it.
    QAction* applicationMenuItemWithTag(int tag) const;

private:
    MainMenu() = default;
    static QList<velmor::Outlet> outlets();

    std::unique_ptr<QWidget> m_root;
    std::unique_ptr<QWidget> m_statusPanel;
    std::unique_ptr<QWidget> m_acknowledgementsPanel;
    std::unique_ptr<QKCtiSimulationWindowController> m_ctiSimulationWindowController;
};
