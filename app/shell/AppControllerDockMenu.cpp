// AppController: the tray (Dock) menu, from which the user dials a favourite contact,
// handed to the tray icon that offers it.

#include "shell/AppController.h"

#include "shell/TrayIcon.h"

QMenu* AppController::applicationDockMenu()
{
    return m_trayIcon->applicationDockMenu();
}
