/*
 * Walks a path from the root one name at a time with lstat and readlink, asking at each step
 * whether another user could have influenced where it leads. The entry function starts that walk
 * only when the last name is itself a link. The walk keeps three things in step: the names still
 * pending, the link-free folder reached so far, and the trust verdict on that folder. A change of
 * folder has to refresh the verdict, because the next name is judged by it. Refusal reasons are
 * mostly clauses about "it", the path, so a caller can put them after its own words.
 */
#include "core/private_links.h"

#include "core/writer_trust.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

namespace velmor {

namespace {

// The count runs over the whole walk rather than per link, so links that point at each other end
// too: the ninth one makes the counter 9, which exceeds 8.
constexpr int kMaxLinks = 8;

bool ownedByUserOrRoot(const struct stat& info)
{
    return info.st_uid == 0 || info.st_uid == ::geteuid();
}

// What a folder on the way lets others do.
struct FolderTrust {
    enum class Kind {
        Private,   // nobody but root or the user can change what it holds
        Sticky,    // others may add to it, but not rename or remove what root or the user own
        Untrusted, // others could change what it holds (`reason`)
    };
    Kind kind = Kind::Untrusted;
    QString reason;
};

// Private is decided first, so the sticky bit matters just for folders that others can write. The
// owner is checked along with the bit because a sticky folder's own owner may still rename or
// remove any entry in it.
FolderTrust trustOfFolder(const struct stat& info)
{
    if (!S_ISDIR(info.st_mode))
        return {FolderTrust::Kind::Untrusted, QStringLiteral("is not a folder")};
    const std::optional<QString> writer = untrustedWriter(info);
    if (!writer)
        return {FolderTrust::Kind::Private, QString()};
    if (ownedByUserOrRoot(info) && (info.st_mode & S_ISVTX))
        return {FolderTrust::Kind::Sticky, *writer};
    return {FolderTrust::Kind::Untrusted, *writer};
}

// An empty path stands for the root, matching how the walk stores its folder. On failure errno is
// left for the caller, which tells a missing entry from other errors by it.
bool lstatPath(const QString& path, struct stat* info)
{
    return ::lstat(path.isEmpty() ? "/" : QFile::encodeName(path).constData(), info) == 0;
}

QString shown(const QString& folder)
{
    return folder.isEmpty() ? QStringLiteral("/") : folder;
}

PrivateLinkResolution refused(QString path, QString reason)
{
    return {PrivateLinkResolution::Status::Refused, std::move(path), std::move(reason)};
}

std::optional<QString> readLink(const QString& path, const struct stat& info)
{
    // Some file systems, /proc among them, report size 0 for a link, hence the fallback of 255.
    // The extra byte exposes a target that grew after lstat: for a size of 10 the buffer holds 11,
    // so 10 bytes read is a whole target, while 11 may be cut short and is rejected.
    std::vector<char> target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size())
        return std::nullopt;
    return QFile::decodeName(QByteArray(target.data(), n));
}

// Resolves the absolute `path` from the root down, name by name, as the system would,
// judging each folder entered, each link met and the file reached.
PrivateLinkResolution resolveFromRoot(const QString& path)
{
    // Dropping empty parts makes "/a//b/" the two names "a" and "b".
    QStringList pending = path.split(u'/', Qt::SkipEmptyParts);
    QString folder; // the folder reached, free of links; empty for the root
    struct stat folderInfo {};
    if (!lstatPath(folder, &folderInfo))
        return refused(path, QStringLiteral("the root folder cannot be examined"));
    FolderTrust trust = trustOfFolder(folderInfo);
    int links = 0;
    while (!pending.isEmpty()) {
        // Tested before the next name is looked up, since in such a folder the answer to any
        // lookup could be of someone else's making.
        if (trust.kind == FolderTrust::Kind::Untrusted)
            return refused(path, QStringLiteral("it leads through folder %1, which %2").arg(shown(folder), trust.reason));
        const QString name = pending.takeFirst();
        if (name == u".")
            continue;
        if (name == u"..") {
            // The folder holds no links, so cutting off its last name gives the true parent:
            // "/a/b" becomes "/a", and "/a" becomes empty, the root. At the root lastIndexOf gives
            // -1, raised to 0, so ".." stays there.
            folder.truncate(std::max<qsizetype>(folder.lastIndexOf(u'/'), 0));
            if (!lstatPath(folder, &folderInfo))
                return refused(path, QStringLiteral("folder %1 cannot be examined").arg(shown(folder)));
            trust = trustOfFolder(folderInfo);
            continue;
        }
        const QString entry = folder + u'/' + name;
        struct stat info {};
        if (!lstatPath(entry, &info)) {
            // ENOENT on the last name is acceptable, as the file may simply not exist yet. With
            // names still pending, or with another error, nothing can be said about the rest of
            // the path.
            if (errno != ENOENT || !pending.isEmpty())
                return refused(path, QStringLiteral("it leads to %1, which cannot be examined").arg(entry));
            // Missing: whoever may add to the folder could put their own file there.
            if (trust.kind != FolderTrust::Kind::Private)
                return refused(path, QStringLiteral("it leads to %1 in folder %2, which %3").arg(name, shown(folder), trust.reason));
            return {PrivateLinkResolution::Status::Followed, entry, QString()};
        }
        // The sticky bit does not stop an entry's own owner from renaming or replacing it, so the
        // entry has to belong to root or the user.
        if (trust.kind == FolderTrust::Kind::Sticky && !ownedByUserOrRoot(info))
            return refused(path, QStringLiteral("it leads through %1, which is owned by user %2 in folder %3, which %4")
                                     .arg(entry)
                                     .arg(info.st_uid)
                                     .arg(shown(folder), trust.reason));
        if (S_ISLNK(info.st_mode)) {
            if (trust.kind != FolderTrust::Kind::Private)
                return refused(path, QStringLiteral("it leads through link %1 in a folder that %2").arg(entry, trust.reason));
            if (++links > kMaxLinks)
                return refused(path, QStringLiteral("it leads through more than %1 symbolic links").arg(kMaxLinks));
            const std::optional<QString> target = readLink(entry, info);
            if (!target)
                return refused(path, QStringLiteral("symbolic link %1 cannot be read").arg(entry));
            // The target's names go before those still pending, and the folder stays the one
            // holding the link, so a relative target continues from there. With "/a/link/c" and a
            // link to "../x", the folder is "/a" and the pending names become "..", "x", "c".
            pending = target->split(u'/', Qt::SkipEmptyParts) + pending;
            if (target->startsWith(u'/')) {
                // An absolute target starts again at the root, so the old folder's verdict must be
                // replaced as well.
                folder.clear();
                if (!lstatPath(folder, &folderInfo))
                    return refused(path, QStringLiteral("the root folder cannot be examined"));
                trust = trustOfFolder(folderInfo);
            }
            continue;
        }
        if (pending.isEmpty()) {
            if (trust.kind != FolderTrust::Kind::Private)
                return refused(path, QStringLiteral("it leads to %1 in folder %2, which %3").arg(name, shown(folder), trust.reason));
            // A private folder protects the name but not the contents, so the file's own owner and
            // mode are judged too.
            if (const std::optional<QString> writer = untrustedWriter(info))
                return refused(path, QStringLiteral("it leads to %1, which %2").arg(entry, *writer));
            return {PrivateLinkResolution::Status::Followed, entry, QString()};
        }
        if (!S_ISDIR(info.st_mode))
            return refused(path, QStringLiteral("it leads through %1, which is not a folder").arg(entry));
        // The status already taken for this entry is reused, so the folder is judged by the same
        // lstat that showed it was no link.
        folder = entry;
        folderInfo = info;
        trust = trustOfFolder(folderInfo);
    }
    // The links end at a folder ("..", a trailing "/"): the opener finds a folder.
    return {PrivateLinkResolution::Status::Followed, shown(folder), QString()};
}

} // namespace

// Looks at the last name alone: a path whose parent folders contain links, but which does not end
// in one, comes back as NotALink without any judgement. The same goes for an empty path or a
// failed lstat, leaving the error to show up when the caller opens it.
PrivateLinkResolution resolvePrivateLinks(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (native.isEmpty() || ::lstat(native.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
        return {PrivateLinkResolution::Status::NotALink, path, QString()};
    // The walk splits the path from the root, so a relative path must first be made absolute.
    return resolveFromRoot(QFileInfo(path).absoluteFilePath());
}

} // namespace velmor
