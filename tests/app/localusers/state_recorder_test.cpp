/*
 * Runs BJRecorder against real files in a private home folder, with a manual clock that stays at
 * kNow, so ages and file names can be worked out beforehand. Two tests fill the folder with files
 * of chosen size and age, call the static cleanLogDir and look at what is left. The other two set
 * up a recorder on the folder and check what is on disk while it lives and after it has gone. The
 * fixture does not create the folder, so each test makes it before putting anything there.
 */
#include "localusers/BJRecorder.h"

#include "core/property_list.h"
#include "core/scheduler.h"

#include "captured_stderr.h"
#include "file_contents.h"
#include "qt_printers.h"
#include "test_environment.h"
#include "wait_until.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using velmor::Value;

namespace {

// 2026-01-02 03:04:05 UTC
const velmor::Date kNow = velmor::Date::fromUnixTime(1767323045.0);

class StateRecorderTest : public testing::Test {
protected:
    QString folder() const { return home.stateHome() + u"/Bonjour"_s; }

    // The file with `bytes` bytes, last changed `age` seconds before kNow.
    void makeEntry(const QString& name, qint64 bytes, double age)
    {
        // `name` may hold a subfolder, as in "locked/inner", but that subfolder must exist
        // already.
        const QString path = folder() + u'/' + name;
        velmor::test::writeFile(path, QByteArray(bytes, 'l'));
        QFile file(path);
        // The time is set after the content, since writing would move it to the real present.
        // setFileTime needs an open file. A failed ASSERT leaves only this helper, and the calling
        // test goes on.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const auto when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>((kNow.unixTime() - age) * 1000), Qt::UTC);
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    }
    // Sorted by name and without subfolders, so expected lists must be in name order and a folder
    // left behind does not show up.
    QStringList entries() const { return QDir(folder()).entryList(QDir::Files, QDir::Name); }

    velmor::Array states(const QString& path) const
    {
        // A file that is not there yet reads as an empty list, which lets a test poll while it
        // waits for the first write.
        const auto root = velmor::PropertyList::readFile(path);
        return root ? root->value(u"states"_s).array() : velmor::Array{};
    }

    velmor::test::PrivateHome home;
    velmor::ManualScheduler clock{kNow};
};

TEST_F(StateRecorderTest, PruningRemovesOldestFirstWhileTooOldOrTooLarge)
{
    struct Case {
        const char* what;
        std::vector<std::tuple<QString, qint64, double>> files; // name, bytes, age
        QStringList left;
    };
    const double week = BJRecorder::kMaxLogAgeSeconds;
    // The limits are inclusive: 5,000,000 bytes in all and an age of exactly a week both stay.
    // With four files of 2,000,000 bytes the total is 8,000,000; d (age 40) goes, then b (age 30),
    // and at 4,000,000 the pruning stops, so a and c are left.
    const std::vector<Case> cases = {
        {"empty folder", {}, {}},
        {"5,000,000 bytes and nothing old stays", {{u"a"_s, 3'000'000, 10}, {u"b"_s, 2'000'000, 20}}, {u"a"_s, u"b"_s}},
        {"one byte more removes the oldest", {{u"a"_s, 3'000'000, 10}, {u"b"_s, 2'000'001, 20}}, {u"a"_s}},
        {"oldest first until small enough",
         {{u"a"_s, 2'000'000, 10}, {u"b"_s, 2'000'000, 30}, {u"c"_s, 2'000'000, 20}, {u"d"_s, 2'000'000, 40}},
         {u"a"_s, u"c"_s}},
        {"exactly at the cutoff stays", {{u"a"_s, 10, week}, {u"b"_s, 10, 5}}, {u"a"_s, u"b"_s}},
        {"older than a week goes", {{u"a"_s, 10, week + 1}, {u"b"_s, 10, week + 100}, {u"c"_s, 10, 5}}, {u"c"_s}},
    };
    for (const Case& c : cases) {
        // Files left from the case before would count towards the total size, so each case starts
        // with an empty folder.
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        for (const auto& [name, bytes, age] : c.files)
            makeEntry(name, bytes, age);
        velmor::test::CapturedStderr captured;
        BJRecorder::cleanLogDir(folder(), clock);
        EXPECT_EQ(entries(), c.left) << c.what;
    }
    BJRecorder::cleanLogDir(home.path() + u"/missing"_s, clock); // ends at once
}

TEST_F(StateRecorderTest, AnEntryThatCannotBeRemovedIsLoggedOnceAndSkipped)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root removes files from a read-only folder";
    // mkpath makes the parents too, so this also creates the log folder itself.
    QDir().mkpath(folder() + u"/locked"_s);
    makeEntry(u"locked/inner"_s, 10, 1);
    makeEntry(u"old"_s, 10, BJRecorder::kMaxLogAgeSeconds + 10);
    // The inner file has to exist before this: without write permission on the folder nothing can
    // be added to it or removed from it, which is what makes its removal fail.
    QFile::setPermissions(folder() + u"/locked"_s, QFile::ReadOwner | QFile::ExeOwner);
    const auto when =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>((kNow.unixTime() - BJRecorder::kMaxLogAgeSeconds - 20) * 1000), Qt::UTC);
    QFile(folder() + u"/locked"_s).setFileTime(when, QFileDevice::FileModificationTime);
    velmor::test::CapturedStderr captured;
    BJRecorder::cleanLogDir(folder(), clock);
    // Write permission comes back before the checks, so that the inner file can be deleted again
    // whatever they find.
    QFile::setPermissions(folder() + u"/locked"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(captured.text().count(u"Could not remove log file"_s), 1) << captured.text().toStdString();
    // The locked folder is no file and so is not listed; the empty list shows that "old" went in
    // spite of the failure.
    EXPECT_EQ(entries(), QStringList{});
}

// Four calls of addUserInfo leave three states, because the empty dictionary adds none. The first
// state reaches the disk while the recorder lives, the other two when it is destroyed at the end
// of the inner block. The file then holds all three, not just the late ones.
TEST_F(StateRecorderTest, WritesTheHistoryWholeAndABurstTogether)
{
    QDir().mkpath(folder());
    makeEntry(u"ancient"_s, 10, BJRecorder::kMaxLogAgeSeconds * 2);
    QString path;
    {
        BJRecorder recorder;
        // A pause that never ends by itself: the second write comes only with the end.
        ASSERT_TRUE(recorder.initWithBonjourLogFolder(folder(), u"own state"_s, clock, std::chrono::hours(1)));
        EXPECT_EQ(entries(), QStringList{}) << "made without pruning";
        // Copied out because the file is read again after the recorder has gone.
        path = recorder.pathOfBonjourLogfile();
        EXPECT_EQ(path, folder() + u"/own state  #"_s + QString::number(::getpid()) + u"  2026-01-02 03.04.05 +0000.xml.plist"_s);

        recorder.addUserInfo({{u"name"_s, u"Ann"_s}});
        recorder.addUserInfo({});
        // Without this wait Bob and Cid could be added before the first write and land in it, and
        // the check for a single state below would fail.
        ASSERT_TRUE(velmor::test::waitUntil([&] { return states(path).size() == 1; }));
        recorder.addUserInfo({{u"name"_s, u"Bob"_s}});
        recorder.addUserInfo({{u"name"_s, u"Cid"_s}});
        EXPECT_EQ(states(path).size(), 1) << "a second write within the pause";
    }
    const velmor::Array written = states(path);
    // An ASSERT, since the lines below read elements 0 and 2.
    ASSERT_EQ(written.size(), 3);
    EXPECT_EQ(written.at(0), Value(velmor::Dictionary{{u"name"_s, u"Ann"_s}}));
    EXPECT_EQ(written.at(2), Value(velmor::Dictionary{{u"name"_s, u"Cid"_s}}));
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
}

// Setting up succeeds and names a path, but the file itself comes only with the first state:
// neither the setup nor the destructor may leave an empty one.
TEST_F(StateRecorderTest, ARecorderNeverHandedAnythingWritesNoFile)
{
    QDir().mkpath(folder());
    {
        BJRecorder recorder;
        ASSERT_TRUE(recorder.initWithBonjourLogFolder(folder(), u"peer state"_s, clock, std::chrono::hours(1)));
    }
    EXPECT_EQ(entries(), QStringList{});
}

} // namespace
