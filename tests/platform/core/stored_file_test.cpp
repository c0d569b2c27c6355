#include "core/stored_file.h"

#include "core/atomic_write.h"
#include "core/regular_file.h"
#include "file_contents.h"
#include "log_capture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using velmor::RegularFileRead;
using velmor::StoredFile;
using velmor::SymbolicLinks;
using velmor::test::readFile;
using velmor::test::writeFile;

namespace {

constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

unsigned modeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

bool isRegularFile(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// The files of a user's data folder, and one outside it that a link may point at.
class StoredFileTest : public testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.path() + QStringLiteral("/data/") + name; }
    QString outside() const { return m_dir.path() + QStringLiteral("/elsewhere/target"); }

    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(m_dir.path() + QStringLiteral("/data")));
        writeFile(outside(), "someone else's file");
    }
    void makeLinkOutside(const QString& at) const { ASSERT_TRUE(QFile::link(outside(), at)); }
    // Lets others write the data folder: a link found there may be anybody's.
    void shareDataFolder() const { ASSERT_EQ(::chmod(QFile::encodeName(path(QString())).constData(), 0777), 0); }
    static void makeFifo(const QString& at) { ASSERT_EQ(::mkfifo(QFile::encodeName(at).constData(), 0600), 0); }
    // Everything moved aside from `name`, whatever kind of file it is.
    QStringList aside(const QString& name) const
    {
        return QDir(m_dir.path() + QStringLiteral("/data"))
            .entryList({name + QStringLiteral(".corrupt-*")}, QDir::Files | QDir::System | QDir::Hidden);
    }

    QTemporaryDir m_dir;
};

TEST_F(StoredFileTest, AtomicWriteReplacesALinkAndNeverWritesThroughIt)
{
    const QString at = path(QStringLiteral("points.plist"));
    shareDataFolder();
    makeLinkOutside(at);
    QString error;
    ASSERT_TRUE(velmor::writeFileAtomically(at, "mine", kOwnerOnly, &error)) << error.toStdString();
    EXPECT_EQ(readFile(outside()), "someone else's file");
    EXPECT_TRUE(isRegularFile(at));
    EXPECT_EQ(readFile(at), "mine");
    EXPECT_EQ(modeOf(at), 0600u);
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(QDir(QFileInfo(at).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList{"points.plist"});
}

TEST_F(StoredFileTest, AtomicWriteGivesTheModeAskedForWhateverTheOldFileHad)
{
    const QString at = path(QStringLiteral("open"));
    writeFile(at, "old");
    ASSERT_TRUE(
        QFile::setPermissions(at, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther | QFileDevice::WriteOther));
    ASSERT_TRUE(velmor::writeFileAtomically(at, "new", kOwnerOnly));
    EXPECT_EQ(modeOf(at), 0600u);
    EXPECT_EQ(readFile(at), "new");
}

TEST_F(StoredFileTest, OnlyRegularFilesAreOpenedAndNoneBlocks)
{
    const QString fifo = path(QStringLiteral("fifo"));
    makeFifo(fifo);
    const QString link = path(QStringLiteral("link"));
    shareDataFolder();
    makeLinkOutside(link);
    const QString folder = path(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString plain = path(QStringLiteral("plain"));
    writeFile(plain, "text");

    struct Case {
        QString at;
        SymbolicLinks links;
        RegularFileRead::Status expected;
    };
    const Case cases[] = {
        {fifo, SymbolicLinks::Follow, RegularFileRead::Status::NotRegular},
        {link, SymbolicLinks::Refuse, RegularFileRead::Status::NotRegular},
        {link, SymbolicLinks::Follow, RegularFileRead::Status::Opened},
        {link, SymbolicLinks::FollowPrivate, RegularFileRead::Status::RefusedLink},
        {folder, SymbolicLinks::Refuse, RegularFileRead::Status::Folder},
        {path(QStringLiteral("absent")), SymbolicLinks::Refuse, RegularFileRead::Status::Missing},
        {plain, SymbolicLinks::Refuse, RegularFileRead::Status::Opened},
    };
    for (const Case& c : cases) {
        const RegularFileRead read = velmor::readRegularFile(c.at, c.links);
        EXPECT_EQ(read.status, c.expected) << c.at.toStdString() << ": " << read.reason.toStdString();
    }
    EXPECT_EQ(velmor::readRegularFile(plain, SymbolicLinks::Refuse).contents, "text");
}

// A named pipe is moved aside and replaced by the file. A link that others could have set
// is left as it is: neither read nor written, whether through it or over it.
TEST_F(StoredFileTest, APipeIsMovedAsideAndALinkOthersCouldHaveSetIsKept)
{
    shareDataFolder();
    for (const bool asLink : {true, false}) {
        const QString name = asLink ? QStringLiteral("linked.plist") : QStringLiteral("piped.plist");
        SCOPED_TRACE(name.toStdString());
        const QString at = path(name);
        if (asLink)
            makeLinkOutside(at);
        else
            makeFifo(at);

        velmor::test::LogCapture log;
        StoredFile file(at, [](const QByteArray&) { return true; });
        EXPECT_EQ(file.read([](const QByteArray& bytes) { return std::optional<QByteArray>(bytes); }), std::nullopt);
        EXPECT_EQ(aside(name).size(), asLink ? 0 : 1);
        const QString expectedLine = asLink ? QStringLiteral("file '") + at + QStringLiteral("' is a symbolic link that is not followed")
                                            : QStringLiteral("file '") + at + QStringLiteral("' was not read");
        EXPECT_EQ(log.captured().filter(expectedLine).size(), 1) << log.captured().join(u'\n').toStdString();

        EXPECT_EQ(file.write("saved"), !asLink);
        EXPECT_EQ(file.write("saved"), !asLink);
        EXPECT_EQ(log.captured().size(), 1) << log.captured().join(u'\n').toStdString(); // said once
        EXPECT_EQ(QFileInfo(at).isSymLink(), asLink);
        if (!asLink) {
            EXPECT_EQ(readFile(at), "saved");
        }
        EXPECT_EQ(readFile(outside()), "someone else's file");
    }
}

// A dotfiles link: the user's own link, in a folder only they can write, to a file kept
// elsewhere. The file is read through it, replaced beside itself, moved aside there when
// damaged; the link stays a link. Links that others may have placed on the way are not
// followed.
TEST_F(StoredFileTest, TheUsersOwnLinkIsFollowedForReadingAndWriting)
{
    const QString repository = m_dir.path() + QStringLiteral("/dotfiles");
    const QString target = repository + QStringLiteral("/points.plist");
    writeFile(target, "kept in the repository");
    const QString at = path(QStringLiteral("points.plist"));
    ASSERT_EQ(::chmod(QFile::encodeName(path(QString())).constData(), 0700), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("../dotfiles/points.plist"), at)); // relative, as dotfiles tools make them

    const RegularFileRead read = velmor::readRegularFile(at, SymbolicLinks::FollowPrivate);
    EXPECT_EQ(read.status, RegularFileRead::Status::Opened) << read.reason.toStdString();
    EXPECT_EQ(read.contents, "kept in the repository");
    EXPECT_EQ(QFileInfo(velmor::storedFileLocation(at)).canonicalFilePath(), QFileInfo(target).canonicalFilePath());

    StoredFile file(at, [](const QByteArray& bytes) { return bytes != "damaged"; });
    EXPECT_EQ(file.read([](const QByteArray& bytes) { return std::optional<QByteArray>(bytes); }), QByteArray("kept in the repository"));
    ASSERT_TRUE(file.write("saved"));
    EXPECT_TRUE(QFileInfo(at).isSymLink());
    EXPECT_EQ(readFile(target), "saved");
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_EQ(QDir(repository).entryList(QDir::Files | QDir::Hidden), QStringList{"points.plist"}); // no temporary file left
    EXPECT_EQ(QDir(path(QString())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList{"points.plist"});

    // Damaged: the file it leads to goes aside in its own folder, the link stays.
    writeFile(target, "damaged");
    velmor::test::LogCapture log;
    StoredFile again(at, [](const QByteArray& bytes) { return bytes != "damaged"; });
    EXPECT_EQ(again.read([](const QByteArray& bytes) { return bytes == "damaged" ? std::nullopt : std::optional<QByteArray>(bytes); }),
              std::nullopt);
    EXPECT_EQ(QDir(repository).entryList({QStringLiteral("points.plist.corrupt-*")}, QDir::Files).size(), 1);
    EXPECT_TRUE(QFileInfo(at).isSymLink());
    ASSERT_TRUE(again.write("fresh"));
    EXPECT_EQ(readFile(target), "fresh");

    // A link on the way that lies in a folder others can write is refused.
    const QString shared = m_dir.path() + QStringLiteral("/shared");
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
    ASSERT_TRUE(QFile::link(outside(), shared + QStringLiteral("/hop")));
    const QString viaShared = path(QStringLiteral("via-shared"));
    ASSERT_TRUE(QFile::link(shared + QStringLiteral("/hop"), viaShared));
    EXPECT_EQ(velmor::readRegularFile(viaShared, SymbolicLinks::FollowPrivate).status, RegularFileRead::Status::RefusedLink);
    ASSERT_TRUE(velmor::writeFileAtomically(viaShared, "mine", kOwnerOnly));
    EXPECT_TRUE(isRegularFile(viaShared));
    EXPECT_EQ(readFile(outside()), "someone else's file");

    // A loop of links leads nowhere.
    const QString loop = path(QStringLiteral("loop"));
    ASSERT_TRUE(QFile::link(loop, loop));
    EXPECT_EQ(velmor::readRegularFile(loop, SymbolicLinks::FollowPrivate).status, RegularFileRead::Status::RefusedLink);
}

} // namespace
