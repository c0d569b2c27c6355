#include "foundation/QKVersionComparator.h"

#include <gtest/gtest.h>

namespace {

TEST(VersionComparator, OrdersReleasesAndPreReleases)
{
    const QStringList ascending = {"1.0a", "1.0b", "1.0", "1.0.1", "1.1", "1.10", "2", "10"};
    for (qsizetype i = 0; i < ascending.size(); ++i) {
        for (qsizetype j = 0; j < ascending.size(); ++j) {
            const int expected = i < j ? -1 : (i > j ? 1 : 0);
            EXPECT_EQ(QKVersionComparator::compareVersion(ascending[i], ascending[j]), expected)
                << ascending[i].toStdString() << " vs " << ascending[j].toStdString();
        }
    }
}

TEST(VersionComparator, ComparesRunsByType)
{
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"4.5.2b3", "4.5.2b4", -1},       // the trailing digit runs decide
        {"1.0b", "1.0B", 1},              // letters compare literally, case counts ("b" > "B")
        {"1.a", "1.1", -1},               // a letter run loses against a digit run
        {"1.a", "1..", -1},               // and against a dot
        {"1.1", "1..", 1},                // a digit run wins against a dot
        {"1..2", "1.2", -1},              // two dots are two runs
        {"99999999999", "2147483647", 0}, // digit runs hold at the 32-bit limit
        {"", "", 0},
        {"", "1", -1},
        {"1", "", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QKVersionComparator::compareVersion(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(VersionComparator, SplitsIntoRuns)
{
    EXPECT_EQ(QKVersionComparator::splitVersionString("4.5.2b3"), QStringList({"4", ".", "5", ".", "2", "b", "3"}));
    EXPECT_EQ(QKVersionComparator::splitVersionString("10..rc12x"), QStringList({"10", ".", ".", "rc", "12", "x"}));
    EXPECT_TRUE(QKVersionComparator::splitVersionString(QString()).isEmpty());
    EXPECT_EQ(QKVersionComparator::typeOfCharacter("."), 2);
    EXPECT_EQ(QKVersionComparator::typeOfCharacter("7a"), 0);
    EXPECT_EQ(QKVersionComparator::typeOfCharacter(".."), 1);
}

TEST(VersionComparator, ReadsATrailingPlusAsPointZero)
{
    EXPECT_EQ(QKVersionComparator::compareVersionWithPlus("4.5+", "4.5"), 1);
    EXPECT_EQ(QKVersionComparator::compareVersionWithPlus("4.5+", "4.5.0"), 0);
    EXPECT_EQ(QKVersionComparator::compareVersionWithPlus("4.5+", "4.5.1"), -1);
    EXPECT_EQ(QKVersionComparator::compareVersionWithPlus("4.5.1", "4.5+"), 1);
    EXPECT_EQ(QKVersionComparator::compareVersionWithPlus("", ""), 0);
}

TEST(VersionComparator, ComparesMajorVersions)
{
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"10.14", "10.15", 0},                               // equally many dots: both lose their last part
        {"10.14.6", "10.14.2", 0}, {"10.14.6", "10.15", -1}, // 10.14 against 10.15
        {"10.15", "10.14.6", 1},   {"11", "10", 1},          // no dot: compared whole
        {"11.0.1", "10", 1},                                 // 11 against 10
        {"6.1.0", "5.19.3", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QKVersionComparator::compareMajorVersion(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

} // namespace
