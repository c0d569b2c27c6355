#pragma once

// URL-scheme handlers by the desktop's default-application mechanism (freedesktop.org's
// Desktop Entry and MIME Applications Associations specifications), which the desktops'
// own tools (gio, xdg-mime) follow:
//
//  - the handlers of "tel" are the installed applications (system/desktop_entry.h) whose
//    MimeType lists "x-scheme-handler/tel", with their Name as display name, and the
//    default where it is another installed application; NoDisplay entries count, Hidden
//    ones and those whose TryExec is missing do not;
//  - the mimeapps.list files are searched in the XDG order: for each of $XDG_CONFIG_HOME,
//    $XDG_CONFIG_DIRS, $XDG_DATA_HOME/applications and $XDG_DATA_DIRS/applications,
//    "<desktop>-mimeapps.list" for each desktop named by $XDG_CURRENT_DESKTOP (lower
//    case), then "mimeapps.list";
//  - the default is the first installed id of the type's entry in [Default Applications]
//    of those files, in that order; without one, the first installed application
//    associated with the type: the [Added Associations] of the plain mimeapps.list files
//    in that order, then the applications that the mimeinfo.cache of each data folder's
//    applications folder lists for the type, in the order of the folders and of the
//    cache, each unless a [Removed Associations] of a file before (or of the same file)
//    removed it. Without any, there is no default. Of an entry given twice, the last
//    counts (system/mimeapps_list.h);
//  - a new default is written into $XDG_CONFIG_HOME/mimeapps.list, edited in place
//    (system/mimeapps_list.h: every byte but the one entry stays) and replaced atomically,
//    its mode kept. A file there that cannot be read whole and safely (not a regular file,
//    unreadable, larger than 1 MiB) is left as it is, and nothing is written (logged).
//
// Files are read only when they are regular files, opened without blocking
// (core/regular_file.h): the folders belong to others.
//
// A scheme or id that could change what the file says (a line break, "=", ";", ...) is
// refused: no handlers, no default, nothing written.
//
// Ownership: the caller owns the object. Any thread, one object per thread. The installed
// applications are kept from their first reading until reloadApplications(); the
// mimeapps.list files are read at each question, so a default another program sets shows
// at once.

#include "system/desktop_entry.h"
#include "system/export.h"
#include "system/url_scheme_handlers.h"

#include <memory>

namespace velmor {

class VELMOR_SYSTEM_EXPORT XdgURLSchemeHandlers final : public URLSchemeHandlers {
public:
    void reloadApplications() override;
    QList<URLSchemeHandler> handlersForScheme(const QString& scheme) override;
    std::optional<QString> defaultHandlerForScheme(const QString& scheme) override;
    bool setDefaultHandlerForScheme(const QString& scheme, const QString& desktopFileID) override;
    std::optional<QString> displayNameOfApplication(const QString& desktopFileID) override;

private:
    const QList<DesktopEntry>& applications();

    std::optional<QList<DesktopEntry>> m_applications;
};

// The desktop's URL-scheme handlers, as the program uses them.
VELMOR_SYSTEM_EXPORT std::shared_ptr<URLSchemeHandlers> makeXdgURLSchemeHandlers();

} // namespace velmor
