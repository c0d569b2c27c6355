// The call tracker's points through the settings store's real file.

#include "settings_fixture.h"

#include "captured_stderr.h"

#include "connections/CallTracker.h"
#include "connections/PreferencesManager.h"
#include "connections/PreferencesPointsStore.h"

#include "in_memory_secret_store.h"

#include "core/scheduler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing::HasSubstr;

namespace velmor::test {
namespace {

// Each startTracker() wraps the same preferences in a new store, so a second call within a test
// acts like a restart of the program: points carry over only if they reached the file.
class CallTrackerPointsFileTest : public SettingsFixture {
protected:
    void SetUp() override
    {
        preferences = std::make_shared<PreferencesManager>();
        // Set before init(), so that init() already runs with the in-memory secrets.
        preferences->setSecretStore(std::make_shared<InMemorySecretStore>());
        ASSERT_TRUE(preferences->init());
        path = preferences->callTrackerPointsArchivePath();
    }

    std::shared_ptr<CallTracker> startTracker()
    {
        auto tracker = std::make_shared<CallTracker>();
        EXPECT_TRUE(tracker->initWithStore(std::make_shared<PreferencesPointsStore>(preferences), scheduler, scheduler));
        return tracker;
    }
    // A missing or unreadable file gives an empty dictionary, so a comparison with expected
    // entries then fails normally instead of reading an empty optional.
    Dictionary pointsFile() const
    {
        const std::optional<Value> root = PropertyList::readFile(path);
        return root ? root->dictionary() : Dictionary();
    }

    ManualScheduler scheduler{Date{7.2e8}};
    std::shared_ptr<PreferencesManager> preferences;
    QString path;
};

TEST_F(CallTrackerPointsFileTest, PointsSurviveTheFileAsIntegersAfterCallsAndRealsAfterDecay)
{
    auto tracker = startTracker();
    tracker->noteCallForNumber(u"0301"_s);
    tracker->noteCallForNumber(u"+49 30 1234"_s);
    // Counted calls stay in memory until a check saves them; without this one the reset below
    // would lose them.
    tracker->timerCheck(); // as at quit
    tracker.reset();

    EXPECT_EQ(pointsFile(), (Dictionary{{u"+49 30 1234"_s, 10000}, {u"0301"_s, 10000}}));
    EXPECT_TRUE(pointsFile().value(u"0301"_s).isInteger());
    EXPECT_THAT(readFile(path).toStdString(), HasSubstr("<?xml"));

    tracker = startTracker();
    // The order is that of the characters, '+' before '0', and not the order of the calls above.
    EXPECT_EQ(tracker->numbers(), (QStringList{u"+49 30 1234"_s, u"0301"_s}));
    tracker->adjustPoints();
    tracker->timerCheck();
    tracker.reset();

    // One decay multiplies by 0.97716: 10000 becomes 9771.6, which only a real can hold. Reading
    // the points after the next start cuts the fraction off, giving 9771.
    const Value decayed = pointsFile().value(u"0301"_s);
    EXPECT_TRUE(decayed.isReal());
    EXPECT_DOUBLE_EQ(decayed.real(), 9771.6);
    tracker = startTracker();
    EXPECT_EQ(tracker->pointsForNumber(u"+49 30 1234"_s), 9771);
}

TEST_F(CallTrackerPointsFileTest, PointsComeFromTheOlderUserDefaultWhileThereIsNoFile)
{
    // With a file present the user default would not be the source, so the test would prove
    // nothing.
    ASSERT_FALSE(QFile::exists(path));
    defaults().setObject(u"CallTrackerPoints"_s, Dictionary{{u"0301"_s, 5000}});

    const auto tracker = startTracker();

    EXPECT_EQ(tracker->pointsForNumber(u"0301"_s), 5000);
    EXPECT_EQ(pointsFile(), (Dictionary{{u"0301"_s, 5000}})); // written by the first check
}

TEST_F(CallTrackerPointsFileTest, FileEntriesThatAreNoPointsAreDroppedAndRewrittenWithoutAfterTheFileIsKeptAside)
{
    // Only 0301 fits. 1e300 and 9000000000 lie above the 32-bit maximum of 2147483647, -1e12 lies
    // below the minimum, and "many" is no number.
    const QByteArray original = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<plist version=\"1.0\"><dict>\n"
                                "<key>0301</key><integer>20000</integer>\n"
                                "<key>0302</key><real>1e300</real>\n"
                                "<key>0303</key><integer>9000000000</integer>\n"
                                "<key>0304</key><string>many</string>\n"
                                "<key>0305</key><real>-1e12</real>\n"
                                "</dict></plist>\n";
    writeFile(path, original);

    // Capturing has to begin before the start, because the entries are dropped and logged while
    // the tracker loads them.
    CapturedStderr captured;
    const auto tracker = startTracker();
    const QString log = captured.text();

    EXPECT_EQ(tracker->numbers(), QStringList{u"0301"_s});
    EXPECT_EQ(pointsFile(), (Dictionary{{u"0301"_s, 20000}}));
    for (const char* number : {"0302", "0303", "0304", "0305"})
        EXPECT_THAT(log.toStdString(), HasSubstr("Dropping call tracker points of number " + std::string(number) + ":"));
    // The pattern asks for a further suffix after "plist.", so the rewritten file itself does not
    // match and only the copy kept aside is counted.
    const QStringList aside = QDir(QFileInfo(path).path()).entryList({u"CallTrackerPoints.plist.*"_s}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    // Compared byte for byte: the copy still holds the four entries that were dropped.
    EXPECT_EQ(readFile(QFileInfo(path).path() + u'/' + aside.first()), original);
}

} // namespace
} // namespace velmor::test
