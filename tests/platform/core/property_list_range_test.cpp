// Both property-list forms carry the same range of values, read and written: whatever
// either reader takes, the writers write back, so nothing read can make a later save fail.
#include "core/property_list.h"

#include "file_contents.h"
#include "test_environment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmor;
using testing::HasSubstr;

namespace {

QByteArray fixture(const char* name)
{
    return test::readFile(test::sourceDir() + QStringLiteral("/tests/fixtures/settings/") + QString::fromLatin1(name));
}

std::string text(const QString& s)
{
    return s.toStdString();
}

// What was read is written back by the binary writer, and by the XML writer but for the
// characters XML alone cannot carry (control characters, U+FFFE, U+FFFF).
void expectWritableBack(const Value& read)
{
    QString error;
    const QByteArray binary = PropertyList::writeBinary(read, &error);
    ASSERT_FALSE(binary.isEmpty()) << text(error);
    const std::optional<Value> back = PropertyList::read(binary, &error);
    ASSERT_TRUE(back) << text(error);
    EXPECT_EQ(*back, read);
    error.clear();
    if (PropertyList::writeXml(read, &error).isEmpty()) {
        EXPECT_THAT(text(error), HasSubstr("which XML cannot carry"));
    }
}

TEST(PropertyListRange, ValuesBeyondTheRangeFailAStrictReadAndAreLeftOutOfALenientOne)
{
    const struct {
        const char* file;
        Dictionary kept;                  // what a lenient read keeps
        std::vector<const char*> leftOut; // a part of each line it notes, in order
    } cases[] = {
        {"last_run_1e300.plist",
         {{"DialWindowState", Value("NO")}, {"BonjourEnabled", Value("NO")}},
         {"\"CallTrackerLastRun\": the date 1e+300"}},
        {"fixed_nan_inf.plist",
         {{"CalledContactListLimit", Value(-std::numeric_limits<double>::infinity())},
          {"CallerIDDuration", Value(std::numeric_limits<double>::quiet_NaN())},
          {"DisplayCallerID", Value("NO")}},
         {"\"CallTrackerLastRun\": the date -1e+300"}},
        {"unwritable_values.plist",
         {{"control character", Value(u"bell\u0007")},
          {"nested", Value(Dictionary{{"kept", Value(1)}, {"list", Value(Array{Value("ok")})}})},
          {"kept", Value("value")}},
         {"\"lone surrogate\": a string holds the lone surrogate U+d800", "lone surrogate U+dc00", "\"NaN date\": the date nan",
          "\"date\": the date 2.30584e+18", "the date -inf", "lone surrogate U+dbff"}},
        {"out_of_range.plist",
         {{"DialWindowState", Value("NO")}, {"list", Value(Array{Value("kept")})}},
         {"\"CalledContactListLimit\": the <integer> \"99999999999999999999\"", "\"CallerIDDuration\": the <real> \"1e400\"",
          "\"CallTrackerLastRun\": the <date>", "the <integer> \"-9223372036854775809\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray bytes = fixture(c.file);
        ASSERT_FALSE(bytes.isEmpty());

        QString error;
        EXPECT_FALSE(PropertyList::read(bytes, &error));
        EXPECT_THAT(text(error), testing::AnyOf(HasSubstr("beyond what property lists hold"), HasSubstr("lone surrogate")));

        QStringList leftOut;
        const std::optional<Value> read = PropertyList::read(bytes, &error, nullptr, &leftOut);
        ASSERT_TRUE(read) << text(error);
        EXPECT_EQ(*read, Value(c.kept)) << text(read->description());
        ASSERT_EQ(leftOut.size(), static_cast<qsizetype>(c.leftOut.size())) << text(leftOut.join(u'\n'));
        for (size_t i = 0; i < c.leftOut.size(); ++i)
            EXPECT_THAT(text(leftOut.at(static_cast<qsizetype>(i))), HasSubstr(c.leftOut[i]));
        expectWritableBack(*read);
    }
}

TEST(PropertyListRange, AValueBeyondTheRangeAtTheTopFailsEvenALenientRead)
{
    const QByteArray date = QByteArray("bplist00\x33", 9) + QByteArray::fromHex("7e37e43c8800759c") + QByteArray(1, '\x08') +
                            QByteArray(6, '\0') + QByteArray("\x01\x01", 2) + QByteArray::fromHex("0000000000000001") +
                            QByteArray(8, '\0') + QByteArray::fromHex("0000000000000011");
    const QByteArray xml("<plist version=\"1.0\"><date>100000000000-01-01T00:00:00Z</date></plist>");
    const QByteArray text("(\"\\UD800\")");
    for (const QByteArray& bytes : {date, xml, text}) {
        QString error;
        QStringList leftOut;
        EXPECT_FALSE(PropertyList::read(bytes, &error, nullptr, &leftOut)) << bytes.toHex().constData();
        EXPECT_FALSE(error.isEmpty());
    }
}

// The rule as a property: every change of one byte of the hostile fixtures that still
// reads, strictly or leniently, reads as something both writers write back.
TEST(PropertyListRange, EveryValueEitherReaderTakesIsWrittenBack)
{
    int read = 0;
    for (const char* name : {"last_run_1e300.plist", "fixed_nan_inf.plist", "unwritable_values.plist", "out_of_range.plist"}) {
        const QByteArray original = fixture(name);
        for (qsizetype at = 0; at < original.size(); ++at) {
            for (const char byte : {'\x00', '\x7f', '\xff', static_cast<char>(original[at] ^ 0x40)}) {
                QByteArray bytes = original;
                bytes[at] = byte;
                for (const bool lenient : {false, true}) {
                    QStringList leftOut;
                    const std::optional<Value> value = PropertyList::read(bytes, nullptr, nullptr, lenient ? &leftOut : nullptr);
                    if (!value)
                        continue;
                    ++read;
                    SCOPED_TRACE(testing::Message() << name << " byte " << at << " = " << int(static_cast<uchar>(byte)));
                    expectWritableBack(*value);
                    if (testing::Test::HasFailure())
                        return;
                }
            }
        }
    }
    EXPECT_GT(read, 1000); // the sweep reached the values, not only the readers' faults
}

} // namespace
