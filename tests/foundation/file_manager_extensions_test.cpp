/*
 * Checks the file system helpers on real files: telling files from folders, creating chains of
 * folders, and creating files with given permissions. Each test works in its own temporary folder,
 * lays out what it needs there, calls the helper, and then looks at the disk with independent Qt
 * or POSIX calls. The return value alone is not enough, since a failed call must also leave
 * nothing half made.
 */
#include "foundation/file_manager_extensions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

namespace {

// GoogleTest builds a new fixture object for each test, so every test starts with an empty folder,
// which is removed when the object goes.
class FileManagerExtensions : public testing::Test {
protected:
    QString path(const QString& relative) const { return dir.filePath(relative); }

    // The parent folder must exist already, since opening a file does not create it. A failed
    // ASSERT leaves only this helper; the test itself goes on.
    void writeFile(const QString& relative, const QByteArray& bytes = "x") const
    {
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    static unsigned mode(const QString& p)
    {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(p).constData(), &info), 0) << p.toStdString();
        // Drops the file type bits and keeps the permission bits, so the result can be compared
        // with values such as 0700.
        return info.st_mode & 07777;
    }

    static QByteArray contents(const QString& p)
    {
        QFile file(p);
        // A missing or unreadable file gives empty bytes, just like an empty file, so the tests
        // compare with contents that are not empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

TEST_F(FileManagerExtensions, ItemTypesFollowSymbolicLinks)
{
    writeFile(QStringLiteral("file"));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("folder"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("file")), path(QStringLiteral("link-to-file"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("folder")), path(QStringLiteral("link-to-folder"))));
    // The link itself exists, but its target does not, so it counts neither as a file nor as a
    // folder.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("nothing")), path(QStringLiteral("dangling"))));
    // A named pipe exists and is no folder, yet it is not a regular file either. It catches a
    // check that merely asks for "exists and is not a folder".
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("pipe"))).constData(), 0600), 0);

    struct Case {
        const char* item;
        bool regular, folder;
    };
    const Case cases[] = {
        {"file", true, false},      {"link-to-file", true, false}, {"folder", false, true},   {"link-to-folder", false, true},
        {"dangling", false, false}, {"pipe", false, false},        {"missing", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(QKFoundation::isRegularFileAtPath(path(QString::fromUtf8(c.item))), c.regular);
        EXPECT_EQ(QKFoundation::isDirectoryAtPath(path(QString::fromUtf8(c.item))), c.folder);
    }
}

TEST_F(FileManagerExtensions, FolderChainIsCreatedFromTheRoot)
{
    EXPECT_TRUE(QKFoundation::recursivelyCreateDirectoriesInPath(path(QStringLiteral("a/b/c"))));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("a/b/c"))).isDir());
    EXPECT_TRUE(QKFoundation::recursivelyCreateDirectoriesInPath(path(QStringLiteral("a/b/c"))));         // already there
    // The doubled slash, "." and "d/.." drop out, which leaves a/b/e.
    EXPECT_TRUE(QKFoundation::recursivelyCreateDirectoriesInPath(path(QStringLiteral("a//b/./d/../e")))); // standardised
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("a/b/e"))).isDir());

    // A relative path is taken from the root folder, not from the working folder.
    const QString relative = path(QStringLiteral("rel/x")).mid(1);
    // Cutting off the leading slash makes the path relative. Put back under the root, it names the
    // same place in the temporary folder, which is where the last check looks.
    ASSERT_FALSE(QFileInfo(relative).isAbsolute());
    EXPECT_TRUE(QKFoundation::recursivelyCreateDirectoriesInPath(relative));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("rel/x"))).isDir());

    // A regular file in the way.
    writeFile(QStringLiteral("a/plain"));
    EXPECT_FALSE(QKFoundation::recursivelyCreateDirectoriesInPath(path(QStringLiteral("a/plain/below"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("a/plain/below"))));
}

TEST_F(FileManagerExtensions, FolderCreation)
{
    // Has no bits for group or others, so a usual umask such as 022 does not change the mode that
    // the test reads back.
    const QKFoundation::FileAttributes privateFolder{0700};
    EXPECT_FALSE(QKFoundation::createDirectoryAtPath(path(QStringLiteral("p/q")), privateFolder, false)); // parent missing
    EXPECT_TRUE(QKFoundation::createDirectoryAtPath(path(QStringLiteral("p/q")), privateFolder, true));
    // The missing parent gets the given permissions too, not only the last folder.
    EXPECT_EQ(mode(path(QStringLiteral("p"))), 0700u);
    EXPECT_EQ(mode(path(QStringLiteral("p/q"))), 0700u);
    EXPECT_TRUE(QKFoundation::createDirectoryAtPath(path(QStringLiteral("p/q")), privateFolder, true));   // exists: made
    // The last argument also decides about an existing folder: with true it counts as success,
    // with false the call must have made it.
    EXPECT_FALSE(QKFoundation::createDirectoryAtPath(path(QStringLiteral("p/q")), privateFolder, false)); // exists: not new
    writeFile(QStringLiteral("p/file"));
    // An existing regular file is refused even with true.
    EXPECT_FALSE(QKFoundation::createDirectoryAtPath(path(QStringLiteral("p/file")), privateFolder, true));
}

TEST_F(FileManagerExtensions, FileCreationWithDeepCreate)
{
    const QKFoundation::FileAttributes privateFile{0600};
    const QKFoundation::FileAttributes privateFolder{0700};

    EXPECT_FALSE(QKFoundation::createFileAtPath(path(QStringLiteral("x/y/f")), "data", privateFile, privateFolder, false));
    // Not even the first missing parent may be left behind.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("x"))));

    EXPECT_TRUE(QKFoundation::createFileAtPath(path(QStringLiteral("x/y/f")), "data", privateFile, privateFolder, true));
    EXPECT_EQ(contents(path(QStringLiteral("x/y/f"))), "data");
    EXPECT_EQ(mode(path(QStringLiteral("x/y/f"))), 0600u);
    // The parents take the folder permissions, the file its own.
    EXPECT_EQ(mode(path(QStringLiteral("x"))), 0700u);
    EXPECT_EQ(mode(path(QStringLiteral("x/y"))), 0700u);

    // An existing file is replaced whole.
    EXPECT_TRUE(QKFoundation::createFileAtPath(path(QStringLiteral("x/y/f")), "new", privateFile, privateFolder, true));
    // "new" is shorter than "data", so writing over the old bytes without truncating would leave
    // "newa".
    EXPECT_EQ(contents(path(QStringLiteral("x/y/f"))), "new");

    // The parent is a file: nothing is made.
    writeFile(QStringLiteral("flat"));
    EXPECT_FALSE(QKFoundation::createFileAtPath(path(QStringLiteral("flat/f")), "data", privateFile, privateFolder, true));
    // The file that stood in for the parent keeps its contents.
    EXPECT_EQ(contents(path(QStringLiteral("flat"))), "x");
}

} // namespace
