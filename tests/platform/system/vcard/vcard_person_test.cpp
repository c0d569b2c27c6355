/*
 * Checks how parsed vCards become person and group records: names, phone labels and numbers,
 * e-mails, pictures, categories and uids. Text, written inline or loaded from a fixture, goes
 * through readVCards, and each card that gives goes through recordFromCard; the helpers below wrap
 * that path, so a failure here can come from either stage. Mapping troubles are gathered as
 * messages in a string list, which the picture test counts. Phones and e-mails are compared as
 * whole lists, so a changed order fails as surely as a changed value. The tests share no state and
 * can run in any order.
 */
#include "system/vcard/vcard_person.h"
#include "system/vcard/vcard_reader.h"

#include "file_contents.h"
#include "qt_printers.h"
#include "test_environment.h"

#include <gtest/gtest.h>

using namespace velmor;

namespace {

QString fixture(const QString& relative)
{
    return test::sourceDir() + QStringLiteral("/tests/fixtures/vcards/") + relative;
}

// Parses the text and maps its cards in file order. Each card is given a fallback name built from
// its index, "file#0" for the first, which shows up as the uid of a person whose card has none.
// Pass a list as `problems` to look at the mapping's messages; they are appended, so a list used
// twice must be cleared in between.
QList<VCardRecord> recordsOf(const QByteArray& text, QStringList* problems = nullptr, VCardMappingLimits limits = {})
{
    // Takes the messages when the caller passed no list, so that the mapping has one to write to
    // either way.
    QStringList ignored;
    QList<VCardRecord> records;
    const VCardReadResult read = readVCards(text);
    for (qsizetype i = 0; i < read.cards.size(); ++i)
        records.append(recordFromCard(read.cards[i], QStringLiteral("file#%1").arg(i), limits, problems ? problems : &ignored));
    return records;
}

// For fixtures that hold exactly one card, which must be a person's.
VCardPerson personOf(const QString& fixturePath)
{
    const QList<VCardRecord> records = recordsOf(test::readFile(fixture(fixturePath)));
    // ASSERT_EQ returns without a value and so cannot stand in a function that returns one. The
    // check is therefore not fatal, and value(0) below gives a default record for an empty list
    // instead of reading out of range.
    EXPECT_EQ(records.size(), 1) << fixturePath.toStdString();
    return records.value(0).person;
}

// Puts number and label into one string, such as "+1 555 = " followed by the label, so that one
// list comparison covers the numbers, their labels and their order.
QStringList labels(const VCardPerson& person)
{
    QStringList out;
    for (const VCardPhone& phone : person.phones)
        out.append(phone.value + QStringLiteral(" = ") + phone.label);
    return out;
}

} // namespace

TEST(VCardPhoneLabel, TypesAndOwnLabels)
{
    struct Case {
        QByteArray line;
        QString label;
    };
    // The table fixes which type wins when several are given: cell beats work, iPhone beats cell,
    // and fax joins with home or work into a label of its own. Types without a label, such as
    // voice or car, give the plain phone property. An X-ABLabel beats TYPE, but only when its
    // group matches: item2 and ITEM2 are the same group, item3 and item4 are not. Labels in the
    // _$!<...>!$_ form are kept as they stand.
    const Case cases[] = {
        {"TEL:1", kABPhoneProperty},
        {"TEL;TYPE=voice:1", kABPhoneProperty},
        {"TEL;TYPE=car:1", kABPhoneProperty},
        {"TEL;TYPE=work,voice:1", kABPhoneWorkLabel},
        {"TEL;HOME:1", kABPhoneHomeLabel},
        {"TEL;type=CELL:1", kABPhoneMobileLabel},
        {"TEL;TYPE=work,cell:1", kABPhoneMobileLabel},
        {"TEL;type=IPHONE;type=CELL:1", kABPhoneiPhoneLabel},
        {"TEL;TYPE=main:1", kABPhoneMainLabel},
        {"TEL;TYPE=fax:1", kABPhoneOtherFAXLabel},
        {"TEL;TYPE=fax,home:1", kABPhoneHomeFAXLabel},
        {"TEL;FAX;WORK:1", kABPhoneWorkFAXLabel},
        {"TEL;TYPE=pager:1", kABPhonePagerLabel},
        {"TEL;TYPE=other:1", kABOtherLabel},
        {"item1.TEL;TYPE=work:1\r\nitem1.X-ABLabel:Car", QStringLiteral("Car")},
        {"item2.TEL:1\r\nITEM2.x-ablabel:_$!<EX-BusinessFax>!$_", QStringLiteral("_$!<EX-BusinessFax>!$_")},
        {"item3.TEL:1\r\nitem4.X-ABLabel:Elsewhere", kABPhoneProperty},
    };
    for (const Case& c : cases) {
        // The wrapper has no VERSION line, so these rows also need cards without one to be
        // accepted.
        const QList<VCardRecord> records = recordsOf("BEGIN:VCARD\r\n" + c.line + "\r\nEND:VCARD\r\n");
        // These two checks are fatal because the lines after them index into the lists; the
        // streamed line tells which row failed.
        ASSERT_EQ(records.size(), 1) << c.line.toStdString();
        ASSERT_EQ(records[0].person.phones.size(), 1) << c.line.toStdString();
        EXPECT_EQ(records[0].person.phones[0].label, c.label) << c.line.toStdString();
    }
}

TEST(VCardPerson, Version30AsTheDesktopAddressBookWritesIt)
{
    const VCardPerson person = personOf("addressbook/default/6F2C1A2E-0000-4000-8000-000000000001.vcf");
    EXPECT_EQ(person.uid, "6F2C1A2E-0000-4000-8000-000000000001");
    EXPECT_EQ(person.title, "Dr.");
    EXPECT_EQ(person.firstName, "Anna");
    EXPECT_EQ(person.middleName, "Maria");
    EXPECT_EQ(person.lastName, "Smith");
    EXPECT_EQ(person.suffix, "PhD");
    EXPECT_EQ(person.organization, "Smith, Wesson & Partners");
    EXPECT_EQ(person.nickname, "Annie");
    EXPECT_EQ(person.maidenName, "Jones");
    EXPECT_EQ(person.emails, (QStringList{"anna.smith@example.com", "anna@home.example.org"}));
    // Covers both sources of a label in one card: the constants come from known types, the literal
    // strings are labels kept unchanged, with their markers.
    EXPECT_EQ(labels(person), (QStringList{
                                  "+49 30 1234567 = " + kABPhoneWorkLabel,
                                  "+49 171 7654321 = " + kABPhoneMobileLabel,
                                  "+49 30 7654321 = " + kABPhoneHomeFAXLabel,
                                  "+49 30 5555555 = _$!<OtherFAX>!$_",
                                  "+49 30 6666666 = Car",
                                  "+49 160 1111111 = " + kABPhoneiPhoneLabel,
                                  "+49 30 9999999 = " + kABPhoneMainLabel,
                                  "+49 30 8888888 = " + kABPhonePagerLabel,
                                  "+49 30 4444444 = _$!<EX-CompanyMainPhone>!$_",
                              }));
    // The digits drop the plus sign and the blanks but keep the country code: "+49 30 1234567"
    // gives 49301234567.
    EXPECT_EQ(person.phones[0].digits, "49301234567");
    // The first bytes of the PNG signature show that the picture was decoded from its base64 text;
    // the rest of the image is not compared.
    EXPECT_TRUE(person.imageData.startsWith("\x89PNG"));
    EXPECT_EQ(person.categories, (QStringList{"Favourites", "Research"}));
}

TEST(VCardPerson, Version21WithQuotedPrintableNames)
{
    const VCardPerson person = personOf("addressbook/default/mueller.vcf");
    EXPECT_EQ(person.firstName, QStringLiteral("Jürgen"));
    EXPECT_EQ(person.lastName, QStringLiteral("Müller"));
    EXPECT_EQ(person.organization, QStringLiteral("Bäckerei Müller"));
    EXPECT_EQ(labels(person), (QStringList{
                                  "+49 89 123456 = " + kABPhoneWorkLabel,
                                  "+49 89 654321 = " + kABPhoneHomeLabel,
                                  "+49 151 2345678 = " + kABPhoneMobileLabel,
                                  "+49 89 123457 = " + kABPhoneWorkFAXLabel,
                                  "+49 89 999 = " + kABPhonePagerLabel,
                                  "+49 89 111 = " + kABPhoneProperty,
                              }));
    EXPECT_EQ(person.emails, QStringList{"juergen@example.de"});
    EXPECT_TRUE(person.imageData.startsWith("\x89PNG"));
    // The nickname is optional: a card without one must leave it unset, which is not the same as
    // an empty string.
    EXPECT_FALSE(person.nickname.has_value());
}

TEST(VCardPerson, Version40WithDataPhotoAndTelUris)
{
    const VCardPerson person = personOf("addressbook/default/4fbe8971-0bc3-424c-9c26-36c3e1eff6b1.vcf");
    // The person keeps the "urn:uuid:" prefix, while the group test below expects the same id
    // without it in memberUids. Whatever matches members to persons has to bridge the two forms.
    EXPECT_EQ(person.uid, "urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1");
    EXPECT_EQ(person.firstName, " Jane "); // stored as written; the contact trims
    EXPECT_EQ(labels(person), (QStringList{"+1-555-555-0100 = " + kABPhoneHomeLabel, "+1 555 555 0101 = " + kABPhoneWorkFAXLabel}));
    EXPECT_TRUE(person.imageData.startsWith("\x89PNG"));
}

TEST(VCardPerson, GroupCardsOfBothKinds)
{
    const QList<VCardRecord> team = recordsOf(test::readFile(fixture("addressbook/default/team-alpha.vcf")));
    ASSERT_EQ(team.size(), 1);
    EXPECT_EQ(team[0].kind, VCardRecord::Kind::Group);
    EXPECT_EQ(team[0].group.name, "Team Alpha");
    // value(0) gives an empty string when there are no members, so a missing member fails the
    // comparison instead of reading out of range. Later members are not checked here.
    EXPECT_EQ(team[0].group.memberUids.value(0), "4fbe8971-0bc3-424c-9c26-36c3e1eff6b1");

    const QList<VCardRecord> suppliers = recordsOf(test::readFile(fixture("addressbook/default/suppliers.vcf")));
    ASSERT_EQ(suppliers.size(), 1);
    EXPECT_EQ(suppliers[0].kind, VCardRecord::Kind::Group);
    EXPECT_EQ(suppliers[0].group.memberUids, QStringList{"mueller-21"});

    // Two groups that differ only in their FN line: the first has none, the second has an empty
    // one. They also use bare LF line ends.
    const QList<VCardRecord> nameless = recordsOf("BEGIN:VCARD\nVERSION:4.0\nKIND:group\nEND:VCARD\n"
                                                  "BEGIN:VCARD\nVERSION:4.0\nKIND:group\nFN:\nEND:VCARD\n");
    ASSERT_EQ(nameless.size(), 2);
    EXPECT_FALSE(nameless[0].group.name.has_value());
    // An unset optional is not equal to any value, so this fails if the empty FN is treated like a
    // missing one.
    EXPECT_EQ(nameless[1].group.name, QString()); // named, with an empty name
}

// Cards exported the way RFC 2426 and RFC 6350 show them, several in one file.
TEST(VCardPerson, ExportedExamplesGiveTheirFields)
{
    const QList<VCardRecord> records = recordsOf(test::readFile(fixture("export/rfc-examples.vcf")));
    ASSERT_EQ(records.size(), 3);
    const VCardPerson& frank = records[0].person;
    EXPECT_EQ(frank.firstName, "Frank Dawson"); // no N: found by its formatted name
    EXPECT_EQ(frank.organization, "Lotus Development Corporation");
    EXPECT_EQ(labels(frank), (QStringList{"+1-919-676-9515 = " + kABPhoneWorkLabel, "+1-919-676-9564 = " + kABPhoneWorkFAXLabel}));
    EXPECT_EQ(frank.emails, (QStringList{"Frank_Dawson@Lotus.com", "fdawson@earthlink.net"}));
    // This card has no UID, so the person gets the name that recordsOf built from the card's
    // index.
    EXPECT_EQ(frank.uid, "file#0");
    EXPECT_EQ(records[1].person.firstName, "Tim Howes");
    const VCardPerson& simon = records[2].person;
    EXPECT_EQ(simon.lastName, "Perreault");
    EXPECT_EQ(simon.firstName, "Simon");
    EXPECT_EQ(simon.suffix, "ing. jr M.Sc.");
    EXPECT_EQ(simon.organization, "Viagenie");
    EXPECT_EQ(labels(simon), (QStringList{"+1-418-656-9254 = " + kABPhoneWorkLabel, "+1-418-262-6501 = " + kABPhoneMobileLabel}));
    EXPECT_EQ(simon.emails, QStringList{"simon.perreault@viagenie.ca"});
}

TEST(VCardPerson, PicturesAreNeverFetchedAndAreBounded)
{
    QStringList problems;
    const QList<VCardRecord> uris = recordsOf(test::readFile(fixture("hostile/photo-uris.vcf")), &problems);
    ASSERT_EQ(uris.size(), 2);
    EXPECT_TRUE(uris[0].person.imageData.isEmpty());
    EXPECT_TRUE(uris[1].person.imageData.isEmpty());
    // One message for each of the two cards: a picture that is left out has to be reported, not
    // just dropped.
    EXPECT_EQ(problems.filter("URI").size(), 2);

    // Without this, the messages of the first half would still be in the list when the second half
    // counts its own.
    problems.clear();
    const QByteArray big = QByteArray(3000, 'x').toBase64();
    // The same 3000 bytes come once as an inline base64 property and once as a data: URI, since
    // both ways of embedding a picture must obey the limit. 3000 bytes are over the 2048 allowed
    // here, and so are the 4000 base64 characters that carry them.
    const QList<VCardRecord> tooBig = recordsOf("BEGIN:VCARD\nPHOTO;ENCODING=b:" + big +
                                                    "\nEND:VCARD\n"
                                                    "BEGIN:VCARD\nPHOTO:data:image/png;base64," +
                                                    big + "\nEND:VCARD\n",
                                                &problems, VCardMappingLimits{2048});
    ASSERT_EQ(tooBig.size(), 2);
    EXPECT_TRUE(tooBig[0].person.imageData.isEmpty());
    EXPECT_TRUE(tooBig[1].person.imageData.isEmpty());
    EXPECT_EQ(problems.filter("over the limit").size(), 2);
}

// A "tel:" URI gives its number part: its parameters are neither shown nor dialled nor
// part of the digits a caller is found by.
TEST(VCardPerson, TelUrisGiveTheirNumberPart)
{
    struct Case {
        QByteArray line;
        QString value;
        QString digits;
    };
    // In the first row ";ext=42" is cut off, so the digits end at 0100. The scheme is recognised
    // in either case and also without VALUE=uri, as the second and third rows show. In the last
    // row no "tel:" leads the value, so the 42 stays and counts among the digits.
    const Case cases[] = {
        {"TEL;VALUE=uri:tel:+1-555-555-0100;ext=42", "+1-555-555-0100", "15555550100"},
        {"TEL;VALUE=uri:TEL:7042;phone-context=example.com", "7042", "7042"},
        {"TEL:tel:+44 20 7946 0000", "+44 20 7946 0000", "442079460000"},
        {"TEL:+1 555 0100 x42", "+1 555 0100 x42", "1555010042"}, // text, not a URI: as written
    };
    for (const Case& c : cases) {
        const QList<VCardRecord> records = recordsOf("BEGIN:VCARD\r\nVERSION:4.0\r\n" + c.line + "\r\nEND:VCARD\r\n");
        ASSERT_EQ(records.size(), 1) << c.line.toStdString();
        ASSERT_EQ(records[0].person.phones.size(), 1) << c.line.toStdString();
        EXPECT_EQ(records[0].person.phones[0].value, c.value) << c.line.toStdString();
        EXPECT_EQ(records[0].person.phones[0].digits, c.digits) << c.line.toStdString();
    }
}

TEST(VCardPerson, CategoriesAreNamedOnceInTheirOrder)
{
    // The first line alone gives "b" and "a": blanks around a name are trimmed and the second "b"
    // is dropped.
    QByteArray text = "BEGIN:VCARD\r\nN:Many;Groups\r\nCATEGORIES:b, a ,b\r\n";
    // i % 5000 repeats each of c0 to c4999 four times, and "a" comes again on every line. That
    // makes 40000 names to check for duplicates, so a slow way of finding them shows in the test's
    // run time.
    for (int i = 0; i < 20000; ++i)
        text += "CATEGORIES:c" + QByteArray::number(i % 5000) + ",a\r\n";
    text += "END:VCARD\r\n";
    const QList<VCardRecord> records = recordsOf(text);
    ASSERT_EQ(records.size(), 1);
    const QStringList& categories = records[0].person.categories;
    // The 5000 c-names plus "b" and "a". The check is fatal because last() must not be called on
    // an empty list.
    ASSERT_EQ(categories.size(), 5002);
    EXPECT_EQ(categories.mid(0, 4), (QStringList{"b", "a", "c0", "c1"}));
    EXPECT_EQ(categories.last(), "c4999");
}
