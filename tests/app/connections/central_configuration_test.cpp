/*
 * Checks where the preferences manager looks for a fixed configuration file and which files it
 * refuses. Each test puts property lists into folders, each with a marker naming its place, and
 * then asks which marker the search returns. The list of folders comes from the first source that
 * gives one: the user default CentralConfigurationPaths, then a CentralConfigurationPaths.txt in
 * local Application Support, then one in the resources folder, then the built-in list. Within that
 * list the first usable file wins, and an unusable one is logged and passed over.
 */
#include "connections/QKPreferencesManager.h"

#include "settings_fixture.h"
#include "foreign_group.h"

#include <functional>
#include <iostream>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace velmor::test {
namespace {

class CentralConfiguration : public SettingsFixture {
protected:
    // Marks a fixed file by where it lies.
    void putFixedFile(const QString& folder, const QString& marker) { writePlist(fixedFileIn(folder), Dictionary{{"Marker", marker}}); }
    // Runs the whole search again on each call, so a test can change files and ask once more. No
    // value means that no folder gave a usable file.
    std::optional<QString> foundMarker() const
    {
        const auto fixed = manager.retrieveCentralConfigurationDataFromFileNamed(QStringLiteral("org.velmor.test.fixed.plist"));
        if (!fixed)
            return std::nullopt;
        return fixed->value("Marker").string();
    }
    // A bare braced list has no type and its commas would split the macro's arguments, so this
    // wraps it for EXPECT_EQ.
    static QStringList lines(std::initializer_list<QString> items) { return QStringList(items); }

    QKPreferencesManager manager;
};

TEST_F(CentralConfiguration, BuiltInFoldersInSearchOrder)
{
    // Application Support comes before Preferences in each Library, and the user's folders come
    // before the local ones. The applications and resources folders lie between the local and the
    // network Library.
    EXPECT_EQ(manager.centralConfigurationPaths(),
              lines({userApplicationSupport(), userPreferences(), localApplicationSupport(), localPreferences(), applicationsFolder(),
                     resourcesFolder(), networkApplicationSupport(), networkPreferences()}));

    // Without a network Library its two folders are not searched.
    LibraryFolders::setRootsForTesting(rootFolder() + QStringLiteral("/local"), std::nullopt);
    // The root given as std::nullopt is the network one: 8 - 2 = 6 folders remain.
    EXPECT_EQ(manager.centralConfigurationPaths().size(), 6);
}

TEST_F(CentralConfiguration, TheFirstUsableFileWins)
{
    putFixedFile(localPreferences(), QStringLiteral("local preferences"));
    putFixedFile(networkApplicationSupport(), QStringLiteral("network"));
    EXPECT_EQ(foundMarker(), QStringLiteral("local preferences"));

    // Searched before both files written so far, so it takes over at once; the earlier result is
    // not remembered.
    putFixedFile(userPreferences(), QStringLiteral("user preferences"));
    EXPECT_EQ(foundMarker(), QStringLiteral("user preferences"));

    // A folder named like the file is passed over.
    ASSERT_TRUE(QDir().mkpath(fixedFileIn(userApplicationSupport())));
    // The folder made above stands in the very first place searched, so the search has to step
    // over it to reach the file in the second.
    CapturedStderr log;
    EXPECT_EQ(foundMarker(), QStringLiteral("user preferences"));
    EXPECT_TRUE(
        log.text().contains(QStringLiteral("There is a folder at the configuration file path ") + fixedFileIn(userApplicationSupport())));
}

TEST_F(CentralConfiguration, UnusableFilesArePassedOver)
{
    // Lies later in the search order than the broken file, so finding it shows that the search
    // went on after the failure.
    putFixedFile(localPreferences(), QStringLiteral("fallback"));
    const QString path = fixedFileIn(userPreferences());
    const struct {
        const char* what;
        QByteArray contents;
        QString logged;
    } cases[] = {
        {"corrupt XML", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Marker</key><string>broken",
         QStringLiteral("Cannot parse contents of configuration file ") + path},
        {"corrupt binary", QByteArray("bplist00\xd1\x01\x02", 10), QStringLiteral("Cannot parse contents of configuration file ") + path},
        {"an array root", PropertyList::writeXml(Value(Array{"Marker"})),
         QStringLiteral("Contents of configuration file ") + path + QStringLiteral(" are not in the expected format (dictionary).")},
        {"empty", QByteArray(), QStringLiteral("Configuration file ") + path + QStringLiteral(" is empty.")},
    };
    // An administrator's broken file is said whatever the trace keys say (none is on here).
    for (const auto& c : cases) {
        // Each round overwrites the same file, and the expected message names its full path, so an
        // administrator can find it.
        SCOPED_TRACE(c.what);
        writeFile(path, c.contents);
        CapturedStderr log;
        EXPECT_EQ(foundMarker(), QStringLiteral("fallback"));
        EXPECT_TRUE(log.text().contains(c.logged)) << log.text().toStdString();
    }
}

TEST_F(CentralConfiguration, AFolderLineHoldingNulIsRefusedWhole)
{
    // The line "~/nul", a NUL, "more": the system would read the path only up to the NUL,
    // where a file with another configuration lies.
    const QString home = LibraryFolders::homeFolder();
    // Lies exactly where the path would end if it were cut at the NUL.
    writePlist(home + QStringLiteral("/nul"), Dictionary{{"Marker", "cut short"}});
    putFixedFile(home + QStringLiteral("/good"), QStringLiteral("good"));
    const QByteArray fixture = readFile(sourceDir() + QStringLiteral("/tests/fixtures/central_configuration/paths_with_nul.txt"));
    // If the fixture lost its NUL, the line would be an ordinary path and the test would check
    // something else.
    ASSERT_TRUE(fixture.contains('\0'));
    const QString path = localApplicationSupport() + QStringLiteral("/CentralConfigurationPaths.txt");
    writeFile(path, fixture);

    CapturedStderr log;
    // The whole first line is dropped and the second one stays. The "~" is still unexpanded here;
    // it is resolved only when the folder is searched.
    EXPECT_EQ(manager.centralConfigurationPaths(), lines({QStringLiteral("~/good")}));
    EXPECT_EQ(foundMarker(), QStringLiteral("good"));
    EXPECT_TRUE(log.text().contains(QStringLiteral("Line 1 of the central configuration paths file ") + path +
                                    QStringLiteral(" holds a NUL character")))
        << log.text().toStdString();

    // The same folder in the user default, given on the command line (an octal escape).
    defaults().setArguments(
        {QStringLiteral("velmor"), QStringLiteral("-CentralConfigurationPaths"), QStringLiteral("(\"~/nul\\000more\", \"~/good\")")});
    // Makes sure that the escape \000 really arrived as a NUL character, so that the refusal below
    // is not tested on harmless text.
    ASSERT_TRUE(defaults().objectForKey(QStringLiteral("CentralConfigurationPaths")).array().value(0).string().contains(QChar(u'\0')));
    // The user default now stands in place of the folders file, and its entries are held to the
    // same rule: the bad one is left out, the good one is used.
    EXPECT_EQ(manager.centralConfigurationPaths(), lines({QStringLiteral("~/good")}));
    EXPECT_EQ(foundMarker(), QStringLiteral("good"));
    EXPECT_TRUE(log.text().contains(QStringLiteral("Ignoring an entry of CentralConfigurationPaths that holds a NUL character.")))
        << log.text().toStdString();
}

TEST_F(CentralConfiguration, FilesOthersCouldHaveWrittenAreNotUsed)
{
    // The file that has to be found whenever the one in the user's Preferences, which is searched
    // earlier, is refused.
    putFixedFile(localPreferences(), QStringLiteral("trusted"));
    const QString folderPath = userPreferences();
    const QString path = fixedFileIn(folderPath);
    // Each case starts from a clean folder and brings in one fault; the logged text tells that the
    // file was refused for that reason and not for another.
    struct Case {
        const char* what;
        std::function<bool()> arrange; // false: the case cannot be made here
        const char* logged;
    };
    const Case cases[] = {
        {"a file writable by others",
         [&] {
             putFixedFile(folderPath, QStringLiteral("evil"));
             // Mode 0666 lets every user write the file, whoever owns it.
             setMode(path, 0666);
             return true;
         },
         "is writable by others"},
        {"a folder writable by others",
         [&] {
             putFixedFile(folderPath, QStringLiteral("evil"));
             // The file itself keeps its ordinary mode here. Whoever may write to the folder can
             // put another file in its place, so the folder's mode counts too.
             setMode(folderPath, 0777);
             return true;
         },
         "its folder"},
        {"a file its group may write",
         [&] {
             putFixedFile(folderPath, QStringLiteral("evil"));
             // 0660 gives no rights to others, so the fault lies only in the group that may write.
             // The case is made only if the file can be given to a foreign group.
             setMode(path, 0660);
             return giveToForeignGroup(path);
         },
         "is writable by its group"},
        {"a folder its group may write",
         [&] {
             putFixedFile(folderPath, QStringLiteral("evil"));
             // The same for the folder: closed to others, but open to a foreign group.
             setMode(folderPath, 0770);
             return giveToForeignGroup(folderPath);
         },
         "is writable by its group"},
        {"a file owned by another user",
         [&] {
             putFixedFile(folderPath, QStringLiteral("evil"));
             // Giving a file away usually needs root, so for an ordinary user this returns false
             // and the case is skipped.
             return ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
         },
         "is owned by user 65534"},
        {"a named pipe (never waited on)", [&] { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; },
         "is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the last round left, whatever its mode or owner. The pipe case depends on
        // it, because mkfifo fails when the path already exists.
        QFile::remove(path);
        // Takes back the open folder modes of earlier cases, which would otherwise cause the
        // refusal in place of the fault under test.
        setMode(folderPath, 0700);
        if (!c.arrange()) {
            // A case that cannot be made is printed and skipped, so a run without the needed
            // rights still passes but shows what it left out.
            std::cout << "[ INFO ] " << c.what << ": cannot be arranged by this user, not checked\n";
            continue;
        }
        CapturedStderr log;
        EXPECT_EQ(foundMarker(), QStringLiteral("trusted"));
        EXPECT_TRUE(log.text().contains(QStringLiteral("Configuration file ") + path + QStringLiteral(" is not used")))
            << log.text().toStdString();
        EXPECT_TRUE(log.text().contains(QString::fromUtf8(c.logged))) << log.text().toStdString();
    }
    setMode(folderPath, 0700);
}

TEST_F(CentralConfiguration, FoldersFromTheUserDefaultReplaceEverythingElse)
{
    // A folder of its own below the applications folder; it is not in the built-in list, so only
    // the user default can lead to it.
    const QString chosen = applicationsFolder() + QStringLiteral("/chosen");
    putFixedFile(chosen, QStringLiteral("chosen"));
    putFixedFile(userPreferences(), QStringLiteral("built-in"));
    // Both the folders file and the built-in list would lead to the "built-in" marker, so finding
    // "chosen" shows that neither was used.
    writeFile(localApplicationSupport() + QStringLiteral("/CentralConfigurationPaths.txt"), userPreferences().toUtf8() + "\n");

    defaults().setObject(QStringLiteral("CentralConfigurationPaths"), Value(Array{chosen}));
    EXPECT_EQ(manager.centralConfigurationPaths(), lines({chosen}));
    EXPECT_EQ(foundMarker(), QStringLiteral("chosen"));

    // Even an empty list: no folder at all.
    defaults().setObject(QStringLiteral("CentralConfigurationPaths"), Value(Array{}));
    // A list that is set but empty differs from one that is not set: the search does not fall back
    // to the folders file or the built-in folders.
    EXPECT_TRUE(manager.centralConfigurationPaths().isEmpty());
    EXPECT_FALSE(foundMarker());
}

TEST_F(CentralConfiguration, FoldersFile)
{
    const QString a = applicationsFolder() + QStringLiteral("/a");
    const QString b = applicationsFolder() + QStringLiteral("/b");
    struct Case {
        const char* what;
        QByteArray contents;
        QStringList folders;
    };
    // A line feed, a carriage return or the pair of both ends a line, and a break at the very end
    // does not start an empty one. Spaces and "~" are passed on untouched.
    const Case cases[] = {
        {"a final line break adds no folder", (a + u'\n' + b + u'\n').toUtf8(), lines({a, b})},
        {"no final line break", (a + u'\n' + b).toUtf8(), lines({a, b})},
        {"carriage returns and pairs", (a + QStringLiteral("\r\n") + b + QStringLiteral("\r")).toUtf8(), lines({a, b})},
        {"lines as they stand", (QStringLiteral(" ") + a + QStringLiteral("\n~/x")).toUtf8(),
         lines({QStringLiteral(" ") + a, QStringLiteral("~/x")})},
        {"an empty file gives no folder", QByteArray(), lines({})},
    };
    const QString path = localApplicationSupport() + QStringLiteral("/CentralConfigurationPaths.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path, c.contents);
        // For the empty file this expects a list without entries, which is not the same as no
        // list: only a missing list makes the search try the next place.
        EXPECT_EQ(manager.readCentralConfigurationPathsFromFileAt(path), c.folders);
        EXPECT_EQ(manager.centralConfigurationPaths(), c.folders);
    }

    // An empty folders file: neither configuration file is found, even where the built-in list would find one.
    putFixedFile(userPreferences(), QStringLiteral("built-in"));
    writeFile(path, QByteArray());
    // The file in the user's Preferences is there, but the empty folders file has already settled
    // that nothing is searched.
    EXPECT_FALSE(foundMarker());

    // A file that is not UTF-8 counts as not found: the next place is tried.
    writeFile(path, "\xff\xfe/bad\n");
    // The byte 0xff cannot occur in UTF-8, so there is no list at all here, in contrast to the
    // empty file above.
    EXPECT_FALSE(manager.readCentralConfigurationPathsFromFileAt(path));
    writeFile(resourcesFolder() + QStringLiteral("/CentralConfigurationPaths.txt"), b.toUtf8());
    EXPECT_EQ(manager.centralConfigurationPaths(), lines({b}));

    // So does one that others could have written.
    writeFile(path, a.toUtf8());
    // The text is valid and names another folder, a, so getting b again shows that the mode alone
    // made the search move on to the resources folder.
    setMode(path, 0666);
    EXPECT_EQ(manager.centralConfigurationPaths(), lines({b}));
}

TEST_F(CentralConfiguration, FolderPathsExpandTheHomeFolderAndSkipRelativeOnes)
{
    const QString inHome = LibraryFolders::homeFolder() + QStringLiteral("/admin-config");
    putFixedFile(inHome, QStringLiteral("home"));
    const QString working = rootFolder() + QStringLiteral("/working");
    // A bait: if "." were resolved against the working folder, this file would be found first,
    // because "." is the first entry of the list.
    putFixedFile(working, QStringLiteral("working folder"));
    // The working folder belongs to the whole process, so it has to be put back for the tests that
    // follow. The checks in between are EXPECTs, which carry on after a failure, so the last line
    // is still reached.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(working));

    defaults().setObject(QStringLiteral("CentralConfigurationPaths"), Value(Array{".", "~/admin-config"}));
    CapturedStderr log;
    EXPECT_EQ(foundMarker(), QStringLiteral("home"));
    EXPECT_TRUE(log.text().contains(QStringLiteral("is not an absolute path"))) << log.text().toStdString();
    QDir::setCurrent(previous);
}

} // namespace
} // namespace velmor::test
