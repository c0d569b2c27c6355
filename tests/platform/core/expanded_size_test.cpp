#include "core/expanded_size.h"

#include "core/property_list.h"

#include <gtest/gtest.h>

#include <limits>

using velmor::Array;
using velmor::Dictionary;
using velmor::expandedSize;
using velmor::PropertyList;
using velmor::Value;

namespace {

constexpr auto kNoLimit = std::numeric_limits<std::uint64_t>::max();

// The bytes the XML writer writes for the value, between "<plist ...>" and "</plist>".
qsizetype writtenSize(const Value& v)
{
    const QByteArray xml = PropertyList::writeXml(v);
    const QByteArray open = "<plist version=\"1.0\">\n";
    return xml.size() - (xml.indexOf(open) + open.size()) - QByteArray("</plist>\n").size();
}

// Text, data, collections and their indentation as the writer writes them; numbers and
// dates at their longest.
TEST(ExpandedSize, IsTheSizeOfTheXmlForm)
{
    const Value shared(Array{"a", Dictionary{{"k", "v"}}});
    const struct {
        const char* what;
        Value value;
    } exact[] = {
        {"booleans", Array{true, false}},
        {"escaped text", Value(QStringLiteral("a&b<c>d\re\"f"))},
        {"text beyond ASCII", Value(QStringLiteral("\u00e9\u20ac\U0001F600"))},
        {"data", Value::data(QByteArray("\x01\x02\x03\x04", 4))},
        {"empty collections", Array{Array{}, Dictionary{}}},
        {"nesting", Dictionary{{"outer", Dictionary{{"inner", Array{Array{"deep"}}}}}, {"k&y", "x"}}},
        {"shared parts", Array{shared, Dictionary{{"again", shared}}, shared}},
    };
    for (const auto& c : exact) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(expandedSize(c.value, kNoLimit), static_cast<std::uint64_t>(writtenSize(c.value)));
    }
    for (const Value& v : {Value(0), Value(-9223372036854775807LL - 1), Value::fromUnsigned(18446744073709551615ULL), Value(0.1),
                           Value(-1.2345678901234567e-300), Value(velmor::Date{-1e17})}) {
        SCOPED_TRACE(v.description().toStdString());
        EXPECT_GE(expandedSize(v, kNoLimit), static_cast<std::uint64_t>(writtenSize(v)));
    }
}

// Shared parts are measured once: a graph of 2^60 leaves is measured at once, and a value
// past the limit is over it without being counted to the end.
TEST(ExpandedSize, CountsSharedPartsWhereTheyStandAndStopsPastTheLimit)
{
    Value level("leaf");
    for (int i = 0; i < 60; ++i)
        level = Value(Array{level, level});
    EXPECT_GT(expandedSize(level, 1'000'000), 1'000'000u);
    EXPECT_GT(expandedSize(level, kNoLimit - 1), kNoLimit - 1);

    const Value small(Array(3, Value("x")));
    const std::uint64_t size = expandedSize(small, kNoLimit);
    EXPECT_EQ(expandedSize(small, size), size);
    EXPECT_GT(expandedSize(small, size - 1), size - 1);
}

} // namespace
