/*
 * Checks how raw bytes become vCards: decoding of values, splitting of lines into group, name and
 * parameters, and recovery from broken or oversized input. Bytes go into readVCards, which returns
 * the cards with counts of skipped cards and cut lines; the version is held apart from a card's
 * properties, so the first property is usually the N line. The small helpers build a card and pick
 * a property out of it. The later tests pass deliberately damaged or very long input and check
 * that the cards around the damage still come out.
 */
#include "system/vcard/vcard_reader.h"

#include "qt_printers.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

using namespace velmor;

namespace {

// The one card of `text`; fails when there is not exactly one.
VCardCard onlyCard(const QByteArray& text)
{
    // A wrong count is reported but does not stop the test; value(0) then gives an empty card when
    // there is none.
    const VCardReadResult result = readVCards(text);
    EXPECT_EQ(result.cards.size(), 1) << text.toStdString();
    return result.cards.value(0);
}

// Gives the first property of that name, or nullptr. The pointer leads into the card's own list,
// so the card must be kept in a variable for as long as the result is used. The comparison is
// exact: ask for names in upper case, as the reader stores them.
const VCardProperty* find(const VCardCard& card, const QString& name)
{
    for (const VCardProperty& property : card.properties)
        if (property.name == name)
            return &property;
    return nullptr;
}

// Wraps property lines into a whole card. `lines` must not end with a line end, because one is
// added after it.
QByteArray card(const QByteArray& lines, const QByteArray& eol = "\r\n")
{
    return "BEGIN:VCARD" + eol + "VERSION:3.0" + eol + lines + eol + "END:VCARD" + eol;
}

} // namespace

TEST(VCardReader, ValuesDecodeAsWritersWriteThem)
{
    struct Case {
        const char* what;
        QByteArray lines;
        QString name;
        QString value;
    };
    // Unfolding removes the line end and one blank or tab, so the second blank of "  two" stays
    // while "three" joins directly. A quoted-printable soft break continues on a line with no
    // leading blank. An unknown charset is read as UTF-8, which is why its stray byte becomes
    // U+FFFD. The literal "a\xff" is split before "b" because b is a hex digit and would become
    // part of the escape.
    const Case cases[] = {
        {"folded with a blank", "NOTE:one\r\n  two\r\n\tthree", "NOTE",
         "one two"
         "three"},
        {"folded, LF line ends", "NOTE:a\n b", "NOTE", "ab"},
        {"quoted-printable, soft break", "NOTE;ENCODING=QUOTED-PRINTABLE:caf=C3=A9 =\r\nau lait", "NOTE", QStringLiteral("café au lait")},
        {"2.1 bare encoding and Latin-1", "ORG;CHARSET=ISO-8859-1;QUOTED-PRINTABLE:M=FCller", "ORG", QStringLiteral("Müller")},
        {"windows-1252 text", "ORG;CHARSET=windows-1252:\xe9t\xe9", "ORG", QStringLiteral("été")},
        {"invalid UTF-8",
         "ORG:a\xff"
         "b",
         "ORG", QStringLiteral("a\uFFFDb")},
        {"unknown charset", "ORG;CHARSET=X-NOPE:a\xff", "ORG", QStringLiteral("a\uFFFD")},
        {"a broken escape stays", "NOTE;ENCODING=QUOTED-PRINTABLE:100=%", "NOTE", "100=%"},
        {"lower-case name", "note:x", "NOTE", "x"},
    };
    for (const Case& c : cases) {
        const VCardCard parsed = onlyCard(card(c.lines));
        const VCardProperty* property = find(parsed, c.name);
        // Fatal, since the next line follows the pointer.
        ASSERT_NE(property, nullptr) << c.what;
        EXPECT_EQ(property->value, c.value) << c.what;
    }
}

TEST(VCardReader, GroupsParametersAndTypes)
{
    const VCardCard parsed = onlyCard(card("item1.TEL;type=WORK;type=pref:+1 555\r\n"
                                           "item1.X-ABLabel:_$!<OtherFAX>!$_\r\n"
                                           "TEL;WORK;VOICE:+2\r\n"
                                           "TEL;TYPE=\"cell,voice\";PREF=1:tel:+3\r\n"
                                           "TEL;TYPE=home,FAX:+4"));
    // Five lines give five properties: the VERSION line that card() adds is not among them.
    ASSERT_EQ(parsed.properties.size(), 5);
    const VCardProperty& grouped = parsed.properties[0];
    EXPECT_EQ(grouped.group, "item1");
    EXPECT_EQ(grouped.name, "TEL");
    EXPECT_TRUE(grouped.hasType("work"));
    EXPECT_TRUE(grouped.hasType("PREF"));
    // Names are turned to upper case, while the value on the next line keeps its case.
    EXPECT_EQ(parsed.properties[1].name, "X-ABLABEL");
    EXPECT_EQ(parsed.properties[1].value, "_$!<OtherFAX>!$_");
    // This line has bare words instead of TYPE=, and they count as types all the same.
    EXPECT_TRUE(parsed.properties[2].hasType("voice"));
    EXPECT_TRUE(parsed.properties[2].hasType("Work"));
    // The quoted "cell,voice" is still a list: the quotes go and the comma splits it into two
    // types.
    EXPECT_TRUE(parsed.properties[3].hasType("cell"));
    EXPECT_TRUE(parsed.properties[3].hasType("voice"));
    EXPECT_EQ(parsed.properties[3].parameter("PREF"), QStringList{"1"});
    EXPECT_TRUE(parsed.properties[4].hasType("fax"));
    EXPECT_FALSE(parsed.properties[4].hasType("work"));
}

TEST(VCardReader, Base64ValuesAreBytes)
{
    // AAEC decodes to 00 01 02 and /w== to ff. The fold falls between them, so its line end and
    // blank must be gone before the base64 is decoded.
    const VCardCard parsed = onlyCard(card("PHOTO;ENCODING=b;TYPE=JPEG:AAEC\r\n /w=="));
    const VCardProperty* photo = find(parsed, "PHOTO");
    ASSERT_NE(photo, nullptr);
    EXPECT_TRUE(photo->isBinary);
    // The length is given because the data starts with a zero byte, at which a plain string
    // literal would end.
    EXPECT_EQ(photo->bytes, QByteArray("\x00\x01\x02\xff", 4));
}

TEST(VCardReader, EscapesSplitStructuredValues)
{
    // An escaped separator belongs to the text and does not split. The last semicolon still opens
    // a part, so the list ends with an empty string and the positions of the fields hold.
    EXPECT_EQ(splitVCardValue(u"Smith\\, Wesson;Research\\;Dept;", u';'), (QStringList{"Smith, Wesson", "Research;Dept", ""}));
    EXPECT_EQ(splitVCardValue(u"a\\,b,c", u','), (QStringList{"a,b", "c"}));
    // \n becomes a line end and a doubled backslash a single one, but \p is no known escape and
    // keeps its backslash, so a path survives.
    EXPECT_EQ(unescapeVCardText(u"line\\nnext \\\\ C:\\path"), "line\nnext \\ C:\\path");
}

TEST(VCardReader, MalformedCardsGoOneByOne)
{
    const QByteArray text = "garbage before\r\n\x01\x02\x03\r\n"
                            "BEGIN:VCARD\r\nN:Cut;Short\r\n" // no END: cut short by the next BEGIN
                            "BEGIN:VCARD\r\nN:Good;One\r\nno colon here\r\nEND:VCARD\r\n"
                            "BEGIN:VCARD\r\nEND:VCARD\r\n" // nothing in it
                            "BEGIN:VCARD\r\nVERSION:2.1\r\nN:With;Agent\r\n"
                            "AGENT:BEGIN:VCARD\r\nN:Inner;Agent\r\nEND:VCARD\r\nTEL:+1\r\nEND:VCARD\r\n"
                            "BEGIN:VCARD\r\nN:Truncated;At end\r\n";
    const VCardReadResult result = readVCards(text);
    ASSERT_EQ(result.cards.size(), 2);
    // The line without a colon is dropped, but the card around it is kept.
    EXPECT_EQ(result.cards[0].properties.value(0).value, "Good;One");
    EXPECT_EQ(result.cards[1].version, "2.1");
    ASSERT_EQ(result.cards[1].properties.size(), 2); // the agent's card is not a card of the file
    EXPECT_EQ(result.cards[1].properties[1].name, "TEL");
    // The three are the card cut short by the next BEGIN, the empty one and the one that the end
    // of the file cuts off. The garbage before the first BEGIN is not counted.
    EXPECT_EQ(result.skippedCards, 3);
}

TEST(VCardReader, OverlongLinesAreCut)
{
    QByteArray text = "BEGIN:VCARD\r\nNOTE:" + QByteArray(100, 'x');
    for (int i = 0; i < 50; ++i)
        text += "\r\n " + QByteArray(100, 'y');
    text += "\r\nTEL:+1\r\nEND:VCARD\r\n";
    const VCardReadResult result = readVCards(text, VCardReadLimits{200});
    ASSERT_EQ(result.cards.size(), 1);
    // The 50 folded lines are one line once unfolded, so the cut counts once. What lies past the
    // limit is passed over, and TEL is read whole.
    EXPECT_EQ(result.cutLines, 1);
    // The limit of 200 covers the whole unfolded line, and "NOTE:" takes 5 of it, which leaves 195
    // for the value.
    EXPECT_EQ(result.cards[0].properties[0].value.size(), 200 - 5);
    EXPECT_EQ(result.cards[0].properties[1].value, "+1");
}

// An AGENT's card that never ends (or whose END is missing while another BEGIN follows)
// costs its own card only: the file's next card is read again.
TEST(VCardReader, AnUnbalancedAgentLosesOnlyItsOwnCard)
{
    // In the first card a BEGIN arrives while the agent's card is still open, so the outer card is
    // given up and "Inner;Agent" is read as a card of its own. The third card is lost the same way
    // when the fourth begins.
    const QByteArray text = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:With;Agent\r\n"
                            "AGENT:BEGIN:VCARD\r\nBEGIN:VCARD\r\nN:Inner;Agent\r\nEND:VCARD\r\n"
                            "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Second;Card\r\nEND:VCARD\r\n"
                            "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Third;Card\r\n"
                            "AGENT:BEGIN:VCARD\r\nN:Open;Agent\r\n"
                            "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Fourth;Card\r\nEND:VCARD\r\n";
    const VCardReadResult result = readVCards(text);
    QStringList names;
    for (const VCardCard& parsed : result.cards)
        names.append(parsed.properties.value(0).value);
    EXPECT_EQ(names, (QStringList{"Inner;Agent", "Second;Card", "Fourth;Card"}));
}

// A byte-order mark names the file's encoding; the cards read as in UTF-8.
TEST(VCardReader, FilesWithAByteOrderMarkAreRead)
{
    const QString text = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Müller;Jürgen;;;\r\nTEL:+49 89 1\r\nEND:VCARD\r\n");
    struct Case {
        const char* what;
        QStringConverter::Encoding encoding;
    };
    // The UTF-32LE mark starts with the same two bytes, FF FE, as the UTF-16LE one, so the longer
    // mark has to be recognised first.
    const Case cases[] = {
        {"UTF-8", QStringConverter::Utf8},
        {"UTF-16LE", QStringConverter::Utf16LE},
        {"UTF-16BE", QStringConverter::Utf16BE},
        {"UTF-32LE", QStringConverter::Utf32LE},
    };
    for (const Case& c : cases) {
        QStringEncoder encoder(c.encoding, QStringConverter::Flag::WriteBom);
        // The type is spelled out because encode() returns a helper object that does its work when
        // converted; with auto there would be no bytes yet.
        const QByteArray bytes = encoder.encode(text);
        const VCardReadResult result = readVCards(bytes);
        ASSERT_EQ(result.cards.size(), 1) << c.what;
        ASSERT_EQ(result.cards[0].properties.size(), 2) << c.what;
        EXPECT_EQ(result.cards[0].properties[0].value, QStringLiteral("Müller;Jürgen;;;")) << c.what;
        EXPECT_EQ(result.cards[0].properties[1].value, "+49 89 1") << c.what;
    }
}

// Hostile long lines: a soft-broken quoted-printable value whose header holds no colon
// outside quotes, and a value left open to the end of the file. Each costs at most the
// lines it swallows, and the reading takes time in proportion to the input (a quadratic
// reading of these 2 MiB would not end within the test's time-out).
TEST(VCardReader, LongSoftBrokenLinesEndAtTheLimit)
{
    // The quote after X= never closes, so the reader finds no colon that would end the header, and
    // each soft break joins one more line to it.
    QByteArray unquoted = "BEGIN:VCARD\r\nN:Before;Card\r\nEND:VCARD\r\n"
                          "BEGIN:VCARD\r\nNOTE;ENCODING=QUOTED-PRINTABLE;X=\"open";
    const QByteArray softLine = QByteArray(60, 'a') + "=\r\n";
    while (unquoted.size() < 2 * 1024 * 1024)
        unquoted += softLine;
    unquoted += "end\r\nEND:VCARD\r\nBEGIN:VCARD\r\nN:After;Card\r\nEND:VCARD\r\n";
    VCardReadResult result = readVCards(unquoted, VCardReadLimits{1024 * 1024});
    QStringList names;
    for (const VCardCard& parsed : result.cards)
        names.append(parsed.properties.value(0).value);
    EXPECT_EQ(names, (QStringList{"Before;Card", "After;Card"}));
    // With a limit of 1 MiB the 2 MiB line is cut once, and the card after it is still found.
    EXPECT_EQ(result.cutLines, 1);

    QByteArray open = "BEGIN:VCARD\r\nN:Open;Value\r\nNOTE;QUOTED-PRINTABLE:";
    while (open.size() < 2 * 1024 * 1024)
        open += softLine;
    // Here the limit is above the size of the text, so the value is not cut but runs to the end of
    // the file. No END is found, and the card is skipped although its N line was sound.
    result = readVCards(open, VCardReadLimits{4 * 1024 * 1024});
    EXPECT_TRUE(result.cards.isEmpty());
    EXPECT_EQ(result.skippedCards, 1);
}
