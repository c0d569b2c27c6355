#include "core/private_links.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace velmor {

namespace {

constexpr int kMaxLinks = 8;

// Whether only the user (or root) can write the folder.
bool isPrivateFolder(const QString& folder)
{
    struct stat info {};
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    if (info.st_uid != 0 && info.st_uid != ::geteuid())
        return false;
    return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

PrivateLinkResolution refused(QString path, QString reason)
{
    return {PrivateLinkResolution::Status::Refused, std::move(path), std::move(reason)};
}

} // namespace

PrivateLinkResolution resolvePrivateLinks(const QString& path)
{
    QString current = path;
    for (int links = 0; links <= kMaxLinks; ++links) {
        const QByteArray native = QFile::encodeName(current);
        struct stat info {};
        if (native.isEmpty() || ::lstat(native.constData(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            const auto status = links == 0 ? PrivateLinkResolution::Status::NotALink : PrivateLinkResolution::Status::Followed;
            return {status, current, QString()};
        }
        if (links == kMaxLinks)
            return refused(current, QStringLiteral("it is a symbolic link that leads through more than %1 links").arg(kMaxLinks));
        const QString folder = QFileInfo(current).absolutePath();
        if (!isPrivateFolder(folder))
            return refused(current, QStringLiteral("it is a symbolic link in a folder that others can write"));
        std::vector<char> target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
        const ssize_t n = ::readlink(native.constData(), target.data(), target.size());
        if (n < 0 || static_cast<size_t>(n) >= target.size())
            return refused(current, QStringLiteral("its symbolic link cannot be read"));
        const QString next = QFile::decodeName(QByteArray(target.data(), n));
        current = QFileInfo(next).isAbsolute() ? next : folder + u'/' + next;
    }
    return refused(current, QStringLiteral("it is a symbolic link that leads through too many links"));
}

} // namespace velmor
