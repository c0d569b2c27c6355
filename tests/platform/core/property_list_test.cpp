/*
 * Tests PropertyList from both ends: values are written as XML or binary and must come back equal,
 * and hand-built bytes must be read as expected or refused with an error text. The helpers at the
 * top supply one value holding every type and deeply nested input in three forms, and the tests
 * share them. Most tests walk a table of named cases through one loop, so a new edge case usually
 * needs just a new row. The later tests cover the older text syntax, .strings tables built on it,
 * and writing and reading files on disk.
 */
#include "core/property_list.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <limits>

using namespace velmor;

namespace {

// ---- fixtures ----

// Every type once, with the edges the writers and readers must carry.
Value everyType()
{
    // The date is a whole number of seconds because the XML form drops fractions, and this value
    // has to survive both writers. Data is given with its length of 4, since its first byte is
    // zero and would otherwise end the literal at once.
    return Value(Dictionary{
        {"yes", Value(true)},
        {"no", Value(false)},
        {"negative", Value(-42)},
        {"smallest", Value(std::numeric_limits<std::int64_t>::min())},
        {"largest", Value(std::numeric_limits<std::int64_t>::max())},
        {"real", Value(0.1)},
        {"huge real", Value(-1.5e300)},
        {"unicode", Value(u"Gr\u00fc\u00dfe \U0001F600 \u65e5\u672c <&> \"q\"")},
        {"empty string", Value("")},
        {"date", Value(Date{725846400.0})},
        {"data", Value::data(QByteArray("\x00\x01\xfe\xff", 4))},
        {"empty data", Value::data(QByteArray())},
        {"array", Value(Array{Value("a"), Value(1), Value(Array{Value(Dictionary{{"deep", Value(2.5)}})})})},
        {"empty array", Value(Array{})},
        {"empty dictionary", Value(Dictionary{})},
        {"reference", Value(Dictionary{{"CF$UID", Value(7)}})},
        {QString::fromUtf16(u"k\u00e9y"), Value("unicode key")},
    });
}

// A binary property list of `depth` arrays, each holding `refs` references to the next
// one (refs > 1 shares one object many times over); the innermost array is empty.
QByteArray nestedArraysBinary(int depth, int refs = 1)
{
    // Object i is array i, so object 0 is the outermost and each array refers to i + 1. With depth
    // 2 and one reference the bytes are the header at 0 to 7, marker a1 at 8, the reference at 9
    // to 12 and the inner a0 at 13. MalformedInputGivesAnError overwrites bytes by these
    // positions, so a change to the layout has to be carried over there.
    QByteArray b("bplist00");
    QList<quint32> offsets;
    // The binary form stores numbers with the most significant byte first, so 258 becomes 00 00 01
    // 02. Four bytes are used for every reference and offset because the tests go up to 100000
    // objects, more than two bytes can number.
    auto put32 = [&b](quint32 v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            b.append(static_cast<char>((v >> shift) & 0xff));
    };
    for (int i = 0; i < depth; ++i) {
        offsets.append(static_cast<quint32>(b.size()));
        // The last array has count 0 and no references, which ends the chain. A reference here
        // would point to object `depth`, which is not in the table.
        if (i + 1 == depth) {
            b.append('\xa0');
            continue;
        }
        // The low four bits of the marker hold the count, so `refs` may be at most 14; 15 means
        // that the count follows as an integer object.
        b.append(static_cast<char>(0xa0 | refs));
        for (int r = 0; r < refs; ++r)
            put32(static_cast<quint32>(i + 1));
    }
    // The table starts right behind the last object, so its offset has to be taken before the loop
    // appends to `b`. For depth 3 with one reference that is 8 + 5 + 5 + 1 = 19.
    const quint32 table = static_cast<quint32>(b.size());
    for (quint32 o : offsets)
        put32(o);
    // The trailer is exactly 32 bytes: six zero bytes, the two sizes, then object count, top
    // object and table offset as eight-byte numbers. The runs of four zero bytes are the upper
    // halves of those numbers, and put32 adds the lower halves.
    b.append(QByteArray(6, '\0'));
    b.append('\x04'); // offset size
    b.append('\x04'); // reference size
    b.append(QByteArray(4, '\0'));
    put32(static_cast<quint32>(depth)); // object count
    b.append(QByteArray(8, '\0'));      // top object 0
    b.append(QByteArray(4, '\0'));
    put32(table);
    return b;
}

// Depth counts the innermost, empty array too, as in nestedArraysBinary: depth 2 gives one array
// holding an empty one. The limit tests rely on the helpers counting alike.
QByteArray nestedXml(int depth)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + QByteArray("<array>").repeated(depth) +
           QByteArray("</array>").repeated(depth) + "</plist>\n";
}

// Builds from the inside out. Depth 1 is the empty array itself, so the loop wraps it depth - 1
// times, and depth 3 gives ((())).
Value nestedValue(int depth)
{
    Value v(Array{});
    for (int i = 1; i < depth; ++i)
        v = Value(Array{v});
    return v;
}

// ---- XML and binary ----

TEST(PropertyListRoundTrip, XmlAndBinaryCarryEveryType)
{
    // Both writers have the same signature, so one loop can run them through function pointers.
    // Default arguments do not apply to a call through a pointer, which is why the error string is
    // passed each time.
    const struct {
        const char* name;
        QByteArray (*write)(const Value&, QString*);
        PropertyListFormat format;
    } writers[] = {
        {"XML", &PropertyList::writeXml, PropertyListFormat::Xml},
        {"binary", &PropertyList::writeBinary, PropertyListFormat::Binary},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        QString error;
        const QByteArray bytes = w.write(everyType(), &error);
        ASSERT_FALSE(bytes.isEmpty()) << qPrintable(error);
        PropertyListFormat detected{};
        const std::optional<Value> back = PropertyList::read(bytes, &error, &detected);
        ASSERT_TRUE(back) << qPrintable(error);
        // The reader is not told the format; it has to work it out from the bytes and report it
        // here.
        EXPECT_EQ(detected, w.format);
        EXPECT_EQ(*back, everyType()) << qPrintable(back->description());
        // Equality alone would not notice a changed kind, because 1, 1.0 and YES compare equal.
        // These checks catch an integer that comes back as a real, or a boolean that comes back as
        // a number.
        EXPECT_TRUE(back->value("negative").isInteger());
        EXPECT_TRUE(back->value("real").isReal());
        EXPECT_TRUE(back->value("yes").isBool());
    }
}

TEST(PropertyListRoundTrip, BinaryDatesKeepMicroseconds)
{
    // The negative values check fractions before the reference date, where rounding goes the other
    // way.
    for (double seconds : {12.25, 725846400.123456, -86400.75, -3600.000001}) {
        const QByteArray bytes = PropertyList::writeBinary(Value(Array{Value(Date{seconds})}));
        const std::optional<Value> back = PropertyList::read(bytes);
        ASSERT_TRUE(back);
        // The tolerance lets a result be one microsecond off, plus the rounding of the double. A
        // date cut to milliseconds would fail: 725846400.123456 would come back about 0.000456 too
        // small.
        EXPECT_NEAR(back->at(0).date().secondsSinceReferenceDate, seconds, 1.5e-6) << seconds;
    }
}

TEST(PropertyListRoundTrip, ReferenceDictionaryIsAUidObjectInBinary)
{
    // A dictionary whose one key is CF$UID with an integer value stands for a UID object. The
    // second dictionary has the same key but a string value, so it must stay an ordinary
    // dictionary and not be mistaken for a reference.
    const Value reference(Dictionary{{"CF$UID", Value(7)}});
    const QByteArray bytes = PropertyList::writeBinary(Value(Array{reference, Value(Dictionary{{"CF$UID", Value("not a number")}})}));
    // A UID object is marker 0x80 and one byte; the dictionary's key is not stored.
    EXPECT_TRUE(bytes.contains(QByteArray("\x80\x07", 2)));
    EXPECT_EQ(bytes.count("CF$UID"), 1); // only the dictionary whose value is a string
    const std::optional<Value> back = PropertyList::read(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->at(0), reference);
    EXPECT_EQ(back->at(1).value("CF$UID"), Value("not a number"));
}

TEST(PropertyListWrite, RefusesWhatTheFormatsCannotHold)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // `binaryHoldsIt` separates two kinds of refusal. Control characters, NUL and U+FFFE are not
    // allowed in XML 1.0 even as character references, yet binary strings can hold them. Null,
    // lone surrogates and dates that are not finite or reach 2^61 seconds must be refused by both
    // writers.
    const struct {
        const char* name;
        Value value;
        bool binaryHoldsIt;
    } cases[] = {
        {"null at the top", Value(), false},
        {"null inside", Value(Array{Value("a"), Value()}), false},
        {"NUL in a string", Value(QString::fromUtf16(u"a\0b", 3)), true},
        {"NUL in a key", Value(Dictionary{{QString::fromUtf16(u"k\0", 2), Value(1)}}), true},
        {"control character", Value(Array{Value(u"line\u0001")}), true},
        {"escape in a key", Value(Dictionary{{QString::fromUtf16(u"\u001b[0m"), Value(1)}}), true},
        {"lone high surrogate", Value(QString(QChar(0xd800)) + u"x"), false},
        {"lone low surrogate at the end", Value(u"x" + QString(QChar(0xdc00))), false},
        {"lone surrogate in a key", Value(Dictionary{{QString(QChar(0xdbff)), Value(1)}}), false},
        {"U+FFFE", Value(QString(QChar(0xfffe))), true},
        {"NaN date", Value(Date{nan}), false},
        {"infinite date", Value(Date{-infinity}), false},
        {"date of 2^61 seconds", Value(Array{Value(Date{2305843009213693952.0})}), false},
        {"date of 1e300 seconds", Value(Date{1e300}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        // A refused value gives an empty result together with an error text; callers can tell
        // failure by the empty bytes, since no valid list is empty.
        EXPECT_TRUE(PropertyList::writeXml(c.value, &error).isEmpty());
        EXPECT_FALSE(error.isEmpty());
        // Cleared so that a message left by the XML writer cannot show up as the binary writer's.
        error.clear();
        const QByteArray binary = PropertyList::writeBinary(c.value, &error);
        EXPECT_EQ(binary.isEmpty(), !c.binaryHoldsIt) << qPrintable(error);
        if (c.binaryHoldsIt) {
            EXPECT_EQ(PropertyList::read(binary), c.value);
        }
    }
}

// What each form holds comes back exactly: no range of dates or integers is cut, no sign
// or character is lost.
TEST(PropertyListRoundTrip, EdgesOfEachTypeComeBackExactly)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // `xml` is false where the XML form cannot carry the value exactly, so those rows run through
    // binary alone. The dates are seconds from 2001-01-01: -63113904000 is the first second of
    // year 1, 252423993599 the last of 9999. The last row is 2^61 - 256 with a minus sign, the
    // closest double to the limit that is still accepted, as doubles of that size lie 256 apart.
    const struct {
        const char* name;
        Value value;
        bool xml;
    } cases[] = {
        {"unsigned 2^64-1", Value::fromUnsigned(UINT64_MAX), true},
        {"unsigned 2^63", Value::fromUnsigned(std::uint64_t{1} << 63), true},
        {"-2^63", Value(std::numeric_limits<std::int64_t>::min()), true},
        {"2^32", Value(std::int64_t{1} << 32), true},
        {"-1", Value(-1), true},
        {"date after 2069", Value(Date{3.0e9}), true},
        {"date before 1932", Value(Date{-3.0e9}), true},
        {"date in year 1", Value(Date{-63113904000.0}), true},
        {"date in 9999", Value(Date{252423993599.0}), true},
        {"date before year 1", Value(Date{-63177062400.0}), true},
        {"date beyond 9999", Value(Date{1.0e13}), true},
        {"date with a fraction", Value(Date{-0.25}), false},
        {"-0.0", Value(-0.0), true},
        {"1e-300", Value(1e-300), true},
        {"denormal", Value(4.9e-324), true},
        {"largest double", Value(std::numeric_limits<double>::max()), true},
        {"0.1", Value(0.1), true},
        {"NaN", Value(nan), true},
        {"infinity", Value(infinity), true},
        {"-infinity", Value(-infinity), true},
        {"CR and LF", Value(u"a\r\nb\rc\r"), true},
        {"tab and blanks", Value(u"  \t x \n "), true},
        {"non-BMP", Value(u"\U0001F600\U00010000"), true},
        {"markup", Value(u"<![CDATA[ ]]> &amp; </string>"), true},
        {"NUL", Value(QString::fromUtf16(u"\0", 1)), false},
        {"date just below 2^61", Value(Date{-2305843009213693696.0}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The value is put inside a dictionary, so it is read as a member and not as the top
        // object.
        const Value wrapped(Dictionary{{"v", c.value}});
        for (const bool xml : {false, true}) {
            if (xml && !c.xml)
                continue;
            QString error;
            const QByteArray bytes = xml ? PropertyList::writeXml(wrapped, &error) : PropertyList::writeBinary(wrapped, &error);
            ASSERT_FALSE(bytes.isEmpty()) << qPrintable(error);
            const std::optional<Value> back = PropertyList::read(bytes, &error);
            ASSERT_TRUE(back) << qPrintable(error) << "\n" << bytes.constData();
            const Value v = back->value("v");
            // The type is compared first because values of different kinds may compare equal. For
            // the NaN row, the equality check below needs Value to treat two NaNs as equal, which
            // plain doubles do not.
            EXPECT_EQ(v.type(), c.value.type()) << (xml ? "XML" : "binary");
            EXPECT_EQ(v, c.value) << (xml ? "XML" : "binary") << ": " << qPrintable(v.description());
            // A number such as 2^64-1 does not fit a signed 64-bit integer, so the unsigned mark
            // has to survive; without it the same bits would mean -1.
            EXPECT_EQ(v.isUnsigned(), c.value.isUnsigned());
            // 0.0 and -0.0 compare equal, so a lost sign shows up only in signbit, which also
            // works for NaN and the infinities.
            if (c.value.isReal()) {
                EXPECT_EQ(std::signbit(v.real()), std::signbit(c.value.real()));
            }
        }
    }
    // XML dates carry the second the date lies in.
    const std::optional<Value> xmlDate = PropertyList::read(PropertyList::writeXml(Value(Date{-0.25})));
    ASSERT_TRUE(xmlDate);
    // The fraction is rounded down, not towards zero: -0.25 lies in the second that begins at -1,
    // while truncation would give 0.
    EXPECT_EQ(xmlDate->date().secondsSinceReferenceDate, -1.0);
}

// Equal objects are stored once and referred to wherever they stand; objects that only
// compare equal across kinds (1, 1.0 and YES; 0.0 and -0.0) stay apart.
TEST(PropertyListWrite, BinaryStoresEqualObjectsOnce)
{
    // Sharing has to work at every level: the whole array occurs twice, and its string also stands
    // alone as the third element of `v`.
    const Value shared(Array{Value("repeated text"), Value(Dictionary{{"key", Value(Array{Value(7)})}})});
    const Value v(Array{shared, shared, Value("repeated text"), Value(1), Value(1.0), Value(true), Value(0.0), Value(-0.0), Value(Array{}),
                        Value(Array{}), Value(Dictionary{}), Value(Dictionary{})});
    const QByteArray bytes = PropertyList::writeBinary(v);
    // Strings in the binary form are kept as plain bytes when they are ASCII, so counting the text
    // in the output counts the stored objects.
    EXPECT_EQ(bytes.count("repeated text"), 1);
    EXPECT_EQ(bytes.count("key"), 1);
    const std::optional<Value> back = PropertyList::read(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, v);
    // Elements 3 to 7 are 1, 1.0, true, 0.0 and -0.0. A writer that looked for duplicates with
    // plain Value equality would merge some of them, and the comparison with `v` above would still
    // pass.
    const Value::Type kinds[] = {Value::Type::Integer, Value::Type::Real, Value::Type::Bool, Value::Type::Real, Value::Type::Real};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(back->at(3 + i).type(), kinds[i]) << i;
    EXPECT_FALSE(std::signbit(back->at(6).real()));
    EXPECT_TRUE(std::signbit(back->at(7).real()));
    // Sharing keeps the file small: ten thousand references to one record cost a
    // reference each.
    const Value record(Dictionary{{"name", Value(QString(200, u'x'))}});
    const QByteArray many = PropertyList::writeBinary(Value(Array(10000, record)));
    // 10003 objects need two-byte references, so the array costs about 20000 bytes. The bound of
    // 31000 fails not just when the 200-character string is repeated but also when each entry
    // stores its own dictionary, which takes at least nine bytes with its offset and reference.
    EXPECT_LT(many.size(), 10000 * 3 + 1000);
}

TEST(PropertyListWrite, XmlEscapesWhatReadersWouldChange)
{
    // XML parsers turn a bare carriage return into a line feed, so it has to be written as a
    // character reference to come back as itself.
    const QByteArray xml = PropertyList::writeXml(Value(Dictionary{{"a<&>", Value(u"x\ry")}, {"n", Value(-0.0)}}));
    EXPECT_TRUE(xml.contains("<key>a&lt;&amp;&gt;</key>")) << xml.constData();
    EXPECT_TRUE(xml.contains("<string>x&#13;y</string>")) << xml.constData();
    EXPECT_TRUE(xml.contains("<real>-0.0</real>")) << xml.constData();
    EXPECT_FALSE(xml.contains('\r'));
}

// ---- hostile and broken input ----

TEST(PropertyListRead, EveryTruncationOfABinaryListFails)
{
    // The trailer is found by counting 32 bytes back from the end. Losing even one byte shifts
    // each of its fields, so every cut has to be noticed, including those that leave less than a
    // trailer.
    const QByteArray whole = PropertyList::writeBinary(everyType());
    ASSERT_FALSE(whole.isEmpty());
    // Shorter than "bplist" the bytes are a bare word of the text form.
    for (qsizetype n = 6; n < whole.size(); ++n) {
        QString error;
        EXPECT_FALSE(PropertyList::read(whole.first(n), &error)) << n;
    }
}

TEST(PropertyListRead, MalformedInputGivesAnError)
{
    QByteArray selfContaining = nestedArraysBinary(2);
    // Following the reference would never end, so the reader has to notice that it is still inside
    // object 0. Byte 12 is the low byte of the only reference, and it was 1.
    selfContaining[12] = '\x00'; // the outer array's reference now points back at itself
    QByteArray missingObject = nestedArraysBinary(2);
    // The trailer counts two objects, so 0 and 1 are the valid references and 9 lies outside the
    // table.
    missingObject[12] = '\x09';
    QByteArray tableBeyondEnd = nestedArraysBinary(3);
    // The last byte is the low byte of the table offset. It changes from 19 to 127, while the
    // whole list is 63 bytes long.
    tableBeyondEnd[tableBeyondEnd.size() - 1] = '\x7f';
    QByteArray countBeyondTable = nestedArraysBinary(3);
    // The eight count bytes are then 10 to 17, which hold 00 00 01 a1 00 00 00 02, or about 1.8
    // million million. The reader has to compare the count with the bytes that are left before it
    // reserves memory or multiplies by the reference size.
    countBeyondTable[8] = '\xaf'; // an array whose count follows as an integer object...
    countBeyondTable[9] = '\x13'; // ...of eight bytes: far more references than there is room for

    // Rows with great depth must end in an error and not in an exhausted stack, and those one
    // level beyond the limit fix its exact place. Doubling over 64 levels would unfold into 2^63
    // innermost arrays, and the entities into a million characters. The subset row is refused
    // though it declares no entity, whereas a DOCTYPE without a subset is read in a later test.
    // Among the UTF-8 rows, c0 af is a slash in two bytes, ed a0 80 is U+D800 and f4 90 80 80 is
    // U+110000.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"binary header alone", QByteArray("bplist00")},
        {"binary array holding itself", selfContaining},
        {"binary reference to a missing object", missingObject},
        {"binary offset table beyond the end", tableBeyondEnd},
        {"binary count beyond the objects", countBeyondTable},
        {"binary nesting far too deep", nestedArraysBinary(100000)},
        {"binary nesting one too deep", nestedArraysBinary(PropertyList::kMaxNesting + 1)},
        {"binary nesting too deep through shared objects", nestedArraysBinary(PropertyList::kMaxNesting + 1, 2)},
        {"binary sharing that multiplies at every level", nestedArraysBinary(64, 2)},
        {"XML unclosed element", QByteArray("<?xml version=\"1.0\"?><plist><dict><key>a</key></plist>")},
        {"XML mismatched element", QByteArray("<?xml version=\"1.0\"?><plist><array><string>x</array></plist>")},
        {"XML nesting far too deep", nestedXml(1000000)},
        {"XML nesting one too deep", nestedXml(PropertyList::kMaxNesting + 1)},
        // The depth is counted as elements are read: markup-like text elsewhere cannot
        // hide nesting.
        {"XML deep nesting behind a processing instruction",
         "<?xml version=\"1.0\"?><?pi </array></array>?><plist>" + QByteArray("<array>").repeated(200000) + "</plist>"},
        {"XML deep nesting behind a comment",
         "<?xml version=\"1.0\"?><plist><!-- </array></array> -->" + QByteArray("<array>").repeated(200000)},
        {"XML billion laughs", QByteArray("<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\">"
                                          "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                                          "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>"
                                          "<plist><string>&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;</string></plist>")},
        {"XML external entity", QByteArray("<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                                           "<plist><string>&x;</string></plist>")},
        {"XML undeclared entity", QByteArray("<?xml version=\"1.0\"?><plist><string>&x;</string></plist>")},
        {"XML internal subset without entities",
         QByteArray("<?xml version=\"1.0\"?><!DOCTYPE plist [<!ELEMENT plist ANY>]><plist><true/></plist>")},
        {"XML character reference XML cannot carry", QByteArray("<?xml version=\"1.0\"?><plist><string>&#1;</string></plist>")},
        {"XML overlong UTF-8", QByteArray("<?xml version=\"1.0\"?><plist><string>\xc0\xaf</string></plist>")},
        {"XML UTF-8 surrogate", QByteArray("<?xml version=\"1.0\"?><plist><string>\xed\xa0\x80</string></plist>")},
        {"XML cut UTF-8 sequence", QByteArray("<?xml version=\"1.0\"?><plist><string>a\xe2\x82</string></plist>")},
        {"XML cut UTF-8 sequence at the end", QByteArray("<?xml version=\"1.0\"?><plist><string>a</string></plist>\xe2")},
        {"XML UTF-8 beyond U+10FFFF", QByteArray("<?xml version=\"1.0\"?><plist><string>\xf4\x90\x80\x80</string></plist>")},
        {"XML UTF-16 lone surrogate",
         QStringEncoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom)
             .encode(QStringLiteral("<?xml version=\"1.0\"?><plist><string>a") + QChar(0xd800) + QStringLiteral("</string></plist>"))},
        {"XML UTF-16 cut in the middle of a unit", QByteArray("\xff\xfe<\0?\0x\0m\0l\0 \0?\0>\0<\0t\0r\0u\0e\0/\0>", 27)},
        {"XML Latin-1 byte in UTF-8", QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist><string>caf\xe9</string></plist>")},
        {"XML unknown element", QByteArray("<?xml version=\"1.0\"?><plist><set/></plist>")},
        {"XML text outside a value", QByteArray("<?xml version=\"1.0\"?><plist><array>loose<true/></array></plist>")},
        {"XML key without a value", QByteArray("<?xml version=\"1.0\"?><plist><dict><key>a</key></dict></plist>")},
        {"XML value without a key", QByteArray("<?xml version=\"1.0\"?><plist><dict><string>a</string></dict></plist>")},
        {"XML two values", QByteArray("<?xml version=\"1.0\"?><plist><true/><false/></plist>")},
        {"XML no value", QByteArray("<?xml version=\"1.0\"?><plist></plist>")},
        {"XML element inside a string", QByteArray("<?xml version=\"1.0\"?><plist><string>a<b/></string></plist>")},
        {"XML integer beyond 2^64-1", QByteArray("<?xml version=\"1.0\"?><plist><integer>18446744073709551616</integer></plist>")},
        {"XML integer below -2^63", QByteArray("<?xml version=\"1.0\"?><plist><integer>-9223372036854775809</integer></plist>")},
        {"XML integer with trailing text", QByteArray("<?xml version=\"1.0\"?><plist><integer>12abc</integer></plist>")},
        {"XML empty integer", QByteArray("<?xml version=\"1.0\"?><plist><integer/></plist>")},
        {"XML real that is no number", QByteArray("<?xml version=\"1.0\"?><plist><real>1.5x</real></plist>")},
        {"XML date that does not exist", QByteArray("<?xml version=\"1.0\"?><plist><date>2024-02-30T00:00:00Z</date></plist>")},
        {"XML date of another form", QByteArray("<?xml version=\"1.0\"?><plist><date>2024-01-01 00:00:00</date></plist>")},
        {"XML bad base64", QByteArray("<?xml version=\"1.0\"?><plist><data>AB=C</data></plist>")},
        {"XML text inside true", QByteArray("<?xml version=\"1.0\"?><plist><true>no</true></plist>")},
        {"text empty", QByteArray("  /* only a comment */ ")},
        {"text unterminated string", QByteArray("{ a = \"abc; }")},
        {"text unterminated comment", QByteArray("( a, /* b )")},
        {"text unterminated array", QByteArray("( a, b")},
        {"text missing comma", QByteArray("( a b )")},
        {"text missing semicolon", QByteArray("{ a = b }")},
        {"text missing value", QByteArray("{ a = ; }")},
        {"text key not a string", QByteArray("{ (a) = b; }")},
        {"text odd data", QByteArray("<0fb>")},
        {"text bad data", QByteArray("<0g>")},
        {"text stray character", QByteArray("( a ) )")},
        {"text two words", QByteArray("hello world")},
        {"text nesting one too deep",
         QByteArray("(").repeated(PropertyList::kMaxNesting + 1) + QByteArray(")").repeated(PropertyList::kMaxNesting + 1)},
        {"text nesting far too deep", QByteArray("{a=").repeated(100000)},
        {"text invalid UTF-8", QByteArray("( \xc3\x28 )")},
        {"text odd UTF-16", QByteArray("\xff\xfe(\0)", 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        // An empty optional is one half of the contract and a message is the other; a new way to
        // fail has to set both.
        EXPECT_FALSE(PropertyList::read(c.bytes, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(PropertyListRead, NestingUpToTheLimitIsRead)
{
    // Together with the rows at kMaxNesting + 1 above, this pins the limit from both sides for all
    // three forms.
    const int limit = PropertyList::kMaxNesting;
    const QByteArray text = QByteArray("(").repeated(limit) + QByteArray(")").repeated(limit);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"binary", nestedArraysBinary(limit)},
        {"XML", nestedXml(limit)},
        {"text", text},
    };
    for (const auto& c : cases) {
        QString error;
        const std::optional<Value> v = PropertyList::read(c.bytes, &error);
        ASSERT_TRUE(v) << c.name << ": " << qPrintable(error);
        int depth = 0;
        // The count includes the innermost, empty array. The loop ends there because at(0) of an
        // empty array has to give a value that is not an array.
        for (Value inner = *v; inner.isArray(); inner = inner.at(0))
            ++depth;
        EXPECT_EQ(depth, limit) << c.name;
    }
    // Here the writer has to manage the full depth as well, so whatever it can write at the limit
    // can also be read.
    EXPECT_EQ(PropertyList::read(PropertyList::writeBinary(nestedValue(limit))), nestedValue(limit));
}

TEST(PropertyListRead, SharedBinaryObjectsReadAsCopies)
{
    // Eight levels, each array holding the next one three times: 3^7 innermost arrays.
    Value expected(Array{});
    // Seven rounds wrap the empty array into eight levels, the same shape that
    // nestedArraysBinary(8, 3) describes with eight objects. This modest unfolding, 2187 innermost
    // arrays, has to be read, while two references over 64 levels are refused.
    for (int level = 1; level < 8; ++level)
        expected = Value(Array{expected, expected, expected});
    QString error;
    const std::optional<Value> v = PropertyList::read(nestedArraysBinary(8, 3), &error);
    ASSERT_TRUE(v) << qPrintable(error);
    EXPECT_EQ(*v, expected);
}

TEST(PropertyListRead, XmlInEveryEncodingAndFormItsWritersUse)
{
    // `%1` takes the encoding name, so the declaration matches the bytes in each row. The content
    // covers spellings that a writer may choose: hexadecimal with blanks around it, CDATA joined
    // to plain text, base64 split over lines, and an empty element for an empty string.
    const QString document =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n"
                       "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                       "<plist version=\"1.0\"><!-- a comment --><?pi data?>\n"
                       "<dict>\n"
                       "\t<key>gr\u00fc\u00df \U0001F600</key><string>a &amp; <![CDATA[<b>]]>&#13;&#x1F600;</string>\n"
                       "\t<key>hex</key><integer> 0x1F </integer>\n"
                       "\t<key>negative</key><integer>-17</integer>\n"
                       "\t<key>real</key><real>-2.5E3</real>\n"
                       "\t<key>infinite</key><real>-inf</real>\n"
                       "\t<key>date</key><date>1900-01-01T00:00:00Z</date>\n"
                       "\t<key>data</key><data>\n\t\tAAH+\n\t\t/w==\n\t</data>\n"
                       "\t<key>flags</key><array><true/><false></false></array>\n"
                       "\t<key>empty</key><string/>\n"
                       "</dict>\n"
                       "</plist>\n");
    // The date is 36890 days before 2001-01-01, and 36890 * 86400 = 3187296000; 1900 was no leap
    // year. The base64 parts AAH+ and /w== give 00 01 fe and ff.
    const Value expected(Dictionary{
        {QString::fromUtf16(u"gr\u00fc\u00df \U0001F600"), Value(QString::fromUtf16(u"a & <b>\r\U0001F600"))},
        {"hex", Value(31)},
        {"negative", Value(-17)},
        {"real", Value(-2500.0)},
        {"infinite", Value(-std::numeric_limits<double>::infinity())},
        {"date", Value(Date{-3187296000.0})},
        {"data", Value::data(QByteArray("\x00\x01\xfe\xff", 4))},
        {"flags", Value(Array{Value(true), Value(false)})},
        {"empty", Value("")},
    });
    // The name UTF-16 does not tell the byte order. In the rows without a BOM it has to come from
    // the first bytes: "<" is 3c 00 in little endian and 00 3c in big endian.
    const QString utf16 = document.arg(QStringLiteral("UTF-16"));
    const struct {
        const char* name;
        QByteArray bytes;
    } encodings[] = {
        {"UTF-8", document.arg(QStringLiteral("UTF-8")).toUtf8()},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + document.arg(QStringLiteral("UTF-8")).toUtf8()},
        {"UTF-16LE with BOM", QStringEncoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom).encode(utf16)},
        {"UTF-16BE with BOM", QStringEncoder(QStringEncoder::Utf16BE, QStringEncoder::Flag::WriteBom).encode(utf16)},
        {"UTF-16LE by its declaration", QStringEncoder(QStringEncoder::Utf16LE).encode(utf16)},
        {"UTF-16BE by its declaration", QStringEncoder(QStringEncoder::Utf16BE).encode(utf16)},
    };
    for (const auto& e : encodings) {
        SCOPED_TRACE(e.name);
        QString error;
        PropertyListFormat detected{};
        const std::optional<Value> v = PropertyList::read(e.bytes, &error, &detected);
        ASSERT_TRUE(v) << qPrintable(error);
        EXPECT_EQ(detected, PropertyListFormat::Xml);
        EXPECT_EQ(*v, expected) << qPrintable(v->description());
        EXPECT_TRUE(v->value("real").isReal());
    }
    // A value needs no <plist> around it.
    EXPECT_EQ(PropertyList::read("<?xml version=\"1.0\"?><array><integer>1</integer></array>"), Value(Array{Value(1)}));
}

TEST(PropertyListRead, BinaryFormsOfOtherWriters)
{
    // One byte of header, then objects: a set of one float, a 16-byte negative integer, a
    // UID of three bytes. Offsets of one byte, references of one byte.
    QByteArray b("bplist00");
    // The set refers to objects 1 to 3 and is read as an array. The float is 3fc00000, which is
    // 1.5 in four bytes. The integer has marker 14 for 2^4 bytes, and its upper eight bytes just
    // repeat the sign. Marker 82 means a UID of 2 + 1 bytes, here 01 00 00.
    const QList<QByteArray> objects = {
        QByteArray("\xc3\x01\x02\x03", 4),                                                                 // 0: set of 1, 2, 3
        QByteArray("\x22\x3f\xc0\x00\x00", 5),                                                             // 1: float 1.5
        QByteArray("\x14", 1) + QByteArray(8, '\xff') + QByteArray("\xff\xff\xff\xff\xff\xff\xff\xfe", 8), // 2: -2
        QByteArray("\x82\x01\x00\x00", 4),                                                                 // 3: UID 65536
    };
    QByteArray table;
    for (const QByteArray& o : objects) {
        // The objects start at 8, 12, 17 and 34 and the table at 38, so each offset fits in one
        // byte. Further objects may not push an offset beyond 255.
        table.append(static_cast<char>(b.size()));
        b.append(o);
    }
    const char tableOffset = static_cast<char>(b.size());
    b.append(table);
    b.append(QByteArray(6, '\0'));
    b.append("\x01\x01", 2);
    // These are the object count 4, top object 0 and the table offset, each of eight bytes with
    // the last byte carrying the value.
    b.append(QByteArray(7, '\0') + '\x04' + QByteArray(8, '\0') + QByteArray(7, '\0') + tableOffset);
    QString error;
    const std::optional<Value> v = PropertyList::read(b, &error);
    ASSERT_TRUE(v) << qPrintable(error);
    EXPECT_EQ(*v, Value(Array{Value(1.5), Value(-2), Value(Dictionary{{"CF$UID", Value(65536)}})}));
    EXPECT_TRUE(v->at(0).isReal());

    // A 16-byte integer that needs more than 64 bits is refused, not cut.
    QByteArray wide = b;
    // The first 14 in the bytes is the integer's marker at 17, so this changes the top byte of its
    // upper half. That half is then no longer a plain repetition of the sign, and the number no
    // longer fits in 64 bits.
    wide[b.indexOf('\x14') + 1] = '\x7f';
    EXPECT_FALSE(PropertyList::read(wide, &error));
    EXPECT_TRUE(error.contains(QLatin1String("64 bits"))) << qPrintable(error);
}

// ---- the text form ----

TEST(OldStyleText, ReadsTheClassicSyntax)
{
    // The text form has no numbers: 42 stays a string. A key without a value stands for itself, a
    // repeated key keeps the last value, and an array may end with a comma. In the escapes, \U
    // takes hexadecimal digits, \101 is octal for 65 or "A", and an unknown escape such as \q
    // loses its backslash. Data may have blanks and line breaks between its digits.
    const QString text = QStringLiteral("// settings\n"
                                        "{\n"
                                        "    name = \"Anna \\\"A\\\" Smith\";  /* a comment\n   over lines */\n"
                                        "    bare = abc_$+/:.-9;\n"
                                        "    'single' = 'it';\n"
                                        "    escapes = \"tab\\tnl\\ncr\\rback\\\\\\U00e9\\U20AC\\101\\q\";\n"
                                        "    list = ( one, \"two\", (), {}, );\n"
                                        "    data = <0fbd 7772\n 00ff>;\n"
                                        "    emptyData = <>;\n"
                                        "    number = 42;\n"
                                        "    \"key only\";\n"
                                        "    name = \"later wins\";\n"
                                        "}\n");
    const Value expected(Dictionary{
        {"name", Value("later wins")},
        {"bare", Value("abc_$+/:.-9")},
        {"single", Value("it")},
        {"escapes", Value(u"tab\tnl\ncr\rback\\\u00e9\u20acAq")},
        {"list", Value(Array{Value("one"), Value("two"), Value(Array{}), Value(Dictionary{})})},
        {"data", Value::data(QByteArray::fromHex("0fbd777200ff"))},
        {"emptyData", Value::data(QByteArray())},
        {"number", Value("42")},
        {"key only", Value("key only")},
    });
    QString error;
    const std::optional<Value> v = PropertyList::readOldStyleText(text, &error);
    ASSERT_TRUE(v) << qPrintable(error);
    EXPECT_EQ(*v, expected) << qPrintable(v->description());
}

TEST(OldStyleText, ErrorsNameTheLine)
{
    const struct {
        const char* text;
        const char* line;
    } cases[] = {
        {"{\n  a = b;\n  c = \"open;\n}\n", "line 3"},
        {"(\n a,\n /* never closed\n b )", "line 3"},
        {"{\n a = b;\n c = d\n e = f;\n}", "line 4"},
        {"a = b;\nc = d;\ne = f\n", "line 4"}, // bare entries: the error is the table's
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(PropertyList::readOldStyleText(QString::fromUtf8(c.text), &error)) << c.text;
        EXPECT_TRUE(error.contains(QLatin1String(c.line))) << c.text << " gave " << qPrintable(error);
    }
}

TEST(OldStyleText, ArgumentValuesReadAsTheirType)
{
    // Despite their look, YES, 42 and -1.5 stay strings; turning them into a number or boolean is
    // left to whoever uses the value. Entries without braces around them form a dictionary.
    const struct {
        const char* text;
        Value expected;
    } cases[] = {
        {"YES", Value("YES")},
        {"42", Value("42")},
        {"-1.5", Value("-1.5")},
        {"\"two words\"", Value("two words")},
        {"(a, b)", Value(Array{Value("a"), Value("b")})},
        {"{a = 1; b = (x);}", Value(Dictionary{{"a", Value("1")}, {"b", Value(Array{Value("x")})}})},
        {"a = 1; b = 2;", Value(Dictionary{{"a", Value("1")}, {"b", Value("2")}})},
        {"<00ff>", Value::data(QByteArray("\x00\xff", 2))},
    };
    for (const auto& c : cases) {
        QString error;
        const std::optional<Value> v = PropertyList::readOldStyleText(QString::fromUtf8(c.text), &error);
        ASSERT_TRUE(v) << c.text << ": " << qPrintable(error);
        EXPECT_EQ(*v, c.expected) << c.text;
    }
}

TEST(OldStyleText, DescriptionsOfStringCollectionsReadBack)
{
    // Only strings, arrays and dictionaries are used, because a number would come back from the
    // text form as a string. The keys and values include those that need quotes or escapes: the
    // empty string, quotes, semicolons, backslashes and line breaks.
    const Value v(Dictionary{
        {"plain", Value("word")},
        {"", Value("empty key")},
        {"quoted \"key\"", Value(Array{Value(""), Value("back\\slash"), Value("two\nlines\ttab\r"), Value(u"\u00e9\U0001F600")})},
        {"nested", Value(Dictionary{{"a", Value(Array{Value(Array{})})}, {"b", Value(Dictionary{})}})},
        {"path", Value("/usr/local/bin:x")},
        {"with;semicolon", Value("a=b")},
    });
    QString error;
    const std::optional<Value> back = PropertyList::readOldStyleText(v.description(), &error);
    ASSERT_TRUE(back) << qPrintable(error) << "\n" << qPrintable(v.description());
    EXPECT_EQ(*back, v);
}

// ---- .strings tables ----

TEST(StringsTable, ReadsCommentsEscapesAndKeyOnlyEntries)
{
    const QString text = QStringLiteral("/* Title of the call window */\n"
                                        "\"Call %@\" = \"Anruf %@\";\n"
                                        "// a line comment\n"
                                        "\"Quote\" = \"Er sagte \\\"Hallo\\\"\\n\";\n"
                                        "\"Euro\" = \"\\U20AC \u00e4\";\n"
                                        "\"Same\";\n"
                                        "bare = word;\n");
    // The format marks such as %@ are ordinary characters to the reader and must come through
    // unchanged.
    const Dictionary expected{
        {"Call %@", Value("Anruf %@")},    {"Quote", Value("Er sagte \"Hallo\"\n")},
        {"Euro", Value(u"\u20ac \u00e4")}, {"Same", Value("Same")},
        {"bare", Value("word")},
    };
    // The same table has to result from each encoding. The UTF-16 rows carry a BOM, as nothing in
    // a .strings table declares its encoding.
    const struct {
        const char* name;
        QByteArray bytes;
    } encodings[] = {
        {"UTF-8", text.toUtf8()},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + text.toUtf8()},
        {"UTF-16LE with BOM", QStringEncoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom).encode(text)},
        {"UTF-16BE with BOM", QStringEncoder(QStringEncoder::Utf16BE, QStringEncoder::Flag::WriteBom).encode(text)},
    };
    for (const auto& e : encodings) {
        QString error;
        const std::optional<Dictionary> table = PropertyList::readStringsTable(e.bytes, &error);
        ASSERT_TRUE(table) << e.name << ": " << qPrintable(error);
        EXPECT_EQ(Value(*table), Value(expected)) << e.name;
    }
}

TEST(StringsTable, EmptyTableAndFaults)
{
    // A table without entries is a valid, empty dictionary, not a failure. PropertyList::read
    // treats text with nothing but a comment as an error instead, because there it has to yield
    // one value.
    EXPECT_EQ(PropertyList::readStringsTable(""), Dictionary{});
    EXPECT_EQ(PropertyList::readStringsTable("/* nothing yet */\n"), Dictionary{});
    // The four faults are a missing last semicolon, a stray brace, an open string and a missing
    // equals sign. The semicolon is required even after the final entry.
    for (const char* bad : {"\"a\" = \"b\"", "\"a\" = \"b\"; }", "\"a\" = \"b", "\"a\" \"b\";"}) {
        QString error;
        EXPECT_FALSE(PropertyList::readStringsTable(bad, &error)) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
}

// ---- files ----

TEST(PropertyListFile, WritesAtomicallyWithTheGivenPermissions)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("settings.plist");
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;

    // The second round replaces the file left by the first, so writing over an existing file and
    // keeping its permissions are covered too.
    for (PropertyListFormat format : {PropertyListFormat::Xml, PropertyListFormat::Binary}) {
        QString error;
        ASSERT_TRUE(PropertyList::writeFile(path, everyType(), format, ownerOnly, &error)) << qPrintable(error);
        // Qt reports the rights of the current user apart from those of the owner, and the test
        // owns the file, so the User flags are expected as well. The mask keeps the read, write
        // and execute flags of owner, user, group and others, so any right given to group or
        // others fails the check.
        EXPECT_EQ(QFileInfo(path).permissions() & 0x7777, ownerOnly | QFile::ReadUser | QFile::WriteUser);
        EXPECT_EQ(PropertyList::readFile(path, &error), everyType()) << qPrintable(error);
    }

    // A value that cannot be written leaves the old file as it was.
    QString error;
    EXPECT_FALSE(PropertyList::writeFile(path, Value(Array{Value()}), PropertyListFormat::Xml, ownerOnly, &error));
    EXPECT_FALSE(error.isEmpty());
    // The text form can be read but not written, so asking for it has to fail even for a plain
    // string.
    EXPECT_FALSE(PropertyList::writeFile(path, Value("x"), PropertyListFormat::OldStyle, ownerOnly, &error));
    // The old content is still the binary list from the last round, which shows that neither
    // failed call touched the file.
    EXPECT_EQ(PropertyList::readFile(path), everyType());
    // Hidden files are listed too, so a temporary file left behind by a write would be found.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.plist"});

    // A missing folder is an error; it is not created on the way.
    EXPECT_FALSE(PropertyList::writeFile(dir.filePath("missing/folder.plist"), Value(1), PropertyListFormat::Xml, ownerOnly, &error));
    EXPECT_FALSE(PropertyList::readFile(dir.filePath("absent.plist"), &error));
    // The message has to name the file, so that a caller can show it without adding the path.
    EXPECT_TRUE(error.contains(QLatin1String("absent.plist")));
}

} // namespace
