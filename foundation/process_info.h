#pragma once

// The application's names, as the main bundle's Info.plist gives them, and the Library
// sub-path that every per-application folder is built from: "<company>/<application>"
// or "<application>". Nothing is cached: every call reads the main bundle again.

#include "foundation/export.h"

#include <QString>

#include <optional>

namespace QKFoundation {

// The Info.plist text `QKCompanyName`; std::nullopt when absent, empty or not a text.
QKFOUNDATION_EXPORT std::optional<QString> shortCompanyName();
// The Info.plist text `NSHumanReadableShortName`; else the process name; else "MyApplication".
QKFOUNDATION_EXPORT QString shortApplicationName();
// shortCompanyName() and shortApplicationName() as two path components, or the
// application name alone when there is no company name.
QKFOUNDATION_EXPORT QString appSpecificLibrarySubpath();
// The user's application data folder for this application: $XDG_DATA_HOME/<sub-path>.
QKFOUNDATION_EXPORT QString pathOfLibraryApplicationSupportSubfolder();
// The user's log folder for this application: $XDG_STATE_HOME/<sub-path>/Logs.
QKFOUNDATION_EXPORT QString pathOfLibraryLogSubfolder();

} // namespace QKFoundation
