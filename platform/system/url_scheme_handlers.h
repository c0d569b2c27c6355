#pragma once

// Which installed applications open the links of a URL scheme ("tel", "callto", ...), and
// which of them the desktop uses by default. An application is named by its desktop file
// id ("org.velmor.Velmor.desktop").
//
// The installed applications are read once and kept until reloadApplications(), so one
// refresh of a window asks the file system once however many questions it asks.
//
// Ownership: the caller owns the object. Threading: one object per thread; the calls are
// synchronous (they read and write small files).

#include "system/export.h"

#include <QList>
#include <QString>

#include <optional>

namespace velmor {

struct URLSchemeHandler {
    QString desktopFileID;
    QString displayName;
};

class VELMOR_SYSTEM_EXPORT URLSchemeHandlers {
public:
    virtual ~URLSchemeHandlers() = default;
    // Forgets the installed applications read so far: the next question reads them anew.
    virtual void reloadApplications() {}
    virtual QList<URLSchemeHandler> handlersForScheme(const QString& scheme) = 0; // installed applications
    // The application that opens the scheme's links by default, desktop file id; std::nullopt
    // when no installed application opens them.
    virtual std::optional<QString> defaultHandlerForScheme(const QString& scheme) = 0;
    // Makes `desktopFileID` the scheme's default for this user. False when it could not be
    // stored (the reason is logged).
    virtual bool setDefaultHandlerForScheme(const QString& scheme, const QString& desktopFileID) = 0;
    // The display name of an installed application; std::nullopt when none has that id.
    virtual std::optional<QString> displayNameOfApplication(const QString& desktopFileID) = 0;
};

} // namespace velmor
