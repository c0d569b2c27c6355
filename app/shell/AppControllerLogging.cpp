// The application delegate's Logging window.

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
        controller->setOpenLogFolderAction([this] {
            const QUrl folder = QUrl::fromLocalFile(QKLogFile::standardLogFolder());
            if (!QDesktopServices::openUrl(folder))
                QKLog::logSelf(this, "openLogFolder").logAlways(true).logWithFormat(u"Cannot open %@", folder.toString());
        });
        _loggingController = std::move(controller);
    }
    _loggingController->openLoggingPanel();
}
