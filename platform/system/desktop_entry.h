#pragma once

// The installed applications as the desktop knows them: the .desktop files of the
// "applications" folders of the XDG data folders, read as the Desktop Entry specification
// says. Only what the program needs of an entry is read.
//
// An application is named by its desktop file id: its path below the applications folder
// with "/" turned into "-" ("kde/konsole.desktop" is "kde-konsole.desktop"). The first
// folder that holds an id wins; an entry there that is Hidden, not an application, or
// whose TryExec program is missing hides the id in the folders after it too.
//
// The folders belong to others: an entry is read only when it is a regular file (a link
// to one is followed), opened without blocking, so a named pipe or a device among the
// entries is passed over and never holds up the reader.
//
// Plain functions on files; any thread.

#include "system/export.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace velmor {

struct DesktopEntry {
    QString desktopFileID;
    QString name;             // Name, localized for the user's language where the entry has it
    QStringList mimeTypes;    // MimeType
    qsizetype dataFolder = 0; // index, in the folders read, of the one that holds the entry
};

// The XDG data folders in order of precedence: $XDG_DATA_HOME, then each of $XDG_DATA_DIRS
// (default /usr/local/share and /usr/share); relative entries are skipped.
VELMOR_SYSTEM_EXPORT QStringList xdgDataFolders();
// The XDG configuration folders in order of precedence: $XDG_CONFIG_HOME, then each of
// $XDG_CONFIG_DIRS (default /etc/xdg).
VELMOR_SYSTEM_EXPORT QStringList xdgConfigFolders();

// Every installed application of the applications folders of `dataFolders` (in order of
// precedence), sorted by desktop file id.
VELMOR_SYSTEM_EXPORT QList<DesktopEntry> installedApplications(const QStringList& dataFolders);

} // namespace velmor
