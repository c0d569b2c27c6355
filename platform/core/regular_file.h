#pragma once

// Opening a file that should be a plain file on disk without ever blocking on what may
// have taken its place: a named pipe, a device or a socket is opened non-blocking and
// turned away after the open, by the descriptor's own status, so nothing can be swapped
// in between a check by name and the open.

#include "core/export.h"
#include "core/unique_descriptor.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

namespace velmor {

enum class SymbolicLinks {
    Follow, // a link to a regular file is read as that file
    Refuse, // a link is not followed and reads as NotRegular
    // A link is followed only where nobody but root or the user can have decided where it
    // leads (core/private_links.h); any other link reads as RefusedLink. What the program
    // stores for its user is read this way.
    FollowPrivate,
};

struct RegularFileOpen {
    enum class Status {
        Opened,      // fd is open for reading, info describes it
        Missing,     // nothing exists at the path
        Folder,      // a folder exists at the path
        NotRegular,  // a named pipe, socket, device, or a symbolic link not followed
        RefusedLink, // FollowPrivate: a symbolic link that leads where others could have had a hand
        Unreadable,  // it could not be opened or examined
    };
    Status status = Status::Missing;
    UniqueDescriptor fd;
    struct stat info {};
    QString reason; // for the log: why it was not opened
};

// Opens `path` for reading when it is a regular file. The descriptor is blocking again
// when returned.
VELMOR_CORE_EXPORT RegularFileOpen openRegularFile(const QString& path, SymbolicLinks links);

struct RegularFileRead {
    using Status = RegularFileOpen::Status; // Opened means read whole
    Status status = Status::Missing;
    QByteArray contents;
    QString reason;
};

// The whole contents of `path` when it is a regular file (as openRegularFile()).
VELMOR_CORE_EXPORT RegularFileRead readRegularFile(const QString& path, SymbolicLinks links);

// Reads what is left of an open descriptor. False, with the reason, when a read fails.
VELMOR_CORE_EXPORT bool readToEnd(int fd, QByteArray* contents, QString* reason);

} // namespace velmor
