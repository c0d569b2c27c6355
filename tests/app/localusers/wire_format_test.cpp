/*
 * Pins down the hash texts BJHash makes, and the way a TXT record goes from a dictionary to
 * key=value entries, on to length-prefixed wire bytes, and back through a tolerant reader to
 * texts. The same entries run through the program's own wire code and through Avahi's, and both
 * must agree on bytes and order. Reading is then tried with malformed, cut-off and oversized
 * records. A separate form, whose entries end with a 01 byte, is covered last. The tests share no
 * state, and stderr is captured where log text is part of the expected result.
 */
#include "localusers/BJHash.h"
#include "localusers/BonjourServer.h"
#include "localusers/txt_record.h"

#include "system/avahi_txt.h"
#include "system/dns_sd.h"

#include <avahi-common/strlst.h>

#include "captured_stderr.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using velmor::Dictionary;
using velmor::Value;

namespace {

TEST(FullHashTest, DigestBytesAreWrittenWithoutLeadingZeros)
{
    struct Case {
        QByteArray data;
        QString fullHash;
    };
    const Case cases[] = {
        // The digest of "abc" holds the byte 06: it gives "6", 39 digits in all.
        {"abc", u"a9993e36476816aba3e25717850c26c9cd0d89d"_s},
        // SHA-1 of the empty data: da39a3ee 5e6b4b0d 3255bfef 95601890 afd80709 (bytes 0d, 07, 09).
        {"", u"da39a3ee5e6b4bd3255bfef95601890afd879"_s},
        // Every byte of this digest is 16 or more: 40 digits, as "%02x" would give too.
        {"The quick brown fox jumps over the lazy dog", u"2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"_s},
    };
    // The static function and an initialised object must give the same text. With no extension
    // passed, nothing is joined on and fileExtension() stays without a value, which differs from
    // the empty text that initWithFullHash leaves.
    for (const Case& c : cases) {
        EXPECT_EQ(BJHash::fullHashOfData(c.data), c.fullHash) << c.data.constData();
        BJHash hash;
        ASSERT_TRUE(hash.initWithData(c.data, std::nullopt));
        EXPECT_EQ(hash.fullHash(), c.fullHash);
        EXPECT_EQ(hash.fileExtension(), std::nullopt);
        EXPECT_TRUE(BJHash::isWellFormedFullHash(c.fullHash));
    }
}

TEST(FullHashTest, ExtensionsJoinAndSplitAtTheLastDot)
{
    BJHash withExtension;
    withExtension.initWithData("abc", u"tiff"_s);
    EXPECT_EQ(withExtension.fullHash(), u"a9993e36476816aba3e25717850c26c9cd0d89d.tiff"_s);

    // Text without a dot yields an extension that is present but empty, the same as text ending in
    // a dot. In "abc.def.png" the split is at the second dot, so "def" stays with the name.
    const std::pair<QString, QString> cases[] = {
        {u"a9993e36476816aba3e25717850c26c9cd0d89d"_s, u""_s},
        {u"abc.def.png"_s, u"png"_s},
        {u"name."_s, u""_s},
    };
    for (const auto& [text, extension] : cases) {
        BJHash hash;
        // Any text is accepted here and handed back unchanged; well-formedness is a separate
        // question, answered by isWellFormedFullHash.
        hash.initWithFullHash(text);
        EXPECT_EQ(hash.fullHash(), text);
        EXPECT_EQ(hash.fileExtension(), extension) << text.toStdString();
    }
}

TEST(FullHashTest, OnlyLowerCaseHexOfDigestLengthIsWellFormed)
{
    // A digest of 20 bytes at one or two digits each gives 20 to 40 characters. The upper-case
    // text and the one ending in a slash both have 40, so it is their characters that rule them
    // out, not their length.
    const std::pair<QString, bool> cases[] = {
        {u"2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"_s, true},
        {u"0123456789abcdef0123"_s, true},                       // 20: every byte below 16
        {u"0123456789abcdef012"_s, false},                       // 19
        {u"2fd4e1c67a2d28fced849ee1bb76e7391b93eb120"_s, false}, // 41
        {u"2FD4E1C67A2D28FCED849EE1BB76E7391B93EB12"_s, false},
        {u"../../../../etc/passwd/aaaaaaaaaaaaaaaaaa"_s, false},
        {u"2fd4e1c67a2d28fced849ee1bb76e7391b93eb1/"_s, false},
        {u"a9993e36476816aba3e25717850c26c9cd0d89d.tiff"_s, false},
        {u""_s, false},
    };
    for (const auto& [text, wellFormed] : cases)
        EXPECT_EQ(BJHash::isWellFormedFullHash(text), wellFormed) << text.toStdString();
}

TEST(TxtCompositionTest, EntriesAreKeyEqualsValueWithinTheEntryLimit)
{
    // A wire entry has a single length byte, so key, equals sign and value together may take 255
    // bytes at most. This name fills that exactly; "party=" with its 251 characters goes past it.
    const QString name254 = QString(250, u'x');                                                         // "name=" + 250 = 255 bytes
    Dictionary info{{u"txtvers"_s, u"1"_s},     {u"name"_s, name254}, {u"party"_s, QString(251, u'y')}, // 256 bytes: left out
                    {u"statenum"_s, Value(12)},                                                         // not a text
                    {u"bad=key"_s, u"v"_s},     {u""_s, u"v"_s},      {u"conn0001_name"_s, u"Jürgen"_s}};
    QStringList skipped;
    // After the leading "txtvers" the remaining entries follow in key order, conn0001_name before
    // name. The skipped keys are reported in key order too: an empty key, a key holding the
    // separator, an entry that is too long and a value that is no text.
    const QList<QByteArray> entries = localusers::txtEntriesFromInfo(info, &skipped);
    // "txtvers" leads (RFC 6763).
    EXPECT_EQ(entries, (QList<QByteArray>{"txtvers=1", "conn0001_name=J\xc3\xbcrgen", "name=" + name254.toUtf8()}));
    EXPECT_EQ(skipped, (QStringList{u""_s, u"bad=key"_s, u"party"_s, u"statenum"_s}));

    // Each entry is preceded by its length: "txtvers=1" has 9 bytes and "id=a@b/1" has 8.
    const QByteArray wire = velmor::txtWireFromEntries({"txtvers=1", "id=a@b/1"});
    EXPECT_EQ(wire, QByteArray("\x09txtvers=1\x08id=a@b/1"));
    EXPECT_EQ(velmor::txtEntriesFromWire(wire), (QList<QByteArray>{"txtvers=1", "id=a@b/1"}));
}

// What Avahi puts on the wire, and what it reads from it, keeps the record's order.
TEST(TxtCompositionTest, AvahiKeepsTheOrderOfTheEntries)
{
    const QList<QByteArray> entries{"txtvers=1", "name=Ann", "id=ann@host/1", "conn0001_state=idle"};
    EXPECT_EQ(velmor::avahiTxtWire(entries), velmor::txtWireFromEntries(entries));
    EXPECT_EQ(velmor::txtFromAvahiWire(velmor::txtWireFromEntries(entries)), entries);
}

// The service resolver hands its list over in the record's order (the client library
// prepends what the daemon sends from the record's end), the wire parser in the reverse:
// both reach the reader in the record's order, so the first of a repeated key counts.
TEST(TxtCompositionTest, ResolvedAndBrowsedRecordsKeepTheRecordsOrder)
{
    // The name occurs twice so that a reversed order shows up in the result: read backwards, the
    // record would give Bob.
    const QList<QByteArray> record{"txtvers=1", "name=Ann", "id=ann@host/1", "name=Bob"};
    AvahiStringList* resolved = nullptr;
    // avahi_string_list_add puts the new text in front of the list, so adding from the last entry
    // to the first leaves "txtvers=1" at the head. A null list is Avahi's empty list.
    for (auto entry = record.crbegin(); entry != record.crend(); ++entry)
        resolved = avahi_string_list_add(resolved, entry->constData());
    // The entries are taken out before the list is freed and compared afterwards, so they must not
    // point into the list's memory.
    const QList<QByteArray> fromResolver = velmor::txtOfAvahiStringList(resolved);
    avahi_string_list_free(resolved);
    const QByteArray wire = velmor::txtWireFromEntries(record);

    const struct {
        const char* path;
        QList<QByteArray> entries;
    } paths[] = {
        {"resolver", fromResolver},
        {"record browser", velmor::txtEntriesFromWire(wire)},
        {"Avahi's wire parser", velmor::txtFromAvahiWire(wire)},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.path);
        EXPECT_EQ(path.entries, record);
        EXPECT_EQ(localusers::textsFromTxtData(localusers::txtDataFromEntries(path.entries)).value(u"name"_s), Value(u"Ann"_s));
    }
}

TEST(TxtReadingTest, MalformedEntriesAreSkippedOneByOne)
{
    struct Case {
        const char* what;
        QList<QByteArray> entries;
        Dictionary texts;
    };
    // The zero-byte row passes its length, 9, because a QByteArray made from a plain literal would
    // end at the zero. In the last row the literal is broken before "evil", since the escape \xae
    // would otherwise take in the "e" as another hex digit. That row also shows that control
    // characters go one by one: the escape character disappears while the "[31m" after it stays.
    const Case cases[] = {
        {"plain", {"name=Ann", "txtvers=1"}, {{u"name"_s, u"Ann"_s}, {u"txtvers"_s, u"1"_s}}},
        {"no equals sign", {"flag", "name=Ann"}, {{u"name"_s, u"Ann"_s}}},
        {"empty key", {"=x", "name=Ann"}, {{u"name"_s, u"Ann"_s}}},
        {"empty value", {"conn0001_name=", "name=Ann"}, {{u"conn0001_name"_s, u""_s}, {u"name"_s, u"Ann"_s}}},
        {"zero byte cuts the value", {QByteArray("name=An\0n", 9)}, {{u"name"_s, u"An"_s}}},
        {"not UTF-8", {"name=\xff\xfe", "id=x"}, {{u"id"_s, u"x"_s}}},
        {"key not ASCII", {"n\xc3\xa4me=Ann", "id=x"}, {{u"id"_s, u"x"_s}}},
        {"first of a repeated key", {"name=Ann", "name=Bob"}, {{u"name"_s, u"Ann"_s}}},
        {"value with equals", {"name=a=b"}, {{u"name"_s, u"a=b"_s}}},
        {"keys without letter case",
         {"Name=Ann", "NAME=Bob", "CONN0001_PluginId=p"},
         {{u"name"_s, u"Ann"_s}, {u"conn0001_pluginID"_s, u"p"_s}}},
        {"first of a key in two cases", {"txtVers=2", "txtvers=1"}, {{u"txtvers"_s, u"2"_s}}},
        {"an unknown key keeps its spelling", {"Extra=x"}, {{u"Extra"_s, u"x"_s}}},
        {"control characters",
         {"name=A\nn\x1b[31mn\t", "conn0001_name=\xe2\x80\xae"
                                  "evil\xe2\x81\xa6"
                                  "x\xe2\x81\xa9"},
         {{u"name"_s, u"An[31mn"_s}, {u"conn0001_name"_s, u"evilx"_s}}},
    };
    // Whole dictionaries are compared, so a bad entry that left an extra key behind would fail as
    // well as one that took its good neighbour with it.
    for (const Case& c : cases) {
        EXPECT_EQ(localusers::textsFromTxtData(localusers::txtDataFromEntries(c.entries)), c.texts) << c.what;
    }
}

TEST(TxtReadingTest, AWireRecordThatRunsPastItsEndKeepsItsWholeEntries)
{
    QByteArray wire("\x08name=Ann\x09txtvers=1");
    // The added length byte announces 32 bytes but only 5 follow. That entry is dropped, and the
    // two complete ones before it are kept.
    EXPECT_EQ(velmor::txtEntriesFromWire(wire + "\x20short"), (QList<QByteArray>{"name=Ann", "txtvers=1"}));
    // A single zero byte is how an empty TXT record looks on the wire; it must not turn into one
    // empty entry.
    EXPECT_EQ(velmor::txtEntriesFromWire(QByteArray("\x00", 1)), QList<QByteArray>{});
}

TEST(TxtReadingTest, AColleaguesRecordCannotFillMemory)
{
    QList<QByteArray> entries;
    // Two entries for each of 200 lines, plus the name, make 401 entries. The numbers are padded
    // to four digits, giving conn0000 to conn0199.
    for (int line = 0; line < 200; ++line) {
        const QByteArray number = QByteArray::number(line).rightJustified(4, '0');
        entries << "conn" + number + "_number=" + number << "conn" + number + "_state=idle";
    }
    entries.prepend("name=Ann");
    // The first limit acts while the wire is parsed: reading stops at kMaxTxtEntries, however many
    // entries the record holds.
    const QList<QByteArray> wireEntries = velmor::txtEntriesFromWire(velmor::txtWireFromEntries(entries), localusers::kMaxTxtEntries);
    EXPECT_EQ(wireEntries.size(), localusers::kMaxTxtEntries);

    // The second limit acts on line groups, so all 401 entries are passed in here without the
    // first one. conn0031 is in and conn0032 is out, which fits 32 groups of two keys each: with
    // the name, 1 + 2 * 32 = 65 texts.
    const Dictionary texts = localusers::textsFromTxtData(localusers::txtDataFromEntries(entries));
    EXPECT_EQ(texts.value(u"name"_s), Value(u"Ann"_s));
    EXPECT_EQ(texts.size(), 1 + 2 * localusers::kMaxLineGroups);
    EXPECT_TRUE(texts.contains(u"conn0000_number"_s));
    EXPECT_TRUE(texts.contains(u"conn0031_state"_s));
    EXPECT_FALSE(texts.contains(u"conn0032_number"_s));

    // Lines are counted as the service reads them: any key that begins with "conn".
    QList<QByteArray> odd{"name=Ann"};
    // Unpadded numbers and empty values still use up the limit, one group for each different
    // number. Otherwise such keys could get past a count that looked for four digits.
    for (int line = 0; line < 200; ++line)
        odd << "conn" + QByteArray::number(line) + "_number=";
    const Dictionary oddTexts = localusers::textsFromTxtData(localusers::txtDataFromEntries(odd));
    EXPECT_EQ(oddTexts.size(), 1 + localusers::kMaxLineGroups);
    EXPECT_EQ(BonjourServer::serviceNumbersfromDict(oddTexts).size(), localusers::kMaxLineGroups);
}

TEST(TxtRecordHelpersTest, EachEntryEndsWithOneAndTheEntryLimitHolds)
{
    using localusers::TXTRecordHelpers::txtRecordFromDictionary;
    // Here an entry has no length byte in front; a 01 byte follows it instead. "txtvers=1" is 9
    // bytes, so the record has 10.
    EXPECT_EQ(txtRecordFromDictionary({{u"txtvers"_s, u"1"_s}}), QByteArray("txtvers=1\x01"));
    EXPECT_EQ(txtRecordFromDictionary({{u"txtvers"_s, u"1"_s}}).size(), 10);

    const QString fits(255 - 2, u'a'); // "k=" + 253 = 255 bytes
    const QString tooLong(256 - 2, u'a');
    velmor::test::CapturedStderr captured;
    EXPECT_EQ(txtRecordFromDictionary({{u"k"_s, fits}}), "k=" + fits.toUtf8() + '\x01');
    // Both entries are left out, one for its 256 bytes and one for its number value, and nothing
    // remains, not even a lone 01 byte.
    EXPECT_EQ(txtRecordFromDictionary({{u"k"_s, tooLong}, {u"n"_s, Value(3)}}), QByteArray());
    const QString log = captured.text();
    EXPECT_TRUE(log.contains(u"encountered a string longer than 255 bytes for key: k  (will skip it)"_s)) << log.toStdString();
    EXPECT_TRUE(log.contains(u"encountered non-string object for key: n (will skip it)"_s)) << log.toStdString();
}

TEST(TxtRecordHelpersTest, DictionaryFromTxtRecordGivesDataValues)
{
    using localusers::TXTRecordHelpers::dictionaryFromTxtRecord;
    velmor::test::CapturedStderr captured;
    EXPECT_TRUE(dictionaryFromTxtRecord({}).isEmpty());
    EXPECT_TRUE(captured.text().contains(u"empty txt record"_s));
    // This reads the length-prefixed form, not the one txtRecordFromDictionary writes. The lengths
    // are 10 and 6, so with their two length bytes the data has 18 bytes, given explicitly because
    // of the zero inside. Values come back as raw bytes: the zero, the invalid UTF-8 and the 01
    // all survive, where textsFromTxtData would cut or drop them.
    const auto data = dictionaryFromTxtRecord(QByteArray("\x0aname=A\0nn!\x06id=\xff\xfe\x01", 18));
    EXPECT_EQ(data.value(u"name"_s), QByteArray("A\0nn!", 5));
    EXPECT_EQ(data.value(u"id"_s), QByteArray("\xff\xfe\x01"));
}

} // namespace
