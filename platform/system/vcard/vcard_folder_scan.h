#pragma once

// Finding and reading the vCard files of one contacts folder without leaving it: a
// symbolic link is followed only when its target lies inside the folder, only regular
// files are opened (never a named pipe or a device), and reads stop at a size limit.

#include "system/vcard/export.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace velmor {

// Which file a path reaches and which version of it: the same device and inode under two
// names is one file (a link), and a file whose size and times are unchanged need not be
// read again.
struct VCardFileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0; // status change: also a rename or a rewrite within the same time stamp

    bool known() const { return size >= 0; }
    bool sameFile(const VCardFileIdentity& other) const { return device == other.device && inode == other.inode; }
    bool operator==(const VCardFileIdentity&) const = default;
};

struct VCardFolderListing {
    bool readable = false; // the folder exists and could be listed
    QString reason;        // why not, for the log; empty when it is simply missing
    QStringList files;     // ".vcf" and ".vcard" files, sorted by path
    // Of each file, what it leads to (symbolic links followed) when it was listed; unknown
    // when it could not be examined.
    QList<VCardFileIdentity> identities;
    QStringList folders;       // the folder and the sub-folders listed
    bool filesLeftOut = false; // there were more than `maxFiles` files
};

// The vCard files below `folder`, at most `maxDepth` sub-folders down and `maxFiles` files.
// Hidden entries (a sync tool's temporary files) are left out.
VELMOR_VCARD_EXPORT VCardFolderListing listVCardFolder(const QString& folder, int maxDepth, int maxFiles);

struct VCardFileRead {
    bool ok = false;
    QByteArray contents;
    QString reason;             // why not, for the log
    VCardFileIdentity identity; // of the file read
};

// The whole file when it is a regular file of at most `maxBytes` bytes.
VELMOR_VCARD_EXPORT VCardFileRead readVCardFile(const QString& path, qint64 maxBytes);

} // namespace velmor
