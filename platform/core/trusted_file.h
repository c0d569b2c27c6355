#pragma once

// Reads a file that an administrator provides (central configuration, the list of its
// folders). Such a file changes what the program does for its user, so it is taken only
// where nobody but root or the user can have written it, and it is never waited on.

#include "core/export.h"

#include <QByteArray>
#include <QString>

namespace velmor {

struct TrustedFileRead {
    enum class Status {
        Read,       // contents holds the whole file
        Missing,    // nothing exists at the path
        Folder,     // a folder exists at the path
        NotRegular, // a named pipe, socket, device, ...: not opened for reading
        Untrusted,  // the file or a folder on its way is owned by another user or writable
                    // by a group or others
        Unreadable, // it could not be opened or read
    };
    Status status = Status::Missing;
    QByteArray contents;
    QString reason; // for the log: why it was not read
};

// Reads the file at `path` (symbolic links followed) when it is a regular file that nobody
// but root or the user can have written (core/writer_trust.h), and the same holds for the
// folder that holds `path` as given, for the folder of every link's target on the way and
// for the folder that really holds the file. The file's own checks are made on the opened
// file, so it cannot be swapped in between, and the open never blocks.
VELMOR_CORE_EXPORT TrustedFileRead readTrustedFile(const QString& path);

} // namespace velmor
