/*
 * Judges from a file's status whether someone other than root or the current effective user could
 * write to it, and returns the reason as text, or nothing if there is none. Group write access is
 * accepted only for the user's own private group, which is looked up in the system's user and
 * group databases.
 */
#include "core/writer_trust.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace velmor {

namespace {

// The re-entrant look-ups: trust is checked on the script worker as well as the main thread.
std::optional<QString> userName(uid_t uid, gid_t* primaryGroup)
{
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // A missing entry returns 0 with a null result, so both are tested.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    *primaryGroup = found->pw_gid;
    return QString::fromLocal8Bit(found->pw_name);
}

bool isOwnPrivateGroup(gid_t gid, QString* groupName)
{
    gid_t primary = 0;
    const std::optional<QString> user = userName(::geteuid(), &primary);
    std::vector<char> buffer(65536);
    struct group entry {};
    struct group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    *groupName = QString::fromLocal8Bit(found->gr_name);
    // A private group is the user's primary group and bears the user's name.
    if (!user || gid != primary || *groupName != *user)
        return false;
    for (char** member = found->gr_mem; member && *member; ++member)
        if (QString::fromLocal8Bit(*member) != *user)
            return false;
    return true;
}

} // namespace

std::optional<QString> untrustedWriter(const struct stat& info)
{
    if (info.st_uid != 0 && info.st_uid != ::geteuid())
        return QStringLiteral("is owned by user %1").arg(info.st_uid);
    if (info.st_mode & S_IWOTH)
        return QStringLiteral("is writable by others");
    if (info.st_mode & S_IWGRP) {
        // The number stays in the message when the group's name cannot be looked up.
        QString group = QString::number(info.st_gid);
        if (!isOwnPrivateGroup(info.st_gid, &group))
            return QStringLiteral("is writable by its group %1").arg(group);
    }
    return std::nullopt;
}

} // namespace velmor
