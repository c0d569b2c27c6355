/*
 * Checks the helper functions for velmor dictionaries, arrays and values by running tables of
 * inputs against fixed results. One group reads stored values as booleans, integers and floats,
 * another prints collections on one line, and the rest cover array operations, numbered unique
 * names and parsing property-list text. The tests share no state: each builds its own data, and a
 * failing row is named by a trace or message. Where two helpers should agree, such as the set and
 * dictionary forms of the unique-name search, both are run on the same row.
 */
#include "foundation/collection_extensions.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;
using namespace QKFoundation;
using velmor::Array;
using velmor::Dictionary;
using velmor::Value;

namespace {

// ---- Dictionary readers

TEST(DictionaryReaders, ReadEveryStoredFormAsTheSystemDoes)
{
    // Holds one entry for each stored form. The key "absent" used in the table below is left out
    // on purpose, so that row exercises a missing key.
    const Dictionary entries{
        {u"yesText"_s, u"yes"_s},
        {u"YESText"_s, u"YES"_s},
        {u"noText"_s, u"NO"_s},
        {u"trueText"_s, u"true"_s},
        {u"leadingNumberText"_s, u"12abc"_s},
        {u"negativeText"_s, u"  -5"_s},
        {u"hugeText"_s, u"99999999999"_s},
        {u"decimalText"_s, u"2.5"_s},
        {u"one"_s, 1},
        {u"zero"_s, 0},
        {u"half"_s, 0.5},
        {u"twoAndAHalf"_s, 2.5},
        {u"threePointNine"_s, 3.9},
        {u"minusThreePointNine"_s, -3.9},
        {u"beyond32Bits"_s, std::int64_t{2147483648}},
        {u"boolTrue"_s, true},
        {u"boolFalse"_s, false},
        {u"array"_s, Array{1}},
        {u"dictionary"_s, Dictionary{{u"a"_s, 1}}},
    };
    // Text and numbers follow different rules when they leave the 32-bit range: the text
    // "99999999999" stops at 2147483647, while the stored number 2147483648 wraps round to the
    // lowest 32-bit value.
    const struct {
        QString key;
        // For numbers this follows the truncated integer: 0.5 reads as false although its float is
        // not zero, and 2.5 reads as true.
        bool boolean;
        // Fractions are cut towards zero, so 3.9 gives 3 and -3.9 gives -3. Text is read up to the
        // first character that does not fit: "12abc" gives 12 and "yes" gives 0.
        std::int64_t integer;
        float real;
    } cases[] = {
        {u"absent"_s, false, 0, 0.0f},
        {u"yesText"_s, true, 0, 0.0f},
        {u"YESText"_s, true, 0, 0.0f},
        {u"noText"_s, false, 0, 0.0f},
        {u"trueText"_s, false, 0, 0.0f},
        {u"leadingNumberText"_s, true, 12, 12.0f},
        {u"negativeText"_s, true, -5, -5.0f},
        {u"hugeText"_s, true, 2147483647, 99999999999.0f},
        {u"decimalText"_s, true, 2, 2.5f},
        {u"one"_s, true, 1, 1.0f},
        {u"zero"_s, false, 0, 0.0f},
        {u"half"_s, false, 0, 0.5f},
        {u"twoAndAHalf"_s, true, 2, 2.5f},
        {u"threePointNine"_s, true, 3, 3.9f},
        {u"minusThreePointNine"_s, true, -3, -3.9f},
        {u"beyond32Bits"_s, true, std::numeric_limits<std::int32_t>::min(), 2147483648.0f},
        {u"boolTrue"_s, true, 1, 1.0f},
        {u"boolFalse"_s, false, 0, 0.0f},
        {u"array"_s, false, 0, 0.0f},
        {u"dictionary"_s, false, 0, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        EXPECT_EQ(boolForKey(entries, c.key), c.boolean);
        // Reads the looked-up value directly; it has to agree with the lookup by key, also for the
        // absent one.
        EXPECT_EQ(boolValue(entries.value(c.key)), c.boolean);
        EXPECT_EQ(integerForKey(entries, c.key), c.integer);
        // Compares with a small tolerance, because values such as 99999999999 and 3.9 have no
        // exact float form.
        EXPECT_FLOAT_EQ(floatForKey(entries, c.key), c.real);
    }
}

// ---- Descriptions

TEST(CondensedDescription, WritesCollectionsOnOneLineAndNestsThem)
{
    // Empty collections have their own spacing: an empty array prints two spaces between its
    // brackets, an empty dictionary one. Dictionary entries each end in a semicolon, while array
    // elements are only separated by commas.
    const struct {
        const char* what;
        Value value;
        QString expected;
    } cases[] = {
        {"empty array", Array{}, u"(  )"_s},
        {"empty dictionary", Dictionary{}, u"{ }"_s},
        {"array", Array{u"x"_s, 1, u"two words"_s}, u"( x, 1, two words )"_s},
        {"dictionary in case-insensitive key order, nested array", Dictionary{{u"b"_s, 1}, {u"A"_s, Array{u"x"_s, u"y"_s}}},
         u"{ A = ( x, y ); b = 1; }"_s},
        {"dictionary in an array", Array{Dictionary{{u"k"_s, u"v"_s}}, Array{}}, u"( { k = v; }, (  ) )"_s},
        {"a text as it is", u"a \"quoted\" text"_s, u"a \"quoted\" text"_s},
        {"a number", 42, u"42"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(condensedDescription(c.value), c.expected) << c.what;

    // Passes the array and the dictionary themselves, not a Value variable as the table does.
    EXPECT_EQ(condensedDescription(Array{u"a"_s, u"b"_s}), u"( a, b )"_s);
    EXPECT_EQ(condensedDescription(Dictionary{{u"Key"_s, u"v"_s}}), u"{ Key = v; }"_s);
}

// ---- Arrays

TEST(ArrayOperations, FirstObjectAndEmptiness)
{
    EXPECT_TRUE(firstObject(Array{}).isNull());
    EXPECT_TRUE(isEmpty(Array{}));
    EXPECT_EQ(firstObject(Array{u"a"_s, u"b"_s}), Value(u"a"_s));
    // An array holding one null value is not empty. A null result from firstObject therefore does
    // not prove that the array has no elements.
    EXPECT_FALSE(isEmpty(Array{Value()}));
}

TEST(ArrayOperations, RemovesDuplicatesKeepingFirstOccurrences)
{
    // Equality decides what a duplicate is: 1 and 1.0 are equal, so the second goes, but the text
    // "1" stays. Nested arrays compare element by element in order, so {2, 1} is kept beside {1,
    // 2}.
    const struct {
        Array elements;
        Array expected;
    } cases[] = {
        {{u"a"_s, u"b"_s, u"a"_s, u"c"_s, u"b"_s}, {u"a"_s, u"b"_s, u"c"_s}},
        {{1, 1.0, u"1"_s, 2}, {1, u"1"_s, 2}},
        {{Array{1, 2}, Array{1, 2}, Array{2, 1}}, {Array{1, 2}, Array{2, 1}}},
        {{}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(arrayByRemovingDuplicateObjects(c.elements), c.expected) << condensedDescription(c.elements).toStdString();
}

TEST(ArrayOperations, CompareCountSortsLongerArraysFirst)
{
    QList<Array> arrays{{1}, {1, 2, 3}, {}, {1, 2}};
    // A negative result means that the first array is the longer one, so sorting with "< 0" puts
    // {1, 2, 3} first and the empty array last.
    std::stable_sort(arrays.begin(), arrays.end(), [](const Array& a, const Array& b) { return compareCount(a, b) < 0; });
    EXPECT_EQ(arrays, (QList<Array>{{1, 2, 3}, {1, 2}, {1}, {}}));
    // Only the counts matter; different elements still compare as equal.
    EXPECT_TRUE(compareCount(Array{1}, Array{2}) == 0);
}

// ---- Unique names

TEST(UniqueNames, NumberTheNameUntilItIsFree)
{
    const QSet<QString> taken{u"Line"_s, u"Line 1"_s, u"Port"_s, u"Port1"_s, u"Port2"_s};
    const struct {
        const char* what;
        QString name;
        std::optional<QString> intermediate;
        // Limits the numbered candidates, not the name itself: a free name is returned even with
        // 0. For "Port", two attempts try Port1 and Port2 and give up, while five reach Port3.
        std::uint64_t attempts;
        std::optional<QString> expected;
    } cases[] = {
        {"free name", u"Other"_s, u" "_s, 5, u"Other"_s},
        {"free name without attempts", u"Other"_s, std::nullopt, 0, u"Other"_s},
        {"with an intermediate text", u"Line"_s, u" "_s, 5, u"Line 2"_s},
        {"without one", u"Line"_s, std::nullopt, 5, u"Line1"_s},
        {"several taken", u"Port"_s, std::nullopt, 5, u"Port3"_s},
        {"attempts run out", u"Port"_s, std::nullopt, 2, std::nullopt},
        {"no attempts", u"Line"_s, u" "_s, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(uniqueStringForString(taken, c.name, c.intermediate, c.attempts), c.expected);
        // Carries the same taken names as keys, so both functions must give the same answer. The
        // stored values play no part.
        Dictionary dictionary;
        for (const QString& key : taken)
            dictionary.insert(key, true);
        EXPECT_EQ(uniqueKeyForKey(dictionary, c.name, c.intermediate, c.attempts), c.expected);
    }
    // Leaves out the number of attempts, so the default has to allow at least one.
    EXPECT_EQ(uniqueKeyForKey(Dictionary{{u"Line"_s, 1}}, u"Line"_s, u"-"_s), u"Line-1"_s);
    EXPECT_EQ(uniqueKeyForKey(Dictionary{{u"Line"_s, 1}}, u"Free"_s, std::nullopt), u"Free"_s);
}

// ---- Reading property-list text

TEST(DictionaryFromText, ReadsOldStyleAndXmlTextOnlyWhenItIsADictionary)
{
    // The ports are texts, not numbers: the unquoted 1 and 2 in the old-style form must come out
    // as strings, just like the XML elements.
    const Dictionary expected{{u"name"_s, u"Line 1"_s}, {u"ports"_s, Array{u"1"_s, u"2"_s}}};
    EXPECT_EQ(dictionaryWithContentsOfString(u"{ name = \"Line 1\"; ports = (1, 2); }"_s), expected);
    EXPECT_EQ(dictionaryWithContentsOfString(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                             u"<key>name</key><string>Line 1</string>"
                                             u"<key>ports</key><array><string>1</string><string>2</string></array>"
                                             u"</dict></plist>"_s),
              expected);

    // The first two are well formed but hold an array and a string; the last two break off early.
    // Both kinds give no dictionary, not an empty one.
    for (const QString& text : {u"( a, b )"_s, u"\"just text\""_s, u"{ name = "_s, u"<plist><dict><key>a</key>"_s})
        EXPECT_EQ(dictionaryWithContentsOfString(text), std::nullopt) << text.toStdString();
}

} // namespace
