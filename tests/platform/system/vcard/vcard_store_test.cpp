#include "system/vcard/vcard_snapshot.h"
#include "system/vcard/vcard_store.h"

#include "captured_stderr.h"
#include "file_contents.h"
#include "qt_printers.h"
#include "test_environment.h"
#include "wait_until.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmor;

namespace {

QString fixtureFolder(const QString& name)
{
    return test::sourceDir() + QStringLiteral("/tests/fixtures/vcards/") + name;
}

QStringList lastNames(const VCardSnapshot& snapshot)
{
    QStringList names;
    for (const VCardPerson& person : snapshot.persons())
        names.append(person.lastName.isEmpty() ? person.firstName : person.lastName);
    return names;
}

QStringList memberNames(const VCardSnapshot& snapshot, const VCardGroup& group)
{
    QStringList names;
    for (qsizetype index : group.members)
        names.append(snapshot.persons()[index].lastName);
    return names;
}

QByteArray simpleCard(const QByteArray& uid, const QByteArray& last, const QByteArray& tel)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nN:" + last + ";Test;;;\r\nTEL:" + tel + "\r\nEND:VCARD\r\n";
}

} // namespace

TEST(VCardSnapshot, ReadsFoldersInOrderWithTheirGroups)
{
    const VCardSnapshot snapshot = VCardSnapshot::load({fixtureFolder("addressbook"), fixtureFolder("export")}, VCardLimits{});
    EXPECT_TRUE(snapshot.opened());
    // Files by name within the first folder (and its address-book sub-folder), then the export.
    EXPECT_EQ(lastNames(snapshot),
              (QStringList{"Nonumber", "Doe", "Smith", QStringLiteral("Müller"), "Frank Dawson", "Tim Howes", "Perreault"}));
    ASSERT_EQ(snapshot.groups().size(), 5);
    EXPECT_EQ(snapshot.groups()[0].name, "Suppliers");
    EXPECT_EQ(memberNames(snapshot, snapshot.groups()[0]), QStringList{QStringLiteral("Müller")});
    // Members that are groups or that no card has are left out.
    EXPECT_EQ(snapshot.groups()[1].name, "Team Alpha");
    EXPECT_EQ(memberNames(snapshot, snapshot.groups()[1]), (QStringList{"Doe", "Nonumber"}));
    EXPECT_EQ(snapshot.groups()[2].name, "Team");
    EXPECT_EQ(memberNames(snapshot, snapshot.groups()[2]), QStringList{"Doe"});
    EXPECT_EQ(snapshot.groups()[3].name, "Favourites");
    EXPECT_EQ(snapshot.groups()[4].name, "Research");

    ASSERT_NE(snapshot.personWithUid("4fbe8971-0bc3-424c-9c26-36c3e1eff6b1"), nullptr);
    EXPECT_EQ(snapshot.personWithUid("urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1")->lastName, "Doe");
    EXPECT_EQ(snapshot.personWithUid("nobody"), nullptr);
}

// A large folder is read on several threads; what it gives must not depend on that.
TEST(VCardSnapshot, ManyFilesKeepTheirOrderAndTheirLogLines)
{
    QTemporaryDir dir;
    QStringList expected;
    for (int i = 199; i >= 0; --i) {
        const QByteArray name = QByteArray::number(i).rightJustified(3, '0');
        QByteArray text = simpleCard(name, "P" + name, "+1 555 " + name);
        if (i % 50 == 0)
            text += "BEGIN:VCARD\r\nN:Cut;Short\r\n";
        test::writeFile(dir.filePath(QString::fromLatin1(name) + ".vcf"), text);
        expected.prepend("P" + QString::fromLatin1(name));
    }
    test::CapturedStderr log;
    const VCardSnapshot snapshot = VCardSnapshot::load({dir.path()}, VCardLimits{});
    EXPECT_EQ(lastNames(snapshot), expected);
    EXPECT_EQ(snapshot.personWithUid("123")->lastName, "P123");
    const QStringList malformed = log.linesContaining("malformed card(s) skipped");
    ASSERT_EQ(malformed.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(malformed[i].contains(QStringLiteral("/%1.vcf'").arg(i * 50, 3, 10, QLatin1Char('0')))) << malformed[i].toStdString();
}

TEST(VCardSnapshot, MissingOrFileFoldersDoNotOpen)
{
    QTemporaryDir dir;
    test::writeFile(dir.filePath("plain-file"), "x");
    EXPECT_FALSE(VCardSnapshot::load({dir.filePath("missing")}, VCardLimits{}).opened());
    test::CapturedStderr log;
    EXPECT_FALSE(VCardSnapshot::load({dir.filePath("plain-file")}, VCardLimits{}).opened());
    EXPECT_EQ(log.linesContaining("cannot be read (not a folder)").size(), 1);
    // One readable folder is enough, even an empty one.
    EXPECT_TRUE(VCardSnapshot::load({dir.filePath("missing"), dir.path()}, VCardLimits{}).opened());
}

TEST(VCardSnapshot, HostileFolderSpoilsOnlyItsBadFiles)
{
    QTemporaryDir outside;
    test::writeFile(outside.filePath("secret.vcf"), simpleCard("secret", "Secret", "+1 999"));
    QTemporaryDir dir;
    const QString folder = dir.filePath("contacts");
    QDir().mkpath(folder);
    test::writeFile(folder + "/a-good.vcf", simpleCard("good", "Good", "+1 555 000 0000"));
    QByteArray huge = simpleCard("huge", "Huge", "+1");
    huge += QByteArray(70 * 1024, 'x');
    test::writeFile(folder + "/b-huge.vcf", huge);
    QByteArray garbage(4096, '\0');
    QRandomGenerator generator(19);
    for (char& c : garbage)
        c = char(generator.bounded(256));
    test::writeFile(folder + "/c-garbage.vcf", garbage);
    QFile::copy(fixtureFolder("hostile/truncated.vcf"), folder + "/d-truncated.vcf");
    QFile::copy(fixtureFolder("hostile/photo-uris.vcf"), folder + "/e-photo-uris.vcf");
    QFile::link(outside.filePath("secret.vcf"), folder + "/f-link-out.vcf");
    QFile::link(folder + "/a-good.vcf", folder + "/g-link-in.vcf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/h-pipe.vcf").constData(), 0600), 0);
    test::writeFile(folder + "/i-not-a-card.txt", simpleCard("txt", "Text", "+1"));

    test::CapturedStderr log;
    VCardLimits limits;
    limits.maxFileBytes = 64 * 1024;
    const VCardSnapshot snapshot = VCardSnapshot::load({folder}, limits);
    EXPECT_TRUE(snapshot.opened());
    EXPECT_EQ(lastNames(snapshot), (QStringList{"Good", "Uri", "Url"})); // the link in: read once
    EXPECT_EQ(log.linesContaining("b-huge.vcf' skipped: larger than 65536 bytes").size(), 1);
    EXPECT_EQ(log.linesContaining("d-truncated.vcf': 1 malformed card(s) skipped").size(), 1);
    EXPECT_EQ(log.linesContaining("f-link-out.vcf' leads out of the contacts folder").size(), 1);
    EXPECT_EQ(log.linesContaining("h-pipe.vcf' skipped").size(), 1);
    EXPECT_EQ(log.linesContaining("picture at a URI not fetched").size(), 2);
    EXPECT_EQ(log.linesContaining("secret").size(), 0);
}

// A file is read once, under the first of its names: ten links of a 10 MiB file must
// not make the store hold it eleven times.
TEST(VCardSnapshot, EachFileIsReadOnceWhateverItsNames)
{
    const VCardSnapshot fixture = VCardSnapshot::load({fixtureFolder("links")}, VCardLimits{});
    EXPECT_EQ(lastNames(fixture), (QStringList{"Linked", "Twice"}));
    EXPECT_EQ(fixture.counts().secondNames, 2); // book/alias.vcf and same-team.vcf lead to team.vcf

    QTemporaryDir dir;
    const QString folder = dir.filePath("contacts");
    QDir().mkpath(folder + "/book");
    ASSERT_TRUE(QFile::copy(fixtureFolder("links/team.vcf"), folder + "/a-team.vcf"));
    for (int i = 0; i < 10; ++i) {
        const QByteArray hard = QFile::encodeName(folder + QStringLiteral("/book/hard-%1.vcf").arg(i));
        ASSERT_EQ(::link(QFile::encodeName(folder + "/a-team.vcf").constData(), hard.constData()), 0);
        ASSERT_TRUE(QFile::link(folder + "/a-team.vcf", folder + QStringLiteral("/soft-%1.vcf").arg(i)));
    }
    test::CapturedStderr log;
    const VCardSnapshot snapshot = VCardSnapshot::load({folder, folder + "/book"}, VCardLimits{});
    EXPECT_EQ(lastNames(snapshot), (QStringList{"Linked", "Twice"}));
    EXPECT_EQ(snapshot.readFiles, QStringList{folder + "/a-team.vcf"});
    EXPECT_EQ(snapshot.counts().filesRead, 1);
    EXPECT_EQ(snapshot.counts().secondNames, 30); // the book folder is also listed on its own
    EXPECT_EQ(log.linesContaining("30 file(s) left out: another name of a file read already").size(), 1);
}

// The limits hold for the whole store, whatever the number of files.
TEST(VCardSnapshot, PersonsAndPicturesHaveABudgetForTheWholeStore)
{
    QTemporaryDir dir;
    const QByteArray photo = QByteArray(600, 'p').toBase64();
    for (int file = 0; file < 4; ++file) {
        QByteArray text;
        for (int card = 0; card < 3; ++card) {
            const QByteArray uid = QByteArray::number(file * 3 + card);
            text += "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nN:P" + uid + ";;;;\r\nTEL:+1 555 " + uid +
                    "\r\nPHOTO;ENCODING=b;TYPE=JPEG:" + photo + "\r\nEND:VCARD\r\n";
        }
        test::writeFile(dir.filePath(QStringLiteral("%1.vcf").arg(file)), text);
    }
    VCardLimits limits;
    limits.maxPersons = 7;
    limits.maxTotalPhotoBytes = 5 * 600 + 599;
    test::CapturedStderr log;
    const VCardSnapshot snapshot = VCardSnapshot::load({dir.path()}, limits);
    EXPECT_EQ(lastNames(snapshot), (QStringList{"P0", "P1", "P2", "P3", "P4", "P5", "P6"}));
    QList<bool> withPicture;
    for (const VCardPerson& person : snapshot.persons())
        withPicture.append(!person.imageData.isEmpty());
    EXPECT_EQ(withPicture, (QList<bool>{true, true, true, true, true, false, false}));
    EXPECT_EQ(snapshot.counts().personsLeftOut, 5);
    EXPECT_EQ(snapshot.counts().photosLeftOut, 2);
    EXPECT_EQ(log.linesContaining(QStringLiteral("more than 7 persons: 5 left out, from '%1' on").arg(dir.filePath("2.vcf"))).size(), 1);
    EXPECT_EQ(log.linesContaining("pictures over 3599 bytes in all: 2 left out").size(), 1);
}

TEST(VCardSnapshot, FilesPastTheLimitAreLeftOutWithALogLine)
{
    QTemporaryDir dir;
    for (int i = 0; i < 5; ++i)
        test::writeFile(dir.filePath(QStringLiteral("%1.vcf").arg(i)),
                        simpleCard(QByteArray::number(i), "P" + QByteArray::number(i), "+1"));
    VCardLimits limits;
    limits.maxFiles = 3;
    test::CapturedStderr log;
    const VCardSnapshot snapshot = VCardSnapshot::load({dir.path()}, limits);
    EXPECT_EQ(lastNames(snapshot), (QStringList{"P0", "P1", "P2"}));
    EXPECT_EQ(
        log.linesContaining(QStringLiteral("holds more than 3 vCard files: those after '%1' left out").arg(dir.filePath("2.vcf"))).size(),
        1);
}

// A reading after a change reads the files that changed and takes the others over.
TEST(VCardSnapshot, OnlyChangedFilesAreReadAgain)
{
    QTemporaryDir dir;
    for (int i = 0; i < 50; ++i)
        test::writeFile(dir.filePath(QStringLiteral("%1.vcf").arg(i, 2, 10, QLatin1Char('0'))),
                        simpleCard(QByteArray::number(i), "P" + QByteArray::number(i), "+1"));
    VCardLimits limits;
    limits.recentChangeNs = 0; // the files were written before the first reading began
    const VCardSnapshot first = VCardSnapshot::load({dir.path()}, limits);
    EXPECT_EQ(first.counts().filesRead, 50);

    test::writeFile(dir.filePath("07.vcf"), simpleCard("7", "Seventh", "+1"));
    QFile::remove(dir.filePath("20.vcf"));
    test::writeFile(dir.filePath("99.vcf"), simpleCard("99", "New", "+1"));
    const VCardSnapshot second = VCardSnapshot::load({dir.path()}, limits, &first);
    EXPECT_EQ(second.counts().filesRead, 2);
    EXPECT_EQ(second.counts().filesTakenOver, 48);
    const QStringList names = lastNames(second);
    EXPECT_EQ(names.size(), 50);
    EXPECT_EQ(names.value(7), "Seventh");
    EXPECT_FALSE(names.contains("P20"));
    EXPECT_EQ(names.last(), "New");
    EXPECT_EQ(second.personWithUid("7")->lastName, "Seventh");

    // A file changed just before a reading began is read again the next time: its times
    // may not show a second change within the same tick.
    const VCardSnapshot third = VCardSnapshot::load({dir.path()}, VCardLimits{}, &second);
    EXPECT_EQ(third.counts().filesRead, 50);
}

// What was made of a person (its contact, its search text) serves the same person of the
// next reading: a person of a file taken over is known by its index in the previous
// reading, every other person is new.
TEST(VCardSnapshot, PersonsTakenOverAreKnownInThePreviousReading)
{
    QTemporaryDir dir;
    const QByteArray photo = "PHOTO;ENCODING=b;TYPE=JPEG:" + QByteArray(600, 'p').toBase64() + "\r\n";
    auto twoCards = [&](const QByteArray& name, const QByteArray& extra) -> QByteArray {
        return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + name + "1\r\nN:" + name + "1;;;;\r\n" + extra +
               "END:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + name + "2\r\nN:" + name + "2;;;;\r\nEND:VCARD\r\n";
    };
    test::writeFile(dir.filePath("a.vcf"), twoCards("A", ""));
    test::writeFile(dir.filePath("b.vcf"), twoCards("B", ""));
    test::writeFile(dir.filePath("c.vcf"), twoCards("C", photo));
    test::writeFile(dir.filePath("d.vcf"), twoCards("D", ""));
    VCardLimits limits;
    limits.recentChangeNs = 0;
    const VCardSnapshot first = VCardSnapshot::load({dir.path()}, limits);
    ASSERT_EQ(lastNames(first), (QStringList{"A1", "A2", "B1", "B2", "C1", "C2", "D1", "D2"}));
    EXPECT_EQ(first.previousSerial(), 0u);
    EXPECT_EQ(first.previousIndexes(), std::vector<qsizetype>(8, -1));

    QFile::remove(dir.filePath("a.vcf"));
    test::writeFile(dir.filePath("b.vcf"), twoCards("B", "NOTE:changed\r\n"));
    test::writeFile(dir.filePath("bb.vcf"), twoCards("N", ""));
    const VCardSnapshot second = VCardSnapshot::load({dir.path()}, limits, &first);
    ASSERT_EQ(lastNames(second), (QStringList{"B1", "B2", "N1", "N2", "C1", "C2", "D1", "D2"}));
    EXPECT_NE(second.serial(), first.serial());
    EXPECT_EQ(second.previousSerial(), first.serial());
    EXPECT_EQ(second.previousIndexes(), (std::vector<qsizetype>{-1, -1, -1, -1, 4, 5, 6, 7}));

    // A person whose picture the limits now leave out, or who is left out, is not the same.
    limits.maxTotalPhotoBytes = 100;
    limits.maxPersons = 7;
    const VCardSnapshot third = VCardSnapshot::load({dir.path()}, limits, &second);
    ASSERT_EQ(lastNames(third), (QStringList{"B1", "B2", "N1", "N2", "C1", "C2", "D1"}));
    EXPECT_EQ(third.previousIndexes(), (std::vector<qsizetype>{0, 1, 2, 3, -1, 5, 6}));
}

// Each watched folder takes one of the user's inotify watches: past the cap, the contacts
// folders themselves are still watched.
TEST(VCardStore, WatchesFoldersUpToTheCap)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("contacts");
    for (int i = 0; i < 12; ++i)
        QDir().mkpath(folder + QStringLiteral("/book-%1/sub").arg(i, 2, 10, QLatin1Char('0')));
    const QString second = dir.filePath("second");
    QDir().mkpath(second);
    test::writeFile(folder + "/book-11/one.vcf", simpleCard("one", "One", "+1 111"));
    VCardLimits limits;
    limits.maxWatchedFolders = 5;
    test::CapturedStderr log;
    VCardStore store({folder, second}, limits);
    ASSERT_TRUE(test::waitUntil([&] { return store.generation() >= 1 && !store.watchedPaths().isEmpty(); }));
    QStringList folders;
    for (const QString& path : store.watchedPaths())
        if (QFileInfo(path).isDir())
            folders.append(path);
    EXPECT_EQ(folders.size(), 5);
    EXPECT_TRUE(folders.contains(QFileInfo(folder).canonicalFilePath()));
    EXPECT_TRUE(folders.contains(QFileInfo(second).canonicalFilePath()));
    EXPECT_EQ(log.linesContaining("26 folders, of which the first 5 are watched").size(), 1);
    EXPECT_EQ(lastNames(*store.snapshot()), QStringList{"One"});
}

TEST(VCardStore, SeesCardsAddedChangedAndRemovedWhileRunning)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("contacts");
    QDir().mkpath(folder + "/book");
    test::writeFile(folder + "/book/one.vcf", simpleCard("one", "One", "+1 111"));

    VCardStore store({folder, dir.filePath("later")});
    std::shared_ptr<const VCardSnapshot> first = store.snapshot();
    EXPECT_EQ(lastNames(*first), QStringList{"One"});
    ASSERT_TRUE(test::waitUntil([&] { return store.generation() >= 1; }));
    // Let the first reading's watches be set before the folders change.
    QCoreApplication::processEvents();

    auto changeAndWait = [&](const std::function<void()>& change, const QStringList& expected) {
        const std::uint64_t before = store.generation();
        change();
        EXPECT_TRUE(test::waitUntil([&] { return store.generation() > before && lastNames(*store.snapshot()) == expected; }))
            << lastNames(*store.snapshot()).join(", ").toStdString();
    };
    changeAndWait([&] { test::writeFile(folder + "/book/two.vcf", simpleCard("two", "Two", "+1 222")); }, {"One", "Two"});
    changeAndWait([&] { test::writeFile(folder + "/book/one.vcf", simpleCard("one", "Uno", "+1 111")); }, {"Uno", "Two"});
    changeAndWait([&] { QFile::remove(folder + "/book/two.vcf"); }, {"Uno"});
    // A folder of the list made while running is seen too.
    changeAndWait([&] { test::writeFile(dir.filePath("later/three.vcf"), simpleCard("three", "Three", "+1 3")); }, {"Uno", "Three"});
    // A snapshot taken earlier is never changed.
    EXPECT_EQ(lastNames(*first), QStringList{"One"});
}

namespace {

// A card written as a sync tool writes it: a new file, renamed into place, its times set.
void writeAsASyncToolDoes(const QString& path, const QByteArray& card)
{
    const QString written = path + QStringLiteral(".sync-tmp");
    test::writeFile(written, card);
    ASSERT_EQ(::rename(QFile::encodeName(written).constData(), QFile::encodeName(path).constData()), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0), 0);
}

} // namespace

// Each change of a burst is a watcher event of its own: the store reads once, when the
// burst has settled, and at the latest a bounded time after its first change.
TEST(VCardStore, ABurstOfChangesIsReadOnce)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("contacts");
    QDir().mkpath(folder);
    test::writeFile(folder + "/one.vcf", simpleCard("one", "One", "+1 111"));
    ManualScheduler settling;
    VCardStore store({folder});
    store.setScheduler(settling);
    ASSERT_TRUE(test::waitUntil([&] { return store.generation() == 1 && !store.watchedPaths().isEmpty(); }));
    QCoreApplication::processEvents();

    writeAsASyncToolDoes(folder + "/one.vcf", simpleCard("one", "Uno", "+1 111"));
    writeAsASyncToolDoes(folder + "/two.vcf", simpleCard("two", "Two", "+1 222"));
    ASSERT_TRUE(test::waitUntil([&] { return settling.pendingCount() == 1; }));
    test::waitUntil([] { return false; }, 0.2); // the burst's other events
    EXPECT_EQ(store.generation(), 1u) << "nothing is read before the burst settles";
    settling.advance(VCardStore::kSettleSeconds);
    ASSERT_TRUE(test::waitUntil([&] { return store.generation() == 2; }));
    test::waitUntil([] { return false; }, 0.3);
    EXPECT_EQ(store.generation(), 2u) << "one reading for the burst";
    EXPECT_EQ(lastNames(*store.snapshot()), (QStringList{"Uno", "Two"}));
    // A file watched from this reading on that changed just before it is read once more.
    settling.advance(VCardStore::kSettleSeconds);
    test::waitUntil([] { return false; }, 0.3);
    ASSERT_EQ(settling.pendingCount(), 0u);
    const std::uint64_t settled = store.generation();

    // Changes that never pause are read at the latest kMaxSettleSeconds after the first.
    double waited = 0;
    int round = 0;
    do {
        writeAsASyncToolDoes(folder + "/two.vcf", simpleCard("two", "Two " + QByteArray::number(round++), "+1 222"));
        ASSERT_TRUE(test::waitUntil([&] { return settling.pendingCount() == 1; }));
        test::waitUntil([] { return false; }, 0.1); // the change's events
        settling.advance(VCardStore::kSettleSeconds / 4);
        waited += VCardStore::kSettleSeconds / 4;
    } while (settling.pendingCount() == 1 && waited < 3 * VCardStore::kMaxSettleSeconds);
    EXPECT_LE(waited, VCardStore::kMaxSettleSeconds + VCardStore::kSettleSeconds);
    EXPECT_TRUE(test::waitUntil([&] { return store.generation() > settled; }));
}
