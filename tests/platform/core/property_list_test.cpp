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
    QByteArray b("bplist00");
    QList<quint32> offsets;
    auto put32 = [&b](quint32 v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            b.append(static_cast<char>((v >> shift) & 0xff));
    };
    for (int i = 0; i < depth; ++i) {
        offsets.append(static_cast<quint32>(b.size()));
        if (i + 1 == depth) {
            b.append('\xa0');
            continue;
        }
        b.append(static_cast<char>(0xa0 | refs));
        for (int r = 0; r < refs; ++r)
            put32(static_cast<quint32>(i + 1));
    }
    const quint32 table = static_cast<quint32>(b.size());
    for (quint32 o : offsets)
        put32(o);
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

QByteArray nestedXml(int depth)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + QByteArray("<array>").repeated(depth)
        + QByteArray("</array>").repeated(depth) + "</plist>\n";
}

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
        EXPECT_EQ(detected, w.format);
        EXPECT_EQ(*back, everyType()) << qPrintable(back->description());
        EXPECT_TRUE(back->value("negative").isInteger());
        EXPECT_TRUE(back->value("real").isReal());
        EXPECT_TRUE(back->value("yes").isBool());
    }
}

TEST(PropertyListRoundTrip, BinaryDatesKeepMicroseconds)
{
    for (double seconds : {12.25, 725846400.123456, -86400.75, -3600.000001}) {
        const QByteArray bytes = PropertyList::writeBinary(Value(Array{Value(Date{seconds})}));
        const std::optional<Value> back = PropertyList::read(bytes);
        ASSERT_TRUE(back);
        EXPECT_NEAR(back->at(0).date().secondsSinceReferenceDate, seconds, 1.5e-6) << seconds;
    }
}

TEST(PropertyListRoundTrip, ReferenceDictionaryIsAUidObjectInBinary)
{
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
        {"lone high surrogate", Value(QString(QChar(0xd800)) + u"x"), true},
        {"lone low surrogate at the end", Value(u"x" + QString(QChar(0xdc00))), true},
        {"U+FFFE", Value(QString(QChar(0xfffe))), true},
        {"NaN date", Value(Date{nan}), true},
        {"infinite date", Value(Date{-infinity}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_TRUE(PropertyList::writeXml(c.value, &error).isEmpty());
        EXPECT_FALSE(error.isEmpty());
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
        {"lone surrogate", Value(QString(QChar(0xdbff))), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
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
            EXPECT_EQ(v.type(), c.value.type()) << (xml ? "XML" : "binary");
            EXPECT_EQ(v, c.value) << (xml ? "XML" : "binary") << ": " << qPrintable(v.description());
            EXPECT_EQ(v.isUnsigned(), c.value.isUnsigned());
            if (c.value.isReal()) {
                EXPECT_EQ(std::signbit(v.real()), std::signbit(c.value.real()));
            }
        }
    }
    // XML dates carry the second the date lies in.
    const std::optional<Value> xmlDate = PropertyList::read(PropertyList::writeXml(Value(Date{-0.25})));
    ASSERT_TRUE(xmlDate);
    EXPECT_EQ(xmlDate->date().secondsSinceReferenceDate, -1.0);
}

TEST(PropertyListWrite, XmlEscapesWhatReadersWouldChange)
{
    const QByteArray xml = PropertyList::writeXml(Value(Dictionary{{"a<&>", Value(u"x\ry")}, {"n", Value(-0.0)}}));
    EXPECT_TRUE(xml.contains("<key>a&lt;&amp;&gt;</key>")) << xml.constData();
    EXPECT_TRUE(xml.contains("<string>x&#13;y</string>")) << xml.constData();
    EXPECT_TRUE(xml.contains("<real>-0.0</real>")) << xml.constData();
    EXPECT_FALSE(xml.contains('\r'));
}

// ---- hostile and broken input ----

TEST(PropertyListRead, EveryTruncationOfABinaryListFails)
{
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
    selfContaining[12] = '\x00'; // the outer array's reference now points back at itself
    QByteArray missingObject = nestedArraysBinary(2);
    missingObject[12] = '\x09';
    QByteArray tableBeyondEnd = nestedArraysBinary(3);
    tableBeyondEnd[tableBeyondEnd.size() - 1] = '\x7f';
    QByteArray countBeyondTable = nestedArraysBinary(3);
    countBeyondTable[8] = '\xaf'; // an array whose count follows as an integer object...
    countBeyondTable[9] = '\x13'; // ...of eight bytes: far more references than there is room for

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
        {"text nesting one too deep", QByteArray("(").repeated(PropertyList::kMaxNesting + 1)
                                          + QByteArray(")").repeated(PropertyList::kMaxNesting + 1)},
        {"text nesting far too deep", QByteArray("{a=").repeated(100000)},
        {"text invalid UTF-8", QByteArray("( \xc3\x28 )")},
        {"text odd UTF-16", QByteArray("\xff\xfe(\0)", 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(PropertyList::read(c.bytes, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(PropertyListRead, NestingUpToTheLimitIsRead)
{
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
        for (Value inner = *v; inner.isArray(); inner = inner.at(0))
            ++depth;
        EXPECT_EQ(depth, limit) << c.name;
    }
    EXPECT_EQ(PropertyList::read(PropertyList::writeBinary(nestedValue(limit))), nestedValue(limit));
}

TEST(PropertyListRead, SharedBinaryObjectsReadAsCopies)
{
    // Eight levels, each array holding the next one three times: 3^7 innermost arrays.
    Value expected(Array{});
    for (int level = 1; level < 8; ++level)
        expected = Value(Array{expected, expected, expected});
    QString error;
    const std::optional<Value> v = PropertyList::read(nestedArraysBinary(8, 3), &error);
    ASSERT_TRUE(v) << qPrintable(error);
    EXPECT_EQ(*v, expected);
}

// ---- the text form ----

TEST(OldStyleText, ReadsTheClassicSyntax)
{
    const QString text = QStringLiteral(
        "// settings\n"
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
    const QString text = QStringLiteral(
        "/* Title of the call window */\n"
        "\"Call %@\" = \"Anruf %@\";\n"
        "// a line comment\n"
        "\"Quote\" = \"Er sagte \\\"Hallo\\\"\\n\";\n"
        "\"Euro\" = \"\\U20AC \u00e4\";\n"
        "\"Same\";\n"
        "bare = word;\n");
    const Dictionary expected{
        {"Call %@", Value("Anruf %@")},
        {"Quote", Value("Er sagte \"Hallo\"\n")},
        {"Euro", Value(u"\u20ac \u00e4")},
        {"Same", Value("Same")},
        {"bare", Value("word")},
    };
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
    EXPECT_EQ(PropertyList::readStringsTable(""), Dictionary{});
    EXPECT_EQ(PropertyList::readStringsTable("/* nothing yet */\n"), Dictionary{});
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

    for (PropertyListFormat format : {PropertyListFormat::Xml, PropertyListFormat::Binary}) {
        QString error;
        ASSERT_TRUE(PropertyList::writeFile(path, everyType(), format, ownerOnly, &error)) << qPrintable(error);
        EXPECT_EQ(QFileInfo(path).permissions() & 0x7777, ownerOnly | QFile::ReadUser | QFile::WriteUser);
        EXPECT_EQ(PropertyList::readFile(path, &error), everyType()) << qPrintable(error);
    }

    // A value that cannot be written leaves the old file as it was.
    QString error;
    EXPECT_FALSE(PropertyList::writeFile(path, Value(Array{Value()}), PropertyListFormat::Xml, ownerOnly, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(PropertyList::writeFile(path, Value("x"), PropertyListFormat::OldStyle, ownerOnly, &error));
    EXPECT_EQ(PropertyList::readFile(path), everyType());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.plist"});

    EXPECT_FALSE(PropertyList::writeFile(dir.filePath("missing/folder.plist"), Value(1), PropertyListFormat::Xml, ownerOnly, &error));
    EXPECT_FALSE(PropertyList::readFile(dir.filePath("absent.plist"), &error));
    EXPECT_TRUE(error.contains(QLatin1String("absent.plist")));
}

} // namespace
