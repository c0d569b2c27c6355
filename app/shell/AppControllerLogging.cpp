// The application delegate's Logging window and log folder.

#include "shell/AppController.h"
#include "shell/logging/LoggingController.h"

#include "foundation/QKLog.h"
#include "foundation/QKLogFile.h"

#include <QDesktopServices>
#include <QUrl>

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

void AppController::openLogFolder()
{
    const QUrl folder = QUrl::fromLocalFile(QKLogFile::standardLogFolder());
    if (!QDesktopServices::openUrl(folder))
        QKLog::logSelf(this, "openLogFolder").logAlways(true).logWithFormat(u"Cannot open %@", folder.toString());
}
