#pragma once

// URL-scheme handlers by the desktop's default-application mechanism (freedesktop.org's
// Desktop Entry and MIME Applications Associations specifications), which the desktops'
// own tools and xdg-mime follow:
//
//  - the handlers of "tel" are the installed applications (system/desktop_entry.h) whose
//    MimeType lists "x-scheme-handler/tel", with their Name as display name; NoDisplay
//    entries count, Hidden ones and those whose TryExec is missing do not;
//  - the default is the first installed id of the type's entry in [Default Applications]
//    of the mimeapps.list files, searched in the XDG order: for each of
//    $XDG_CONFIG_HOME, $XDG_CONFIG_DIRS, $XDG_DATA_HOME/applications and
//    $XDG_DATA_DIRS/applications, "<desktop>-mimeapps.list" for each desktop named by
//    $XDG_CURRENT_DESKTOP (lower case), then "mimeapps.list". With no such entry there is
//    no default;
//  - a new default is written into $XDG_CONFIG_HOME/mimeapps.list (the file is edited in
//    place, system/mimeapps_list.h, and replaced atomically, its mode kept). A file there
//    that is not a mimeapps.list is moved aside (core/stored_file.h) before a new one is
//    written; the move is logged.
//
// A scheme or id that could change what the file says (a line break, "=", ";", ...) is
// refused: no handlers, no default, nothing written.
//
// Ownership: the caller owns the object. Any thread, one object per thread; nothing is
// cached, so changes by other programs show at once.

#include "system/export.h"
#include "system/url_scheme_handlers.h"

#include <memory>

namespace velmor {

class VELMOR_SYSTEM_EXPORT XdgURLSchemeHandlers final : public URLSchemeHandlers {
public:
    QList<URLSchemeHandler> handlersForScheme(const QString& scheme) override;
    std::optional<QString> defaultHandlerForScheme(const QString& scheme) override;
    bool setDefaultHandlerForScheme(const QString& scheme, const QString& desktopFileID) override;
    std::optional<QString> displayNameOfApplication(const QString& desktopFileID) override;
};

// The desktop's URL-scheme handlers, as the program uses them.
VELMOR_SYSTEM_EXPORT std::shared_ptr<URLSchemeHandlers> makeXdgURLSchemeHandlers();

} // namespace velmor
