#pragma once

// Hands a file or folder to a group that is not the user's own private group, so that its
// group-write bit lets someone else write it: nogroup as root; otherwise the user's primary
// group when it is not named after the user, else another group the user belongs to.

#include <QFile>
#include <QString>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <optional>
#include <vector>

namespace velmor::test {

inline std::optional<gid_t> foreignGroup()
{
    if (::geteuid() == 0)
        return gid_t(65534);
    const struct passwd* user = ::getpwuid(::geteuid());
    if (!user)
        return std::nullopt;
    const QString userName = QString::fromLocal8Bit(user->pw_name);
    const auto isPrivate = [&userName](gid_t gid) {
        const struct group* group = ::getgrgid(gid);
        return group && QString::fromLocal8Bit(group->gr_name) == userName;
    };
    if (!isPrivate(user->pw_gid))
        return user->pw_gid;
    std::vector<gid_t> groups(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
    groups.resize(static_cast<size_t>(std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
    for (gid_t gid : groups)
        if (!isPrivate(gid))
            return gid;
    return std::nullopt;
}

// False when the user belongs to no such group.
inline bool giveToForeignGroup(const QString& path)
{
    const std::optional<gid_t> group = foreignGroup();
    return group && ::chown(QFile::encodeName(path).constData(), static_cast<uid_t>(-1), *group) == 0;
}

} // namespace velmor::test
