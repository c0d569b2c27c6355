// Files and folders that must be trusted, on real files: their modes, groups and links.

#include "core/trusted_file.h"
#include "core/trusted_folder.h"

#include "file_contents.h"
#include "foreign_group.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmor::test {
namespace {

using Status = TrustedFileRead::Status;

// Builds folders, files and links under a temporary root with exact modes, so that a test can vary
// one permission and leave the rest private.
class TrustedFileTest : public ::testing::Test {
protected:
    // A folder of the user's, mode 0700, with a file of the user's, mode 0600.
    QString folder(const QString& name, mode_t mode = 0700)
    {
        const QString path = root.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        // mkpath() applies the umask, so the wanted mode is set explicitly; 0777 could otherwise
        // come out as 0755.
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        return path;
    }
    QString file(const QString& folderPath, mode_t mode = 0600)
    {
        // The name is fixed, so a second call for the same folder overwrites the first file; the
        // cases use a folder of their own each.
        const QString path = folderPath + QStringLiteral("/script.js");
        writeFile(path, "function cleared() {}\n");
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        return path;
    }
    static void link(const QString& target, const QString& path)
    {
        // The target is stored as given. A relative one is resolved from the folder that holds the
        // link, which the ../ targets below depend on.
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
    }

    QTemporaryDir root;
};

TEST_F(TrustedFileTest, WhatOthersCouldHaveWrittenIsRefused)
{
    // The group cases need a group that is not the user's private one. Without it the whole test
    // is skipped, not just those cases.
    const std::optional<gid_t> foreign = foreignGroup();
    if (!foreign)
        GTEST_SKIP() << "the user belongs to no group but its own private one";

    struct Case {
        const char* what;
        // A function and not a ready path, so that the files are made when the case runs and
        // failures in making them carry its trace.
        std::function<QString()> make; // the path to read
        Status status;
        const char* reason; // part of the reason, when refused
    };
    const QList<Case> cases = {
        {"a private file in a private folder", [&] { return file(folder(QStringLiteral("private"))); }, Status::Read, ""},
        {"a file others may write", [&] { return file(folder(QStringLiteral("o")), 0602); }, Status::Untrusted, "writable by others"},
        {"a file its group may write",
         [&] {
             // With mode 0620 the group may write but not read, and the folder stays 0700, so the
             // file's own mode is what gets it refused.
             const QString path = file(folder(QStringLiteral("g")), 0620);
             EXPECT_TRUE(giveToForeignGroup(path));
             return path;
         },
         Status::Untrusted, "writable by its group"},
        {"a file in a folder its group may write",
         [&] {
             // The file inside is 0600; the refusal comes from the folder, where a group member
             // could swap the file for another.
             const QString shared = folder(QStringLiteral("shared"), 0775);
             EXPECT_TRUE(giveToForeignGroup(shared));
             return file(shared);
         },
         Status::Untrusted, "writable by its group"},
        {"a link in a folder anyone may write, to a trusted file",
         [&] {
             // Target and target folder would pass by themselves. The 0777 folder holding the link
             // decides, since others could point the link elsewhere.
             const QString target = file(folder(QStringLiteral("safe")));
             const QString path = folder(QStringLiteral("open"), 0777) + QStringLiteral("/link.js");
             link(target, path);
             return path;
         },
         Status::Untrusted, "writable by others"},
        {"a link whose own target is a link in a folder anyone may write",
         [&] {
             // Two hops: mine/link.js leads to open2/middle.js, which leads to safe2/script.js.
             // Both ends are private, so checking just the first link and the final file would
             // miss the middle; the reason has to name open2.
             const QString target = file(folder(QStringLiteral("safe2")));
             const QString middle = folder(QStringLiteral("open2"), 0777) + QStringLiteral("/middle.js");
             link(target, middle);
             const QString path = folder(QStringLiteral("mine")) + QStringLiteral("/link.js");
             link(QStringLiteral("../open2/middle.js"), path);
             return path;
         },
         Status::Untrusted, "open2"},
        {"a link in a trusted folder, to a trusted file",
         [&] {
             // The counterpart of the refused links: being a link is no ground for refusal when
             // the folders on the way are private.
             const QString target = file(folder(QStringLiteral("safe3")));
             const QString path = folder(QStringLiteral("mine3")) + QStringLiteral("/link.js");
             link(QStringLiteral("../safe3/script.js"), path);
             return path;
         },
         Status::Read, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TrustedFileRead read = readTrustedFile(c.make());
        EXPECT_EQ(read.status, c.status) << read.reason.toStdString();
        EXPECT_TRUE(read.reason.contains(QLatin1StringView(c.reason))) << read.reason.toStdString();
        // A refused file must hand over no contents, so a caller that ignores the status gets
        // nothing to run.
        EXPECT_EQ(read.contents.isEmpty(), c.status != Status::Read);
    }
}

TEST_F(TrustedFileTest, AFolderItsGroupMayWriteIsNotTrustedForCode)
{
    const QString shared = folder(QStringLiteral("Scripts"), 0775);
    if (!giveToForeignGroup(shared))
        GTEST_SKIP() << "the user belongs to no group but its own private one";
    const TrustedFolderCheck check = checkTrustedFolder(shared);
    EXPECT_EQ(check.status, TrustedFolderCheck::Status::Untrusted);
    EXPECT_TRUE(check.reason.contains(QStringLiteral("writable by its group"))) << check.reason.toStdString();
    // Takes away just the group's write bit (0775 to 0755). The folder still belongs to the
    // foreign group, so the check turns on who may write and not on which group it is.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0755), 0);
    EXPECT_EQ(checkTrustedFolder(shared).status, TrustedFolderCheck::Status::Trusted);
}

// The user's own private group writes for the user alone: the usual 0775 and 0664 of a
// desktop that gives each user a group of their own are trusted.
TEST_F(TrustedFileTest, TheUsersOwnPrivateGroupMayWrite)
{
    // The test applies where the user's primary group has the user's own name and lists either
    // nobody or the user first.
    const struct passwd* user = ::getpwuid(::geteuid());
    const struct group* group = user ? ::getgrgid(user->pw_gid) : nullptr;
    if (!group || QString::fromLocal8Bit(group->gr_name) != QString::fromLocal8Bit(user->pw_name) ||
        (group->gr_mem && group->gr_mem[0] && QByteArray(group->gr_mem[0]) != user->pw_name))
        GTEST_SKIP() << "the user has no private group of its own";
    const QString shared = folder(QStringLiteral("own"), 0775);
    // An owner of -1 leaves the owner unchanged. The group is set explicitly because a new folder
    // can take its group from its parent instead of from the user.
    ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), static_cast<uid_t>(-1), user->pw_gid), 0);
    const QString path = file(shared, 0664);
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), static_cast<uid_t>(-1), user->pw_gid), 0);
    const TrustedFileRead read = readTrustedFile(path);
    EXPECT_EQ(read.status, Status::Read) << read.reason.toStdString();
}

} // namespace
} // namespace velmor::test
