#include "system/vcard/vcard_folder_scan.h"

#include "core/log_sink.h"
#include "core/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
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
    return canonicalPath == canonicalRoot || canonicalPath.startsWith(canonicalRoot + u'/');
}

void listInto(const QString& path, const QString& root, int depthLeft, int maxFiles, VCardFolderListing* listing)
{
    listing->folders.append(path);
    const QFileInfoList entries = QDir(path).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (listing->files.size() >= maxFiles) {
            listing->filesLeftOut = true;
            return;
        }
        if (entry.isSymLink()) {
            const QString target = entry.canonicalFilePath();
            if (target.isEmpty() || !isInside(target, root)) {
                logToSink(QStringLiteral("contacts: '%1' leads out of the contacts folder: not followed").arg(entry.filePath()));
                continue;
            }
            if (entry.isDir())
                continue; // a folder linked from inside is listed where it lies
        }
        if (entry.isDir()) {
            if (depthLeft > 0)
                listInto(entry.filePath(), root, depthLeft - 1, maxFiles, listing);
        } else if (isVCardName(entry.fileName())) {
            listing->files.append(entry.filePath());
        }
    }
}

VCardFileIdentity identityOf(const struct stat& info)
{
    VCardFileIdentity identity;
    identity.device = static_cast<quint64>(info.st_dev);
    identity.inode = static_cast<quint64>(info.st_ino);
    identity.size = static_cast<qint64>(info.st_size);
    identity.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    identity.changedNs = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return identity;
}

} // namespace

VCardFolderListing listVCardFolder(const QString& folder, int maxDepth, int maxFiles)
{
    VCardFolderListing listing;
    const QFileInfo info(folder);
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

VCardFileIdentity vcardFileIdentity(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return identityOf(info);
}

VCardFileRead readVCardFile(const QString& path, qint64 maxBytes)
{
    VCardFileRead read;
    RegularFileOpen open = openRegularFile(path, SymbolicLinks::Follow);
    if (open.status != RegularFileOpen::Status::Opened) {
        read.reason = open.reason.isEmpty() ? QStringLiteral("not a regular file") : open.reason;
        return read;
    }
    read.identity = identityOf(open.info);
    if (open.info.st_size > maxBytes) {
        read.reason = QStringLiteral("larger than %1 bytes").arg(maxBytes);
        return read;
    }
    // The size may change between the check and the reads: stop at the limit anyway.
    read.contents.resize(static_cast<qsizetype>(open.info.st_size) + 1);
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
