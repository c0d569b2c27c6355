// AppController: the tray (Dock) menu, from which the user dials a favourite contact,
// handed to the tray icon that offers it.

#include "shell/AppController.h"

#include "shell/TrayIcon.h"

QMenu* AppController::applicationDockMenu()
{
    return m_trayIcon->applicationDockMenu();
}

QAction* AppController::constructDockMenuItemWithContact(const std::shared_ptr<Contact>& contact,
                                                         void (AppController::*action)(QAction* sender))
{
    return m_trayIcon->constructDockMenuItemWithContact(contact, [this, action](QAction* sender) { (this->*action)(sender); });
}

void AppController::dockMenuItemSelected(QAction* sender)
{
    m_trayIcon->dockMenuItemSelected(sender);
}
