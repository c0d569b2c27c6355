#pragma once

// Finding and reading the vCard files of one contacts folder without leaving it: a
// symbolic link is followed only when its target lies inside the folder, only regular
// files are opened (never a named pipe or a device), and reads stop at a size limit.

#include "system/vcard/export.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace velmor {

struct VCardFolderListing {
    bool readable = false; // the folder exists and could be listed
    QString reason;        // why not, for the log; empty when it is simply missing
    QStringList files;     // ".vcf" and ".vcard" files, sorted by path
    QStringList folders;   // the folder and the sub-folders listed
};

// The vCard files below `folder`, at most `maxDepth` sub-folders down and `maxFiles` files.
// Hidden entries (a sync tool's temporary files) are left out.
VELMOR_VCARD_EXPORT VCardFolderListing listVCardFolder(const QString& folder, int maxDepth, int maxFiles);

struct VCardFileRead {
    bool ok = false;
    QByteArray contents;
    QString reason; // why not, for the log
};

// The whole file when it is a regular file of at most `maxBytes` bytes.
VELMOR_VCARD_EXPORT VCardFileRead readVCardFile(const QString& path, qint64 maxBytes);

} // namespace velmor
