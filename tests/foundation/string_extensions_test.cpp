/*
 * Runs the text helpers over tables of inputs and expected results, from truth values, searching
 * and trimming to URL escapes, digests, file appends and localized texts. Rows are checked with
 * EXPECT macros, so one failing row does not hide the later ones. In the signatures a missing
 * optional means "no value", which many helpers treat differently from an empty text. The file
 * tests work in a temporary folder of their own, and the localization fixture installs a main
 * bundle with a small string table.
 */
#include "foundation/string_extensions.h"

#include "fixture_bundle.h"
#include "qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace QKFoundation;

namespace {

// Turns a bool into text, so that yes-or-no helpers fit a table whose columns are texts.
QString yesNo(bool value)
{
    return value ? u"true"_s : u"false"_s;
}

// ---- The truth value

TEST(StringTruthValue, ReadsYesInAnyCaseOrANonZeroLeadingInteger)
{
    // Two forms are true: the whole text is YES after upper-casing, or it starts with a number
    // other than zero. Leading whitespace is skipped for the number only, so " YES" is false but "
    // 42" is true. "0x1" is read as 0 up to the x, and "- 1" has no digit right after its sign.
    const struct {
        QString text;
        bool expected;
    } cases[] = {
        {u"YES"_s, true},         {u"yes"_s, true},   {u"yEs"_s, true},        {u"ye\u017F"_s, true}, // long s upper-cases to S
        {u"1"_s, true},           {u"-1"_s, true},    {u"-7"_s, true},         {u"+3"_s, true},       {u"  42"_s, true},
        {u"\t 9"_s, true},        {u"2x"_s, true},    {u"4294967296"_s, true}, // clamped, not wrapped to 0
        {u"-4294967296"_s, true}, {u"NO"_s, false},   {u"no"_s, false},        {u"0"_s, false},       {u"-0"_s, false},
        {u""_s, false},           {u"true"_s, false}, {u"on"_s, false},        {u"y"_s, false},       {u"0x1"_s, false},
        {u" YES"_s, false},       {u"YES "_s, false}, {u"- 1"_s, false},       {u"x1"_s, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(boolValue(c.text), c.expected) << c.text.toStdString();
}

// Where Qt's own operations differ from the system's, the system's win; a caller that
// reaches for the Qt operation gets a different answer.
TEST(StringExtensions, DifferFromQtOperationsOfTheSamePurpose)
{
    const QString messy = u"\t  \r\nabc \a"_s;
    // Each row runs both operations and states both results. It therefore also fails when Qt's
    // answer changes, which tells the maintainer that the difference described in the row no
    // longer exists.
    const struct {
        const char* what;
        std::function<QString()> qt;
        QString qtGives;
        std::function<QString()> ours;
        QString oursGives;
    } cases[] = {
        {"trimming: bell and other control characters go", [&] { return messy.trimmed(); }, u"abc \a"_s, [&] { return trim(messy); },
         u"abc"_s},
        {"trimming: format characters (zero-width space) go", [] { return u"\u200Babc"_s.trimmed(); }, u"\u200Babc"_s,
         [] { return trim(u"\u200Babc"_s); }, u"abc"_s},
        {"a leading integer counts",
         []() -> QString {
             // toInt rejects the whole of "2x" and returns 0. The flag goes into the text because
             // the 0 alone would look like a parsed zero.
             bool ok = false;
             return QString::number(u"2x"_s.toInt(&ok)) + (ok ? u" ok"_s : u" failed"_s);
         },
         u"0 failed"_s, [] { return yesNo(boolValue(u"2x"_s)); }, u"true"_s},
        {"a run of separators is one separator", [] { return u"a  b"_s.split(u' ').join(u'|'); }, u"a||b"_s,
         [] { return componentsSeparatedByWhitespace(u"a  b"_s).join(u'|'); }, u"a|b"_s},
        {"an empty text is never contained", [] { return yesNo(u""_s.contains(u""_s)); }, u"true"_s,
         [] { return yesNo(containsString(u""_s, u""_s)); }, u"false"_s},
        {"a bool kept as QVariant's text reads false", [] { return QVariant(true).toString(); }, u"true"_s,
         [] { return yesNo(boolValue(QVariant(true).toString())); }, u"false"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.qt(), c.qtGives);
        EXPECT_EQ(c.ours(), c.oursGives);
    }
}

// ---- Searching

TEST(StringExtensions, ContainsStringIsFalseForAMissingOrEmptyArgument)
{
    const struct {
        QString text;
        std::optional<QString> other;
        bool caseSensitive;
        bool caseInsensitive;
    } cases[] = {
        {u"abc"_s, u"b"_s, true, true},         {u"abc"_s, u"B"_s, false, true}, {u"abc"_s, u"abc"_s, true, true},
        {u"abc"_s, u"abcd"_s, false, false},    {u"abc"_s, u""_s, false, false}, {u""_s, u""_s, false, false},
        {u"abc"_s, std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " / " + c.other.value_or(u"(none)"_s).toStdString());
        // The plain search and the flagged search with false must agree, so one expected column
        // serves both.
        EXPECT_EQ(containsString(c.text, c.other), c.caseSensitive);
        EXPECT_EQ(containsStringCaseInsensitiveSearch(c.text, c.other, false), c.caseSensitive);
        EXPECT_EQ(containsStringCaseInsensitiveSearch(c.text, c.other, true), c.caseInsensitive);
    }
}

// The test works on whole characters, not on UTF-16 units: neither half of a surrogate pair is a
// digit by itself.
TEST(StringExtensions, ContainsDecimalDigitOfAnyScript)
{
    EXPECT_TRUE(containsDecimalDigit(u"line 2"_s));
    EXPECT_TRUE(containsDecimalDigit(u"\u0663"_s));            // Arabic-Indic three
    EXPECT_TRUE(containsDecimalDigit(u"x\U0001D7CE"_s));       // mathematical bold zero, a surrogate pair
    EXPECT_FALSE(containsDecimalDigit(u"\u00BD\u00B2 abc"_s)); // one half, superscript two: not decimal digits
    EXPECT_FALSE(containsDecimalDigit(u""_s));
}

TEST(StringExtensions, SubstringFromEndOfStringAndDefaults)
{
    // The cut is behind the first match, so "key=value=x" gives "value=x" and not "x". A match at
    // the very end gives an empty text, no match gives no value.
    EXPECT_EQ(substringFromEndOfString(u"key=value=x"_s, u"="_s), u"value=x"_s);
    EXPECT_EQ(substringFromEndOfString(u"abc"_s, u"c"_s), u""_s);
    EXPECT_EQ(substringFromEndOfString(u"abc"_s, u"z"_s), std::nullopt);
    EXPECT_EQ(substringFromEndOfString(u"abc"_s, std::nullopt), std::nullopt);

    // Only a missing value is replaced by the default; an empty text counts as given and is kept.
    EXPECT_EQ(asDefaultOr(u"default"_s, std::nullopt), u"default"_s);
    EXPECT_EQ(asDefaultOr(u"default"_s, u""_s), u""_s);
    EXPECT_EQ(asDefaultOr(u"default"_s, u"given"_s), u"given"_s);

    EXPECT_EQ(occurrenceCountOfCharacter(u"a,b,,c"_s, u','), 3u);
    // U+1F600 is stored as D83D DE00, so the first half is found once in each of the two
    // characters, although it is no character itself.
    EXPECT_EQ(occurrenceCountOfCharacter(u"\U0001F600\U0001F600"_s, 0xD83D), 2u); // code units
}

// ---- Trimming and replacing

TEST(StringExtensions, TrimRemovesWhitespaceAndControlCharactersAtBothEnds)
{
    // Only the ends are trimmed, so the space inside "a b" stays. Trimming must step over two
    // units for U+1D173, and it must not take half a pair for a member. The literals with \xDC00
    // are split because the following "a" would otherwise be read as one more hex digit.
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {u"\t  \r\nabc \a"_s, u"abc"_s},
        {u"    "_s, u""_s},
        {u"    a"_s, u"a"_s},
        {u""_s, u""_s},
        {u" a b "_s, u"a b"_s},
        {u"\u00A0\u2003abc\u3000"_s, u"abc"_s}, // no-break, em and ideographic spaces
        {u"\U0001D173a\U0001D173"_s, u"a"_s},   // a format character outside the BMP
        {u"\xDC00"
         u"a\xD800"_s,
         u"\xDC00"
         u"a\xD800"_s},                           // unpaired surrogates are kept
        {u"\u2028a\u2029"_s, u"\u2028a\u2029"_s}, // Zl and Zp are neither Zs nor control
    };
    for (const auto& c : cases)
        EXPECT_EQ(trim(c.text), c.expected) << c.text.toStdString();
}

TEST(StringExtensions, TrimsTheGivenSetFromTheChosenEnds)
{
    const CharacterSet xy = CharacterSet::fromCharacters(u"xy");
    // Trimming stops at the first character outside the set: "xyaxy" loses two characters on the
    // chosen side, and the x inside "axb" is never reached. A text made only of set members
    // becomes empty from either side.
    const struct {
        QString text;
        QString left, right, both;
    } cases[] = {
        {u"xyaxy"_s, u"axy"_s, u"xya"_s, u"a"_s},
        {u"xxyy"_s, u""_s, u""_s, u""_s},
        {u"axb"_s, u"axb"_s, u"axb"_s, u"axb"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(trimLeftCharactersOfCharacterSet(c.text, xy), c.left);
        EXPECT_EQ(trimRightCharactersOfCharacterSet(c.text, xy), c.right);
        EXPECT_EQ(trimCharactersOfCharacterSet(c.text, xy), c.both);
        // With no members in the set nothing can match, so the text must come back unchanged.
        EXPECT_EQ(trimCharactersOfCharacterSet(c.text, emptyCharacterSet()), c.text);
    }
}

TEST(StringExtensions, ReplacesEveryCharacterOfTheSetOnItsOwn)
{
    // A run is not collapsed here, unlike in the splitting helpers: three spaces become three
    // underscores. A surrogate pair counts as one character and gives one "-". An empty
    // replacement removes the characters, while a missing one leaves the text as it is.
    const struct {
        const char* what;
        QString text;
        CharacterSet set;
        std::optional<QString> replacement;
        QString expected;
    } cases[] = {
        {"each of a run", u"a   b"_s, CharacterSet::whitespace(), u"_"_s, u"a___b"_s},
        {"longer replacement", u"a b"_s, CharacterSet::whitespace(), u"<>"_s, u"a<>b"_s},
        {"removal", u"+49 (0) 30"_s, CharacterSet::fromCharacters(u"() "), u""_s, u"+49030"_s},
        {"character outside the BMP", u"a\U0001F600b"_s, CharacterSet::fromCharacters(u"\U0001F600"), u"-"_s, u"a-b"_s},
        {"missing replacement", u"a b"_s, CharacterSet::whitespace(), std::nullopt, u"a b"_s},
        {"set without characters", u"a b"_s, CharacterSet(), u"_"_s, u"a b"_s},
        {"null bytes", u"a\0b"_s, nullByteCharacterSet(), u""_s, u"ab"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stringByReplacingEveryOccurrenceOfCharactersFromSet(c.text, c.set, c.replacement), c.expected) << c.what;

    // Removal must behave like replacement by an empty text.
    EXPECT_EQ(stringByRemovingEveryOccurrenceOfCharactersFromSet(u"(0)123"_s, CharacterSet::fromCharacters(u"()")), u"0123"_s);
}

// ---- Lines and parts

TEST(StringExtensions, LinesEndAtAnyLineBreakAndAtLineFeedWithReturnTogether)
{
    // Breaks are paired from left to right. In "a\r\r\nb" the first return is followed by another
    // return and stands alone, then return and line feed form one break, which gives "a", "" and
    // "b". A break at the end leaves an empty last line, but an empty text has no lines at all.
    const struct {
        QString text;
        QStringList lines;
    } cases[] = {
        {u""_s, {}},
        {u"a"_s, {u"a"_s}},
        {u"a\n"_s, {u"a"_s, u""_s}},
        {u"a\r\nb"_s, {u"a"_s, u"b"_s}},
        {u"a\n\rb"_s, {u"a"_s, u"b"_s}},
        {u"a\n\nb"_s, {u"a"_s, u""_s, u"b"_s}},
        {u"a\r\n\r\nb"_s, {u"a"_s, u""_s, u"b"_s}},
        {u"a\r\r\nb"_s, {u"a"_s, u""_s, u"b"_s}},
        {u"a\r\n"_s, {u"a"_s, u""_s}},
        {u"\n"_s, {u""_s, u""_s}},
        {u"a\u2028b\u0085c\vd\fe"_s, {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(componentsSeparatedByLineBreak(c.text), c.lines) << c.text.toStdString();
}

TEST(StringExtensions, PartsAreSeparatedByRunsOfSeparators)
{
    // A run at an end still separates something, so " a" starts with an empty part. Three spaces
    // are one run with an empty part on each side, hence two parts and not four. An empty text has
    // no parts.
    const struct {
        QString text;
        QStringList whitespaceParts;
    } cases[] = {
        {u""_s, {}},
        {u"a \t b"_s, {u"a"_s, u"b"_s}},
        {u"a  b"_s, {u"a"_s, u"b"_s}},
        {u" a"_s, {u""_s, u"a"_s}},
        {u"a "_s, {u"a"_s, u""_s}},
        {u"   "_s, {u""_s, u""_s}},
        {u"a\nb"_s, {u"a\nb"_s}}, // line breaks are not whitespace
        {u"a\u00A0\u2002b"_s, {u"a"_s, u"b"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The two whitespace helpers and the general one with the whitespace set must give the
        // same parts.
        EXPECT_EQ(componentsSeparatedByWhitespace(c.text), c.whitespaceParts);
        EXPECT_EQ(componentsSeparatedByWhitespaces(c.text), c.whitespaceParts);
        EXPECT_EQ(componentsSeparatedByCharacterSet(c.text, CharacterSet::whitespace()), c.whitespaceParts);
    }
    // Different members of the set side by side form one run, so ",;" does not leave an empty part
    // between "a" and "b".
    EXPECT_EQ(componentsSeparatedByCharacterSet(u"a,;b,c"_s, CharacterSet::fromCharacters(u",;")), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    // Two adjacent characters outside the BMP are also one run, so the split must compare whole
    // characters and not cut a pair.
    EXPECT_EQ(componentsSeparatedByCharacterSet(u"a\U0001F600\U0001F600b"_s, CharacterSet::fromCharacters(u"\U0001F600")),
              (QStringList{u"a"_s, u"b"_s}));
}

TEST(StringExtensions, IndentsEveryLineAndAddsAMissingNewline)
{
    // The text is taken apart at its line breaks and joined with plain line feeds, so "\r\n"
    // becomes "\n". The empty line after a final break is indented too, and an empty text gets the
    // bare indent. Without an indent the text is returned untouched, its "\r\n" included.
    const struct {
        QString text;
        std::optional<QString> indent;
        QString expected;
    } indents[] = {
        {u"a\r\nb"_s, u"  "_s, u"  a\n  b"_s},
        {u"a\n"_s, u"> "_s, u"> a\n> "_s},
        {u""_s, u"> "_s, u"> "_s},
        {u"a\r\nb"_s, std::nullopt, u"a\r\nb"_s},
    };
    for (const auto& c : indents)
        EXPECT_EQ(stringByIndentingLinesWithString(c.text, c.indent), c.expected) << c.text.toStdString();

    // Only the last character decides. A return or a paragraph separator already counts as a line
    // end, a tab or space does not, and an empty text stays empty.
    const struct {
        QString text;
        QString expected;
    } newlines[] = {
        {u""_s, u""_s},       {u"a"_s, u"a\n"_s},           {u"a "_s, u"a \n"_s},   {u"a\n"_s, u"a\n"_s},
        {u"a\r"_s, u"a\r"_s}, {u"a\u2029"_s, u"a\u2029"_s}, {u"a\t"_s, u"a\t\n"_s},
    };
    for (const auto& c : newlines)
        EXPECT_EQ(addMissingNewline(c.text), c.expected) << c.text.toStdString();
}

TEST(StringExtensions, CompareLengthSortsLongerTextsFirst)
{
    QStringList texts{u"a"_s, u"ccc"_s, u""_s, u"bb"_s};
    // A negative result puts the longer text first. Texts of equal length compare as 0, and the
    // stable sort then leaves them in their old order.
    std::stable_sort(texts.begin(), texts.end(), [](const QString& a, const QString& b) { return compareLength(a, b) < 0; });
    EXPECT_EQ(texts, (QStringList{u"ccc"_s, u"bb"_s, u"a"_s, u""_s}));
    EXPECT_TRUE(compareLength(u"ab"_s, u"xy"_s) == 0);
}

// ---- URL encoding

TEST(StringExtensions, UrlEncodingKeepsTheAllowedCharactersOfItsPart)
{
    // The parts differ in what they let through: a path escapes "?" but a query keeps it, and a
    // form value escapes "/", "&" and "=" as well. Other characters are escaped byte by byte in
    // UTF-8, so U+00E9 becomes %C3%A9. The characters given as exceptions are those to escape in
    // addition: "-a/" turns "a-b/c" into "%61%2Db%2Fc".
    const struct {
        const char* what;
        std::function<QString(const QString&)> encode;
        QString text;
        QString expected;
    } cases[] = {
        {"path", urlPathEncodedString, u"/a b/c?d#e;f=g@h:i~j%"_s, u"/a%20b/c%3Fd%23e;f=g@h:i~j%25"_s},
        {"path, UTF-8", urlPathEncodedString, u"caf\u00E9 \u20AC"_s, u"caf%C3%A9%20%E2%82%AC"_s},
        {"query", urlQueryEncodedString, u"a b/c?d#e&f=g[h]"_s, u"a%20b/c?d%23e&f=g%5Bh%5D"_s},
        {"form value", urlEncodedString, u"http://x.y/a b?c=d&e+f,g;h$i#j@k"_s,
         u"http%3A%2F%2Fx.y%2Fa%20b%3Fc%3Dd%26e%2Bf%2Cg%3Bh%24i%23j%40k"_s},
        {"form value keeps the rest of the path set", urlEncodedString, u"a-b_c.d~e!f*g'h(i)"_s, u"a-b_c.d~e!f*g'h(i)"_s},
        {"exceptions, unreserved ones too", [](const QString& t) { return urlEncodedStringWithExceptions(t, u"-a/"_s); }, u"a-b/c"_s,
         u"%61%2Db%2Fc"_s},
        {"no exceptions", [](const QString& t) { return urlEncodedStringWithExceptions(t, std::nullopt); }, u"a b/c"_s, u"a%20b/c"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.encode(c.text), c.expected) << c.what;
}

TEST(StringExtensions, UrlDecodingRefusesMalformedEscapes)
{
    // One bad escape makes the whole text fail; no partly decoded result is returned. In "%%20"
    // the first percent sign is followed by "%2", which is not hex, so the valid "%20" behind it
    // does not help. Hex digits may have either case, and a plus sign stays a plus sign.
    const struct {
        QString text;
        std::optional<QString> expected;
    } cases[] = {
        {u"a%20b"_s, u"a b"_s},
        {u"caf%C3%A9"_s, u"caf\u00E9"_s},
        {u"%e2%82%ac"_s, u"\u20AC"_s},
        {u"a+b"_s, u"a+b"_s},
        {u"\u00E9%21"_s, u"\u00E9!"_s},
        {u"%00"_s, QString(QChar(0))},
        {u"%EF%BB%BFa"_s, u"\uFEFFa"_s}, // a leading byte-order mark is a character like any other
        {u""_s, u""_s},
        {u"%"_s, std::nullopt},
        {u"abc%"_s, std::nullopt},
        {u"%2"_s, std::nullopt},
        {u"%zz"_s, std::nullopt},
        {u"%%20"_s, std::nullopt},
        {u"%FF"_s, std::nullopt}, // not UTF-8
        {u"%C3"_s, std::nullopt}, // a character cut short
    };
    for (const auto& c : cases)
        EXPECT_EQ(urlDecodedString(c.text), c.expected) << c.text.toStdString();

    // The first text holds a literal percent sign, which survives the round trip only because
    // encoding turns it into %25.
    for (const QString& text : {u"a b/c?d=e&f#\u00E9%"_s, u"\u20AC\U0001F600"_s})
        EXPECT_EQ(urlDecodedString(urlEncodedString(text)), text);
}

// ---- Digests

TEST(StringExtensions, Md5StringIsTheStandardDigestInLowerCaseHex)
{
    // The last row has the digest of "abc", so texts that differ only behind a zero character
    // cannot be told apart by their digests.
    const struct {
        QString text;
        const char* digest;
    } cases[] = {
        // RFC 1321, appendix A.5
        {u""_s, "d41d8cd98f00b204e9800998ecf8427e"},
        {u"a"_s, "0cc175b9c0f1b6a831c399e269772661"},
        {u"abc"_s, "900150983cd24fb0d6963f7d28e17f72"},
        {u"message digest"_s, "f96b697d7cb7938d525a2f31aaf161d0"},
        {u"abcdefghijklmnopqrstuvwxyz"_s, "c3fcd3d76192e4007dfb496cca67e13b"},
        {u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"_s, "d174ab98d277d9f5a5611c2c9f419d9f"},
        {u"12345678901234567890123456789012345678901234567890123456789012345678901234567890"_s, "57edf4a22be3c955ac49da2e2107b67a"},
        // UTF-8 bytes, and only up to the first zero byte
        {u"\u00E9"_s, "66ddcd97cfdeabb2f6fb8a999b4bc76f"},
        {u"abc\0def"_s, "900150983cd24fb0d6963f7d28e17f72"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(md5String(c.text), QLatin1StringView(c.digest)) << c.text.toStdString();
}

// ---- Files

class AppendToFile : public testing::Test {
protected:
    // Only builds the name and creates nothing, so it also serves for files that are meant to be
    // missing.
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // An unreadable file gives a marker text, so that it cannot pass for an empty one.
    static QByteArray contents(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    }
    // The file is closed when f goes out of scope, so the bytes are written out before the helper
    // under test opens the same path.
    static void write(const QString& file, const QByteArray& bytes)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QTemporaryDir m_dir;
};

TEST_F(AppendToFile, AppendsToAnExistingFileWithoutTruncatingIt)
{
    const QString file = path(u"log.txt"_s);
    write(file, "first\n");
    EXPECT_TRUE(appendToFile(u"caf\u00E9\n"_s, file, QStringConverter::Utf8));
    // Appending in UTF-16 adds just the two bytes of "x", 78 and 00, with no byte-order mark in
    // front.
    EXPECT_TRUE(appendToFile(u"x"_s, file, QStringConverter::Utf16LE));
    // The length is given because the last byte is zero and would otherwise be taken as the end: 6
    // bytes for the first line, 6 for the second and 2 for the "x".
    EXPECT_EQ(contents(file), QByteArray("first\ncaf\xC3\xA9\nx\0", 14));
}

TEST_F(AppendToFile, CreatesAMissingFile)
{
    const QString file = path(u"new.txt"_s);
    EXPECT_TRUE(appendToFile(u"abc"_s, file, QStringConverter::Latin1));
    EXPECT_EQ(contents(file), QByteArray("abc"));
}

TEST_F(AppendToFile, FailsWithoutTouchingAnything)
{
    const QString existing = path(u"kept.txt"_s);
    write(existing, "kept");
    // The first four rows fail on the path, the last two on the text. Those two name an existing
    // file to show that the conversion is judged before anything is written; otherwise "10 " could
    // already be in the file when the euro sign fails.
    const struct {
        const char* what;
        QString text;
        std::optional<QString> path;
        QStringConverter::Encoding encoding;
    } cases[] = {
        {"no path", u"abc"_s, std::nullopt, QStringConverter::Utf8},
        {"empty path", u"abc"_s, u""_s, QStringConverter::Utf8},
        {"missing folder", u"abc"_s, path(u"missing/file.txt"_s), QStringConverter::Utf8},
        {"a folder", u"abc"_s, m_dir.path(), QStringConverter::Utf8},
        {"text the encoding cannot hold", u"10 \u20AC"_s, existing, QStringConverter::Latin1},
        {"unpaired surrogate", u"a\xD800"_s, existing, QStringConverter::Utf8},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(appendToFile(c.text, c.path, c.encoding)) << c.what;
    // A missing parent folder must not be created along the way.
    EXPECT_FALSE(QFileInfo::exists(path(u"missing"_s)));
    EXPECT_EQ(contents(existing), QByteArray("kept"));
}

TEST_F(AppendToFile, KeepsAFileItCannotOpenAsItIs)
{
    // Permission bits do not stop root, so the append would succeed and the test would fail for no
    // reason in the helper.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes read-only files";
    const QString file = path(u"read-only.txt"_s);
    write(file, "kept");
    // Comes after the content is written, since opening the file for writing would fail
    // afterwards.
    QFile::setPermissions(file, QFile::ReadOwner);
    EXPECT_FALSE(appendToFile(u"abc"_s, file, QStringConverter::Utf8));
    EXPECT_EQ(contents(file), QByteArray("kept"));
}

// ---- Making texts

TEST(StringExtensions, StringByRepeating)
{
    // Zero repetitions are valid and give an empty text, while a negative count gives no value.
    // For the largest count the length 2 x (2^63 - 1) does not fit in 64 bits, so the size must be
    // judged before it is used.
    const struct {
        std::optional<QString> text;
        std::int64_t count;
        std::optional<QString> expected;
    } cases[] = {
        {u"ab"_s, 3, u"ababab"_s},
        {u"ab"_s, 1, u"ab"_s},
        {u"ab"_s, 0, u""_s},
        {u""_s, 5, u""_s},
        {std::nullopt, 3, std::nullopt},
        {u"ab"_s, -1, std::nullopt},
        {u"ab"_s, std::numeric_limits<std::int64_t>::max(), std::nullopt}, // cannot be held
    };
    for (const auto& c : cases)
        EXPECT_EQ(stringByRepeating(c.text, c.count), c.expected) << c.text.value_or(u"(none)"_s).toStdString() << " x" << c.count;
}

TEST(StringExtensions, NewUuidIsUpperCaseAndFresh)
{
    // The anchors make surrounding braces fail, and the classes allow upper-case hex digits only.
    static const QRegularExpression form(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s);
    const QString first = stringWithNewUUID();
    const QString second = stringWithNewUUID();
    EXPECT_TRUE(form.match(first).hasMatch()) << first.toStdString();
    EXPECT_TRUE(form.match(second).hasMatch()) << second.toStdString();
    EXPECT_NE(first, second);
}

// ---- Localized texts of the main bundle

class LocalizedTexts : public testing::Test {
protected:
    void SetUp() override
    {
        // Each entry serves a different case: "Calls" takes a number and a text, "Sure" has a
        // percent sign that is plain text, and "Duration" shows the decimal separator of the
        // locale.
        m_bundle.install(velmor::test::InfoEntries{}, {{u"Resources/Base.lproj/Localizable.strings"_s, "\"Calls\" = \"%d Anrufe auf %@\";\n"
                                                                                                       "\"Sure\" = \"100% sicher, %d\";\n"
                                                                                                       "\"Duration\" = \"%.1f s\";\n"}});
    }

    // A member, so that the installed bundle lasts through the whole test body.
    velmor::test::FixtureMainBundle m_bundle;
};

TEST_F(LocalizedTexts, FillTheTableTextAsAFormat)
{
    // The lookup alone leaves the placeholders in place; filling them is left to the format
    // helpers below.
    EXPECT_EQ(localizedString(u"Calls"_s), u"%d Anrufe auf %@"_s);
    EXPECT_EQ(localizedFormat(u"Calls"_s, 3, u"Line 1"_s), u"3 Anrufe auf Line 1"_s);
    const QString line = u"Line 2"_s;
    const velmor::FormatArg arguments[] = {4, line};
    // The form that takes an array must fill the placeholders just like the one with separate
    // arguments.
    EXPECT_EQ(localizedFormatArguments(u"Calls"_s, arguments), u"4 Anrufe auf Line 2"_s);
    EXPECT_EQ(localizedFormatLocale(u"Duration"_s, QLocale(QLocale::German, QLocale::Germany), 2.5), u"2,5 s"_s);
    // With no arguments the table text comes back as it is, its placeholder included.
    EXPECT_EQ(localizedFormatLocaleArguments(u"Duration"_s, QLocale(QLocale::German, QLocale::Germany), {}), u"%.1f s"_s);
    // Without a locale argument the decimal separator is a point, although the table text is
    // German.
    EXPECT_EQ(localizedFormat(u"Duration"_s, 2.5), u"2.5 s"_s);
}

TEST_F(LocalizedTexts, NeverReadTheTextAsAFormatWhenAskedForTheTextItself)
{
    // Read as a format, "% s" and "%d" would both be placeholders with nothing to fill them, so
    // the text has to bypass formatting.
    EXPECT_EQ(stringWithLocalizedFormat(u"Sure"_s), u"100% sicher, %d"_s);
    EXPECT_EQ(localizedStringWithLocalizedFormat(u"Sure"_s), u"100% sicher, %d"_s);
}

TEST_F(LocalizedTexts, FallBackToTheKey)
{
    EXPECT_EQ(localizedString(u"No connection"_s), u"No connection"_s);
    // A key that is not in the table is itself used as the format, so its placeholders are filled
    // as usual.
    EXPECT_EQ(localizedFormat(u"%d calls on %@"_s, 3, u"Line 1"_s), u"3 calls on Line 1"_s);
    EXPECT_EQ(stringWithLocalizedFormat(u"100% sure"_s), u"100% sure"_s);
}

TEST_F(LocalizedTexts, FallBackToTheEnglishTextWhereOneIsGiven)
{
    // The table text wins over the English one. Only when the key is not in the table is the
    // English text returned, and then in place of the key.
    EXPECT_EQ(localizedString(u"Calls"_s, u"%d calls on %@"_s), u"%d Anrufe auf %@"_s);
    EXPECT_EQ(localizedString(u"Status: No connections"_s, u"No connections."_s), u"No connections."_s);
}

// Uses no fixture, so the lookup has to cope without a bundle set up by the test and still return
// the given English text.
TEST(LocalizedTextsWithoutBundle, FallBackToTheEnglishText)
{
    EXPECT_EQ(localizedString(u"Status: No connections"_s, u"No connections."_s), u"No connections."_s);
}

} // namespace
