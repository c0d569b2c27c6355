/*
 * Finds the vCard files below a folder and reads single files within a byte limit.
 * listVCardFolder() checks the folder, resolves it to its canonical path and has listInto() walk
 * down from there, with one listing filled by all levels. readVCardFile() works on its own, but
 * describes the file through the same identityOf(), so its result can be compared with an earlier
 * listing.
 */
#include "system/vcard/vcard_folder_scan.h"

#include "core/log_sink.h"
#include "core/regular_file.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmor {

namespace {

bool isVCardName(const QString& name)
{
    return name.endsWith(u".vcf", Qt::CaseInsensitive) || name.endsWith(u".vcard", Qt::CaseInsensitive);
}

bool isInside(const QString& canonicalPath, const QString& canonicalRoot)
{
    // The added slash keeps siblings out: with the root /home/a/cards, /home/a/cards2/x.vcf does
    // not match, though it starts with the same text.
    return canonicalPath == canonicalRoot || canonicalPath.startsWith(canonicalRoot + u'/');
}

VCardFileIdentity identityOf(const struct stat& info)
{
    VCardFileIdentity identity;
    identity.device = static_cast<quint64>(info.st_dev);
    identity.inode = static_cast<quint64>(info.st_ino);
    identity.size = static_cast<qint64>(info.st_size);
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005. The cast comes
    // first so that the product is computed in 64 bits.
    identity.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    identity.changedNs = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return identity;
}

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

// One entry of a folder: its name as the file system has it and as text.
struct Entry {
    QByteArray encoded;
    QString name;
    unsigned char type; // a dirent type; DT_UNKNOWN when the file system does not tell
};

// Listed with readdir() and examined relative to the open folder: a large folder is
// listed without a path walk and a Qt file object per entry.
void listInto(const QString& path, const QString& root, int depthLeft, int maxFiles, VCardFolderListing* listing)
{
    // Added before the folder is opened, so one that cannot be opened is still listed, and a
    // parent comes before its subfolders.
    listing->folders.append(path);
    const std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(QFile::encodeName(path).constData()));
    if (!directory)
        return;
    std::vector<Entry> entries;
    while (const dirent* entry = ::readdir(directory.get())) {
        if (entry->d_name[0] != '.') // hidden, or "." and ".."
            entries.push_back(Entry{QByteArray(entry->d_name), QFile::decodeName(entry->d_name), entry->d_type});
    }
    // readdir() promises no order; sorting makes the choice of files kept under maxFiles
    // repeatable.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    // The descriptor belongs to `directory`, which stays open through the recursion below: one
    // open folder per level.
    const int folder = ::dirfd(directory.get());
    for (const Entry& entry : entries) {
        if (listing->files.size() >= maxFiles) {
            listing->filesLeftOut = true;
            return;
        }
        const QString entryPath = path + u'/' + entry.name;
        unsigned char type = entry.type;
        struct stat info {};
        if (type == DT_UNKNOWN && ::fstatat(folder, entry.encoded.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0)
            type = S_ISLNK(info.st_mode) ? DT_LNK : S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
        if (type == DT_LNK) {
            // Empty for a broken link, which is skipped like one that leads outside.
            const QString target = QFileInfo(entryPath).canonicalFilePath();
            if (target.isEmpty() || !isInside(target, root)) {
                logToSink(QStringLiteral("contacts: '%1' leads out of the contacts folder: not followed").arg(entryPath));
                continue;
            }
            if (QFileInfo(target).isDir())
                continue; // a folder linked from inside is listed where it lies
        } else if (type == DT_DIR) {
            // With a maxDepth of 0 only the root's own files are listed; with 1, those of its
            // direct subfolders too.
            if (depthLeft > 0)
                listInto(entryPath, root, depthLeft - 1, maxFiles, listing);
            continue;
        }
        if (!isVCardName(entry.name))
            continue;
        listing->files.append(entryPath);
        // Each file gets one identity, an empty one if the call fails, so both lists keep the same
        // indexes. The flag 0 follows a link, giving the identity of its target.
        listing->identities.append(::fstatat(folder, entry.encoded.constData(), &info, 0) == 0 ? identityOf(info) : VCardFileIdentity());
    }
}

} // namespace

VCardFolderListing listVCardFolder(const QString& folder, int maxDepth, int maxFiles)
{
    VCardFolderListing listing;
    const QFileInfo info(folder);
    // A missing folder is returned without a reason, unlike one that is no folder or cannot be
    // entered.
    if (!info.exists())
        return listing;
    if (!info.isDir()) {
        listing.reason = QStringLiteral("not a folder");
        return listing;
    }
    if (!info.isReadable() || !info.isExecutable()) {
        listing.reason = QStringLiteral("no access");
        return listing;
    }
    const QString root = info.canonicalFilePath();
    listing.readable = true;
    listInto(root, root, maxDepth, maxFiles, &listing);
    return listing;
}

VCardFileRead readVCardFile(const QString& path, qint64 maxBytes)
{
    VCardFileRead read;
    RegularFileOpen open = openRegularFile(path, SymbolicLinks::Follow);
    if (open.status != RegularFileOpen::Status::Opened) {
        read.reason = open.reason.isEmpty() ? QStringLiteral("not a regular file") : open.reason;
        return read;
    }
    // Set before the size check, so a file refused as too large still carries its identity.
    read.identity = identityOf(open.info);
    if (open.info.st_size > maxBytes) {
        read.reason = QStringLiteral("larger than %1 bytes").arg(maxBytes);
        return read;
    }
    // The size may change between the check and the reads: stop at the limit anyway.
    read.contents.resize(static_cast<qsizetype>(open.info.st_size) + 1);
    // The spare byte lets an unchanged file reach its end without growing the buffer. If a
    // 100-byte file grows under a limit of 10000, the buffer goes from 101 to 4298 to 10001 bytes;
    // filling the last one proves the file too large.
    qsizetype filled = 0;
    for (;;) {
        if (filled == read.contents.size()) {
            if (filled > maxBytes) {
                read.contents.clear();
                read.reason = QStringLiteral("larger than %1 bytes").arg(maxBytes);
                return read;
            }
            read.contents.resize(qMin<qint64>(filled * 2 + 4096, maxBytes + 1));
        }
        const ssize_t n = ::read(open.fd.get(), read.contents.data() + filled, size_t(read.contents.size() - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            read.contents.clear();
            read.reason = QString::fromLocal8Bit(std::strerror(errno));
            return read;
        }
        if (n == 0)
            break;
        filled += n;
    }
    read.contents.truncate(filled);
    read.ok = true;
    return read;
}

} // namespace velmor
