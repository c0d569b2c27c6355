// The application delegate's Logging window.

#include "shell/AppController.h"
#include "shell/logging/LoggingController.h"

void AppController::openLoggingPanel()
{
    if (!_loggingController) {
        auto controller = std::make_shared<LoggingController>();
        if (!controller->init())
            return;
        controller->setOpenLogFolderAction([this] { openLogFolder(); });
        _loggingController = std::move(controller);
    }
    _loggingController->openLoggingPanel();
}
