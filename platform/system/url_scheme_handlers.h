#pragma once

// Which installed applications open the links of a URL scheme ("tel", "callto", ...), and
// which of them the desktop uses by default. An application is named by its desktop file
// id ("velmor.desktop").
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
    virtual QList<URLSchemeHandler> handlersForScheme(const QString& scheme) = 0;   // installed applications
    virtual std::optional<QString> defaultHandlerForScheme(const QString& scheme) = 0; // desktop file id
    // Makes `desktopFileID` the scheme's default for this user. False when it could not be
    // stored (the reason is logged).
    virtual bool setDefaultHandlerForScheme(const QString& scheme, const QString& desktopFileID) = 0;
    // The display name of an installed application; std::nullopt when none has that id.
    virtual std::optional<QString> displayNameOfApplication(const QString& desktopFileID) = 0;
};

} // namespace velmor
