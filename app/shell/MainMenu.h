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

#include "ui/outlets.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QString>
#include <QTextBrowser>
#include <QWidget>

#include <memory>

class QKCtiSimulationWindowController;

class MainMenu : public velmor::OutletOwner {
public:
    // Loads the file; null when it cannot be read or lacks an outlet (`error` says why).
    static std::unique_ptr<MainMenu> load(const QString& path, QString* error = nullptr);
    ~MainMenu();

    velmor::WindowOutlet<QMenuBar> menuBar{this, QStringLiteral("mainMenuBar")};
    velmor::WindowOutlet<QMenu> applicationMenu{this, QStringLiteral("applicationMenu")};
    velmor::WindowOutlet<QMenu> connectionsMenu{this, QStringLiteral("connectionsMenu")};
    velmor::WindowOutlet<QAction> aboutMenuItem{this, QStringLiteral("aboutMenuItem")};
    velmor::WindowOutlet<QAction> hideMenuItem{this, QStringLiteral("hideMenuItem")};
    // Filled with the dial window's items: Copy and Delete, Show/Hide Call History.
    velmor::WindowOutlet<QMenu> editMenu{this, QStringLiteral("editMenu")};
    velmor::WindowOutlet<QMenu> windowMenu{this, QStringLiteral("windowMenu")};
    velmor::WindowOutlet<QMenu> debugMenu{this, QStringLiteral("debugMenu")};
    velmor::WindowOutlet<QAction> inboundSimulationMenuItem{this, QStringLiteral("inboundSimulationMenuItem")};
    velmor::WindowOutlet<QAction> showOwnMenuItem{this, QStringLiteral("showOwnMenuItem")};
    velmor::WindowOutlet<QAction> helpMenuItem{this, QStringLiteral("helpMenuItem")};
    velmor::WindowOutlet<QAction> extrasMenuItem{this, QStringLiteral("extrasMenuItem")};
    velmor::WindowOutlet<QAction> quitMenuItem{this, QStringLiteral("quitMenuItem")};
    velmor::WindowOutlet<QAction> loggingMenuItem{this, QStringLiteral("loggingMenuItem")};
    velmor::WindowOutlet<QAction> statusMenuItem{this, QStringLiteral("statusMenuItem")};
    velmor::WindowOutlet<QAction> preferencesMenuItem{this, QStringLiteral("preferencesMenuItem")};
    velmor::WindowOutlet<QAction> acknowledgementsMenuItem{this, QStringLiteral("acknowledgementsMenuItem")};
    velmor::WindowOutlet<QAction> callPointsMenuItem{this, QStringLiteral("callPointsMenuItem")};
    velmor::WindowOutlet<QAction> localUsersMenuItem{this, QStringLiteral("localUsersMenuItem")};
    velmor::WindowOutlet<QAction> reresolveMenuItem{this, QStringLiteral("reresolveMenuItem")};
    velmor::WindowOutlet<QAction> feedbackMenuItem{this, QStringLiteral("feedbackMenuItem")};
    velmor::WindowOutlet<QAction> logFolderMenuItem{this, QStringLiteral("logFolderMenuItem")};
    velmor::WindowOutlet<QMenu> crashTestsMenu{this, QStringLiteral("crashTestsMenu")};
    velmor::WindowOutlet<QWidget> statusPanel{this, QStringLiteral("statusPanel")};
    velmor::WindowOutlet<QTextBrowser> statusTextView{this, QStringLiteral("statusTextView")};
    velmor::WindowOutlet<QWidget> acknowledgementsPanel{this, QStringLiteral("acknowledgementsPanel")};
    velmor::WindowOutlet<QTextBrowser> acknowledgementsTextView{this, QStringLiteral("acknowledgementsTextView")};
    // Owned by this object; lives as long as it.
    QKCtiSimulationWindowController* ctiSimulationWindowController = nullptr;

    // The item of the application menu with that `tag`; null when none has it.
    QAction* applicationMenuItemWithTag(int tag) const;

private:
    MainMenu() = default;

    std::unique_ptr<QWidget> m_root;
    std::unique_ptr<QWidget> m_statusPanel;
    std::unique_ptr<QWidget> m_acknowledgementsPanel;
    std::unique_ptr<QKCtiSimulationWindowController> m_ctiSimulationWindowController;
};
