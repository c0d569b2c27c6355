#pragma once

// The ring tones a connection can ring with: the files of the "RingTones" folders, found
// once when the preferences window is made.

#include "preferences/export.h"

#include <QString>
#include <QStringList>

struct VELMOR_PREFERENCES_EXPORT RingTones {
    QStringList paths; // full paths, in the order found
    QStringList names; // the display name of each, at the same index

    // Scans, in this order, the application's own "RingTones" resource folder, then the
    // "RingTones" folders of the user's, the machine's and the network's Application
    // Support folder of the application (those that exist). Every entry whose name does
    // not begin with "." is taken, in name order; its display name is the file name
    // without its extension.
    static RingTones scan();
    // The same for the given folders, in order.
    static RingTones scanFolders(const QStringList& folders);
};
