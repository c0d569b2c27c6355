// The application delegate's Logging window.

#include "shell/AppController.h"
#include "shell/logging/LoggingController.h"

void AppController::openLoggingPanel()
{
    if (!m_loggingController) {
        auto controller = std::make_shared<LoggingController>();
        if (!controller->init())
            return;
        controller->setOpenLogFolderAction([this] { openLogFolder(); });
        m_loggingController = std::move(controller);
    }
    m_loggingController->openLoggingPanel();
}
