/*
 * Checks copying and moving of files and folders by QKFileMigrator against a scratch folder on
 * disk. A table provokes the result codes one by one: each row lays out its files, names a source
 * and a destination, and states the code that must come back. The other tests follow whole
 * operations and then read the disk, to show that a refused or failed migration loses neither the
 * source nor the old destination. In the calls for a single file or folder, the flags after the
 * two paths are keep, createParent, overwrite and rename, in that order.
 */
#include "foundation/QKFileMigrator.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Root passes the permission checks that some rows rely on. The effective user id is asked because
// the kernel judges file access by it.
bool runningAsRoot()
{
    return ::geteuid() == 0;
}

// A scratch folder with helpers to lay out files.
class Scratch {
public:
    // This body runs before m_dir is destroyed, so the permissions are back in time for the
    // removal of the folder.
    ~Scratch()
    {
        // Give back write permission everywhere, also to locked folders that a migration
        // moved aside, so the scratch folder can be removed.
        QDirIterator it(m_dir.path(), QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            ::chmod(QFile::encodeName(it.next()).constData(), 0755);
    }

    QString path(const QString& relative) const { return m_dir.filePath(relative); }

    // Creates missing parent folders and replaces an earlier file. A failed open is passed over
    // silently and shows up only in the checks that follow.
    void write(const QString& relative, const QByteArray& contents)
    {
        const QString full = path(relative);
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(contents);
    }

    void makeFifo(const QString& relative) { ::mkfifo(QFile::encodeName(path(relative)).constData(), 0600); }

    // The marker for a missing file keeps it apart from an empty one, so a failed comparison tells
    // which of the two happened.
    QByteArray read(const QString& relative) const
    {
        QFile file(path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Looks at the item itself without following links, so a link counts as existing even when its
    // target is gone.
    bool exists(const QString& relative) const
    {
        struct stat st {};
        return ::lstat(QFile::encodeName(path(relative)).constData(), &st) == 0;
    }

    // Hidden and system entries are included, so that temporary files and pipes left behind are
    // noticed. The order is by name with capitals before small letters: "B.log" comes before
    // "a.log".
    QStringList entries(const QString& relative) const
    {
        return QDir(path(relative)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Hides the system function of the same name within the class, so the "::" in the body is
    // needed.
    void chmod(const QString& relative, mode_t mode) { ::chmod(QFile::encodeName(path(relative)).constData(), mode); }

    // A folder nobody may write in (until the scratch folder goes).
    void lock(const QString& relative) { chmod(relative, 0555); }

private:
    QTemporaryDir m_dir;
};

class MigratorFixture : public testing::Test, public Scratch {};

// Chooses between migrateFileFrom and migrateFolderFrom for a row.
enum class Op { File, Folder };

struct Row {
    const char* name;
    FileMigrationRetvalType expected;
    Op op;
    // Set for rows that provoke the failure through permission bits, which do not stop root.
    bool needsNonRoot;
    // Lays out the scratch folder; returns source and destination (relative; "" passes no path).
    std::function<std::pair<QString, QString>(Scratch&)> setUp;
    // The defaults keep the source and refuse everything else. Rows change them by position, so a
    // row that needs overwrite must also spell out keep and createParent: "true, false, true".
    bool keep = true, createParent = false, overwrite = false, rename = false;
};

// Rows print as their names.
void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

using P = std::pair<QString, QString>;

// The names become part of the test names, so they must be unique and consist of letters, digits
// or underscores.
const Row kRows[] = {
    {"Success", kFileMigrationSuccess, Op::File, false,
     [](Scratch& f) {
         f.write("a.txt", "A");
         return P{"a.txt", "b.txt"};
     }},
    {"SourceNotSpecified", kFileMigrationSourceNotSpecified, Op::File, false,
     [](Scratch&) {
         // No file is written here: the missing source path has to be reported before anything on
         // disk matters.
         return P{"", "b.txt"};
     }},
    {"DestinationNotSpecified", kFileMigrationDestinationNotSpecified, Op::Folder, false,
     [](Scratch& f) {
         f.write("src/a", "A");
         return P{"src", ""};
     }},
    {"SourceDoesNotExist", kFileMigrationSourceDoesNotExist, Op::File, false,
     [](Scratch&) {
         return P{"none.txt", "b.txt"};
     }},
    {"SourceIsFolder", kFileMigrationSourceIsFolder, Op::File, false,
     [](Scratch& f) {
         // The source exists, but a folder is handed to the call for files. The next row does the
         // reverse.
         f.write("src/a", "A");
         return P{"src", "b"};
     }},
    {"SourceIsFile", kFileMigrationSourceIsFile, Op::Folder, false,
     [](Scratch& f) {
         f.write("a.txt", "A");
         return P{"a.txt", "dst"};
     }},
    {"SourceFileUnreadable", kFileMigrationSourceFileUnreadable, Op::File, true,
     [](Scratch& f) {
         f.write("a.txt", "A");
         // Write-only: the file is found, but it cannot be opened for reading.
         f.chmod("a.txt", 0200);
         return P{"a.txt", "b.txt"};
     }},
    {"SourceFileCannotBeRemoved", kFileMigrationSourceFileCannotBeRemoved, Op::File, true,
     [](Scratch& f) {
         f.write("locked/a.txt", "A");
         // Removing a file needs write permission on its folder. The copy can therefore succeed,
         // but with keep set to false the source cannot be deleted afterwards.
         f.lock("locked");
         return P{"locked/a.txt", "b.txt"};
     },
     false},
    {"DestinationParentFolderDoesNotExist", kFileMigrationDestinationParentFolderDoesNotExist, Op::File, false,
     [](Scratch& f) {
         // The parent x/y is missing and createParent stays off.
         f.write("a.txt", "A");
         return P{"a.txt", "x/y/b.txt"};
     }},
    {"DestinationParentFolderIsFile", kFileMigrationDestinationParentFolderIsFile, Op::File, false,
     [](Scratch& f) {
         f.write("a.txt", "A");
         // The direct parent of the destination exists, but as a file.
         f.write("plain", "P");
         return P{"a.txt", "plain/b.txt"};
     }},
    {"DestinationParentFolderCreationFailed", kFileMigrationDestinationParentFolderCreationFailed, Op::File, false,
     [](Scratch& f) {
         // Here the file stands one level higher: the parent plain/x does not exist and cannot be
         // created below a file, even with createParent on. That is why the code differs from the
         // row before.
         f.write("a.txt", "A");
         f.write("plain", "P");
         return P{"a.txt", "plain/x/b.txt"};
     },
     true, true},
    {"DestinationFileExists", kFileMigrationDestinationFileExists, Op::File, false,
     [](Scratch& f) {
         // With both overwrite and rename off, an existing destination stops the call.
         f.write("a.txt", "A");
         f.write("b.txt", "B");
         return P{"a.txt", "b.txt"};
     }},
    {"DestinationFolderExists", kFileMigrationDestinationFolderExists, Op::Folder, false,
     [](Scratch& f) {
         f.write("src/a", "A");
         f.write("dst/b", "B");
         return P{"src", "dst"};
     }},
    {"DestinationIsFolder", kFileMigrationDestinationIsFolder, Op::File, false,
     [](Scratch& f) {
         // Overwriting is on, yet a file does not replace a folder. The next row shows the same
         // for a folder and an existing file.
         f.write("a.txt", "A");
         f.write("dst/b", "B");
         return P{"a.txt", "dst"};
     },
     true, false, true},
    {"DestinationIsFile", kFileMigrationDestinationIsFile, Op::Folder, false,
     [](Scratch& f) {
         f.write("src/a", "A");
         f.write("b.txt", "B");
         return P{"src", "b.txt"};
     },
     true, false, true},
    {"DestinationFileOverwritingFailed", kFileMigrationDestinationFileOverwritingFailed, Op::File, true,
     [](Scratch& f) {
         f.write("a.txt", "A");
         f.write("locked/b.txt", "B");
         // b.txt may be read, but no entry of its folder can be replaced or removed, so
         // overwriting fails although the source is fine.
         f.lock("locked");
         return P{"a.txt", "locked/b.txt"};
     },
     true, false, true},
    {"DestinationFileWritingFailed", kFileMigrationDestinationFileWritingFailed, Op::File, false,
     [](Scratch& f) {
         f.makeFifo("pipe"); // a special file cannot be copied
         return P{"pipe", "b"};
     }},
    {"DestinationFolderOverwritingFailed", kFileMigrationDestinationFolderOverwritingFailed, Op::Folder, true,
     [](Scratch& f) {
         f.write("src/a", "A");
         f.write("dst/sealed/b", "B");
         // The file inside the sealed folder cannot be deleted, so the old dst cannot be cleared
         // away as a whole.
         f.lock("dst/sealed");
         return P{"src", "dst"};
     },
     true, false, true},
    {"DestinationFolderWritingFailed", kFileMigrationDestinationFolderWritingFailed, Op::Folder, false,
     [](Scratch& f) {
         f.write("src/a", "A");
         // One item that cannot be copied makes the whole folder fail, although src/a could be
         // copied.
         f.makeFifo("src/pipe");
         return P{"src", "dst"};
     }},
};

// Each row gets its own object and with it a fresh scratch folder, so rows cannot disturb each
// other.
class ResultCodes : public testing::TestWithParam<Row>, public Scratch {};

TEST_P(ResultCodes, Answer)
{
    const Row& row = GetParam();
    if (row.needsNonRoot && runningAsRoot())
        GTEST_SKIP() << "needs a user whom file permissions bind; running as root";
    // Must come before the call, since it creates the files that the two paths refer to.
    const auto [source, destination] = row.setUp(*this);
    // An empty name has to stay an empty path. Sent through path(), it would turn into the scratch
    // folder itself, and the "not specified" codes could not be reached.
    const QString s = source.isEmpty() ? QString() : path(source);
    const QString d = destination.isEmpty() ? QString() : path(destination);
    const FileMigrationRetvalType result =
        row.op == Op::File ? QKFileMigrator::migrateFileFrom(s, d, row.keep, row.createParent, row.overwrite, row.rename)
                           : QKFileMigrator::migrateFolderFrom(s, d, row.keep, row.createParent, row.overwrite, row.rename);
    EXPECT_EQ(result, row.expected);
}

// Uses the row's name in place of its index, so that a failure shows the code concerned.
INSTANTIATE_TEST_SUITE_P(EveryCode, ResultCodes, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

TEST_F(MigratorFixture, ClashWithoutOverwritingKeepsBothOrRenames)
{
    write("src/Notes.txt", "new");
    write("dst/Notes.txt", "old");
    // All that could resolve the clash is off, so the call must change neither file.
    EXPECT_EQ(QKFileMigrator::migrateFileFrom(path("src/Notes.txt"), path("dst/Notes.txt"), true, false, false, false),
              kFileMigrationDestinationFileExists);
    EXPECT_EQ(read("dst/Notes.txt"), "old");
    EXPECT_EQ(read("src/Notes.txt"), "new");

    // Rename picks the next free name, "Notes 1.txt". The second such call finds that taken and
    // uses "Notes 2.txt"; as it does not keep the source, it is a move.
    EXPECT_EQ(QKFileMigrator::migrateFileFrom(path("src/Notes.txt"), path("dst/Notes.txt"), true, false, false, true),
              kFileMigrationSuccess);
    EXPECT_EQ(QKFileMigrator::migrateFileFrom(path("src/Notes.txt"), path("dst/Notes.txt"), false, false, false, true),
              kFileMigrationSuccess);
    // A space sorts before a dot, which is why the numbered names come before "Notes.txt".
    EXPECT_EQ(entries("dst"), QStringList({"Notes 1.txt", "Notes 2.txt", "Notes.txt"}));
    EXPECT_EQ(read("dst/Notes 2.txt"), "new");
    EXPECT_FALSE(exists("src/Notes.txt")); // moved the second time
}

TEST_F(MigratorFixture, OverwritingReplacesAndMovingRemovesTheSource)
{
    write("src/tree/inner/deep.txt", "deep");
    write("src/tree/top.txt", "top");
    write("dst/tree/stale.txt", "stale");
    // Neither keeps the source nor stops at the existing folder: a move that overwrites.
    EXPECT_EQ(QKFileMigrator::migrateFolderFrom(path("src/tree"), path("dst/tree"), false, false, true, false), kFileMigrationSuccess);
    EXPECT_EQ(read("dst/tree/inner/deep.txt"), "deep");
    EXPECT_EQ(read("dst/tree/top.txt"), "top");
    // The old folder is replaced as a whole, not merged with the new one; otherwise stale.txt
    // would still be there.
    EXPECT_FALSE(exists("dst/tree/stale.txt"));
    EXPECT_FALSE(exists("src/tree"));
    EXPECT_EQ(entries("dst"), QStringList({"tree"})); // no temporary left behind
}

TEST_F(MigratorFixture, CreatesMissingParentsAndExpandsTheHome)
{
    write("a.txt", "A");
    // The "~" stands for the real home folder, so this test needs a temporary folder there besides
    // the scratch folder. It is removed when the object goes.
    QTemporaryDir inHome(QDir::home().filePath(QStringLiteral("migrate-XXXXXX")));
    ASSERT_TRUE(inHome.isValid());
    // Three levels, x/y/z, are missing below the temporary folder, so createParent has to make
    // more than the direct parent.
    const QString relativeToHome = QStringLiteral("~/") + QFileInfo(inHome.path()).fileName() + QStringLiteral("/x/y/z/a.txt");
    EXPECT_EQ(QKFileMigrator::migrateFileFrom(path("a.txt"), relativeToHome, true, true, false, false), kFileMigrationSuccess);
    QFile copy(inHome.filePath(QStringLiteral("x/y/z/a.txt")));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "A");
}

// The copy goes to a temporary sibling first: a failed copy leaves the old destination.
TEST_F(MigratorFixture, AFailedCopyKeepsTheOldDestination)
{
    write("src/a", "new");
    // The pipe makes the copy fail although src/a itself could be copied.
    makeFifo("src/pipe");
    write("dst/a", "old");
    EXPECT_EQ(QKFileMigrator::migrateFolderFrom(path("src"), path("dst"), false, false, true, false),
              kFileMigrationDestinationFolderWritingFailed);
    EXPECT_EQ(read("dst/a"), "old");
    // Only the two folders of the layout remain, so the temporary sibling has been cleared away.
    EXPECT_EQ(entries(""), QStringList({"dst", "src"}));
    // The call asked for a move, but the source may go only after a complete copy.
    EXPECT_EQ(read("src/a"), "new");
}

// Overwriting an item with itself, or copying a folder into itself, would lose the source.
TEST_F(MigratorFixture, RefusesOverlappingSourceAndDestination)
{
    write("a.txt", "A");
    write("tree/inner/b.txt", "B");
    // A second name for tree. Comparing the path texts would not reveal that both lead to the same
    // folder.
    QFile::link(path("tree"), path("alias"));
    struct Case {
        const char* what;
        Op op;
        const char* source;
        const char* destination;
        FileMigrationRetvalType expected;
    };
    // Overwriting is on in all these calls, so only the check for overlap can stop them. Replacing
    // tree by tree/inner, for example, would delete the source along with the old tree. A
    // destination that is the source or contains it reports "exists"; one inside the source
    // reports that writing failed.
    const Case cases[] = {
        {"file onto itself", Op::File, "a.txt", "a.txt", kFileMigrationDestinationFileExists},
        {"file onto itself through ..", Op::File, "a.txt", "tree/../a.txt", kFileMigrationDestinationFileExists},
        {"folder onto itself through a link", Op::Folder, "tree", "alias", kFileMigrationDestinationFolderExists},
        {"folder onto its parent", Op::Folder, "tree/inner", "tree", kFileMigrationDestinationFolderExists},
        {"folder into itself", Op::Folder, "tree", "tree/inner/copy", kFileMigrationDestinationFolderWritingFailed},
        {"folder into itself through a link", Op::Folder, "alias", "tree/copy", kFileMigrationDestinationFolderWritingFailed},
    };
    // All rows run on the same files, so each must leave them as they were for the next one. The
    // checks after the loop confirm this at the end.
    for (const Case& c : cases) {
        const FileMigrationRetvalType result =
            c.op == Op::File ? QKFileMigrator::migrateFileFrom(path(c.source), path(c.destination), false, false, true, false)
                             : QKFileMigrator::migrateFolderFrom(path(c.source), path(c.destination), false, false, true, false);
        EXPECT_EQ(result, c.expected) << c.what;
    }
    EXPECT_EQ(read("a.txt"), "A");
    EXPECT_EQ(read("tree/inner/b.txt"), "B");
    // No "copy" folder may have been started inside the source.
    EXPECT_EQ(entries("tree"), QStringList({"inner"}));
    EXPECT_EQ(entries("tree/inner"), QStringList({"b.txt"}));
}

TEST_F(MigratorFixture, MigratesFilesOfOneExtensionAtTheTopLevel)
{
    write("src/a.log", "a");
    write("src/B.log", "b");
    write("src/c.LOG", "c");
    write("src/.hidden.log", "h");
    write("src/notes.txt", "n");
    // Only files directly in the source folder are taken. This folder matches by name and its
    // inner.log by extension, but neither is migrated.
    write("src/sub.log/inner.log", "i"); // a folder, even with the extension
    write("dst/a.log", "old");

    // The result has one entry for each file that was tried. With these flags B.log is moved,
    // a.log meets the old file in dst, the hidden file is left out, and c.LOG does not match
    // because case counts.
    const QMap<QString, FileMigrationRetvalType> results =
        QKFileMigrator::migrateFilesWithExtension("log", path("src"), path("dst"), false, false, false, false, false);
    const QMap<QString, FileMigrationRetvalType> expected = {{"B.log", kFileMigrationSuccess},
                                                             {"a.log", kFileMigrationDestinationFileExists}};
    EXPECT_EQ(results, expected);
    EXPECT_EQ(entries("dst"), QStringList({"B.log", "a.log"}));
    // B.log alone has left the source; a.log stays because its migration was refused.
    EXPECT_EQ(entries("src"), QStringList({".hidden.log", "a.log", "c.LOG", "notes.txt", "sub.log"}));

    // A null extension takes files of any extension. B.log is missing from the keys because the
    // first call moved it away, and the flags now let in the hidden file and replace the old
    // a.log.
    const QMap<QString, FileMigrationRetvalType> all =
        QKFileMigrator::migrateFilesWithExtension(QString(), path("src"), path("dst"), true, true, false, true, false);
    EXPECT_EQ(all.keys(), QStringList({".hidden.log", "a.log", "c.LOG", "notes.txt"}));
    EXPECT_EQ(read("dst/a.log"), "a");

    // With no file to blame, a missing path is reported as a single entry under a null key.
    EXPECT_EQ(QKFileMigrator::migrateFilesWithExtension("log", QString(), path("dst"), false, true, false, false, false),
              (QMap<QString, FileMigrationRetvalType>{{QString(), kFileMigrationSourceNotSpecified}}));
    EXPECT_EQ(QKFileMigrator::migrateFilesWithExtension("log", path("src"), "", false, true, false, false, false),
              (QMap<QString, FileMigrationRetvalType>{{QString(), kFileMigrationDestinationNotSpecified}}));
    // A source folder that does not exist gives an empty result, not an error entry, so callers
    // cannot tell it from a folder without matching files.
    EXPECT_TRUE(QKFileMigrator::migrateFilesWithExtension("log", path("none"), path("dst"), false, true, false, false, false).isEmpty());
}

TEST(FileMigratorTexts, DescribesCodesAndFailures)
{
    EXPECT_EQ(QKFileMigrator::descriptionOfFileMigrationRetvalType(kFileMigrationSuccess), "success");
    EXPECT_EQ(QKFileMigrator::descriptionOfFileMigrationRetvalType(kFileMigrationDestinationFolderWritingFailed),
              "writing the destination folder failed");
    // A number without a text of its own falls back to a general one.
    EXPECT_EQ(QKFileMigrator::descriptionOfFileMigrationRetvalType(FileMigrationRetvalType(99)), "unknown error");

    // An entry under the null key concerns the whole call, so its text has no file name in front.
    EXPECT_EQ(QKFileMigrator::descriptionOfFileMigrationErrorsIn({{QString(), kFileMigrationDestinationNotSpecified}}),
              "the destination path was not specified");
    // Failures are listed in key order, joined by commas, and successful files are left out.
    EXPECT_EQ(QKFileMigrator::descriptionOfFileMigrationErrorsIn({{"b.txt", kFileMigrationDestinationFileExists},
                                                                  {"A.txt", kFileMigrationSourceFileUnreadable},
                                                                  {"c.txt", kFileMigrationSuccess}}),
              "A.txt: the source file cannot be read, b.txt: the destination file already exists");
    EXPECT_EQ(QKFileMigrator::descriptionOfFileMigrationErrorsIn({{"c.txt", kFileMigrationSuccess}}), "");
}

TEST_F(MigratorFixture, UniquePathsCountUp)
{
    // With these two names taken, counting with a space must go on to "Notes 2.txt", while without
    // a text in between "Notes1.txt" is free at once.
    write("Notes.txt", "");
    write("Notes 1.txt", "");
    write("README", "");
    write("dir.d/file", "");
    // A free path comes back unchanged, without a number.
    EXPECT_EQ(QKFileMigrator::uniquePathForPathUsingIntermediateString(path("Fresh.txt"), QStringLiteral(" ")), path("Fresh.txt"));
    EXPECT_EQ(QKFileMigrator::uniquePathForPathUsingIntermediateString(path("Notes.txt"), QStringLiteral(" ")), path("Notes 2.txt"));
    EXPECT_EQ(QKFileMigrator::uniquePathForPathUsingIntermediateString(path("Notes.txt"), std::nullopt), path("Notes1.txt"));
    // The number goes before the extension, and the dot is written even when the extension is
    // empty.
    EXPECT_EQ(QKFileMigrator::uniquePathForPathUsingIntermediateString(path("README"), QStringLiteral("-")), path("README-1."));
    // The dot in the folder name does not start an extension; only the last part of the path is
    // numbered.
    EXPECT_EQ(QKFileMigrator::uniquePathForPathUsingIntermediateString(path("dir.d/file"), QStringLiteral(" ")), path("dir.d/file 1."));
    // One attempt covers only "Notes 1.txt", which is taken. With 0 no numbered name is tried at
    // all, so both calls give no path.
    EXPECT_EQ(QKFileMigrator::uniquePathForPathUsingIntermediateStringMaxAttempts(path("Notes.txt"), QStringLiteral(" "), 1), std::nullopt);
    EXPECT_EQ(QKFileMigrator::uniquePathForPathUsingIntermediateStringMaxAttempts(path("Notes.txt"), QStringLiteral(" "), 0), std::nullopt);
}

} // namespace
