/*
 * Tests writing contacts to a keyed archive and reading them back, for whole, damaged, odd and
 * oversized input. Most tests build contacts, turn them into bytes with archiveContacts, often
 * alter those bytes, and compare what unarchiveContacts or unarchiveNewestContacts returns. An
 * alteration decodes the property list, rewrites entries of its "$objects" table and encodes it
 * again; records refer to each other by index into that table ("CF$UID"), so an edit has to leave
 * every object at its place. Fixtures and crafted histories supply input that the archiver is not
 * asked to write here. Besides the contacts, the tests check two reports: an error for the file as
 * a whole and a list of what was skipped.
 */
#include "contacts/contact_history_archive.h"

#include "core/property_list.h"
#include "crafted_history.h"
#include "file_contents.h"
#include "test_environment.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QRandomGenerator>

#include <functional>

using velmor::Array;
using velmor::Dictionary;
using velmor::Value;

namespace {

// Numbers run "+1 555 00", "+1 555 01" and so on, so a number's text tells its original position.
// Even positions are work numbers and odd ones home numbers; tests rely on both. Two contacts made
// here with the same count have the same number texts and differ only in uid.
std::shared_ptr<Contact> contactWithNumbers(const QString& uid, int count)
{
    auto contact = std::make_shared<Contact>();
    contact->initWithName(QStringLiteral("Ann Lee"), QStringLiteral("Acme"), std::nullopt, uid, ContactSourceLDAP, nullptr);
    for (int i = 0; i < count; ++i)
        contact->addNumber(PhoneNumber::phoneNumberWithNumber(QStringLiteral("+1 555 %1").arg(i, 2, 10, QLatin1Char('0')),
                                                              i % 2 ? kNumberTypeHome : kNumberTypeWork));
    return contact;
}

// Gives the number texts in position order. Each number must have text, since the optional is
// dereferenced unchecked.
QStringList numbersOf(const Contact& contact)
{
    QStringList numbers;
    for (std::size_t i = 0; i < contact.numbersCount(); ++i)
        numbers.append(*contact.numberAtIndex(i)->number());
    return numbers;
}

// Rewrites the archive's object table: each object goes through `edit`, and `extra` objects
// are appended.
QByteArray editObjects(const QByteArray& archive, const std::function<Value(const Value&)>& edit, const Array& extra = {})
{
    // The archive has to be a readable property list: the expectation below reports a failure but
    // does not leave the function, and the next lines use the value.
    const std::optional<Value> plist = velmor::PropertyList::read(archive);
    EXPECT_TRUE(plist);
    Array objects;
    for (const Value& object : plist->value(QStringLiteral("$objects")).array())
        objects.append(edit(object));
    // Extra objects go at the end, so no existing index shifts. The first of them gets the old
    // object count as its index, which lets an edit refer to it before it is appended.
    objects.append(extra);
    return velmor::PropertyList::writeBinary(plist->inserting(QStringLiteral("$objects"), Value(objects)));
}

// Tells contact records from the other objects in the table by their uid field. An edit that
// removes the uid still works, because the test is made on the object as it was before the edit.
bool isContactRecord(const Value& object)
{
    return object.contains(QStringLiteral("ContactUid"));
}

// Reads an archive expected to hold exactly one contact. With none read, value(0) gives a null
// pointer instead of failing, so callers assert the result before they use it.
std::shared_ptr<Contact> roundTrip(const QByteArray& archive)
{
    QString error;
    const QList<std::shared_ptr<Contact>> contacts = unarchiveContacts(archive, &error);
    EXPECT_EQ(contacts.size(), 1) << error.toStdString();
    return contacts.value(0);
}

} // namespace

// Sets fields that are stored alongside fields that are not, so the test also pins down what a
// saved contact forgets: nickname, client id, data source and connection numbers.
TEST(ContactArchive, RoundTripKeepsTheRecord)
{
    // Twelve numbers are needed to tell numeric order from text order. Sorted as text the keys run
    // 0, 1, 10, 11, 2, ..., and index 10 would then hold "+1 555 08" instead of "+1 555 10".
    const auto contact = contactWithNumbers(QStringLiteral("U-1"), 12);
    contact->setUserInput(QStringLiteral("ann"));
    contact->setEmailAdresses(QStringList{QStringLiteral("ann@example.org"), QStringLiteral("lee@example.org")});
    QImage picture(4, 3, QImage::Format_ARGB32);
    // An alpha of 200 makes the picture partly transparent, so losing the alpha channel on the way
    // would show in the comparison.
    picture.fill(QColor(10, 20, 30, 200));
    contact->setPhoto(picture);
    contact->setIndexOfSelectedNumber(10);
    contact->setIndexOfLastCalledNumber(11);
    contact->setNickname(QStringLiteral("Annie"));
    contact->setUniqueClientID(QStringLiteral("ann@host/1"));
    contact->remoteServices().at(3)->setIsDefault(true);
    contact->remoteServices().at(3)->setConnectionNumber(QStringLiteral("0002"));

    const auto read = roundTrip(archiveContacts({contact}));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name(), contact->name());
    EXPECT_EQ(read->organisation(), contact->organisation());
    EXPECT_EQ(read->userInput(), QStringLiteral("ann"));
    EXPECT_EQ(read->uid(), QStringLiteral("U-1"));
    EXPECT_EQ(read->sourceType(), ContactSourceLDAP);
    EXPECT_EQ(read->emailAdresses(), contact->emailAdresses());
    // QImage equality also depends on the pixel format, so the picture read back is converted to
    // the format of the original first.
    EXPECT_EQ(read->photo().convertToFormat(QImage::Format_ARGB32), picture);
    EXPECT_EQ(numbersOf(*read), numbersOf(*contact)) << "position keys are taken in numeric order: 9, 10, 11";
    EXPECT_EQ(read->indexOfSelectedNumber(), 10u);
    EXPECT_EQ(read->selectedNumberString(), QStringLiteral("+1 555 10"));
    EXPECT_EQ(read->indexOfLastCalledNumber(), 11u);
    // Overwrites the current index so that the 11 seen after restoring can only come from the
    // separately kept saved index.
    read->setIndexOfLastCalledNumber(0);
    read->restoreLastCalledNumber();
    EXPECT_EQ(read->indexOfLastCalledNumber(), 11u) << "the stored last-called index is also the saved one";
    // The client id set above is not restored; a contact that was read carries this fixed text in
    // its place.
    EXPECT_EQ(read->uniqueClientID(), QStringLiteral("unarchived"));
    EXPECT_EQ(read->nickname(), std::nullopt);
    EXPECT_EQ(read->dataSource(), nullptr);

    const auto line = read->remoteServices().at(3);
    EXPECT_TRUE(line->isDefault());
    EXPECT_EQ(line->connectionNumber(), std::nullopt) << "connection numbers are not stored";
    // Position 3 is odd, so contactWithNumbers made it a home number.
    EXPECT_EQ(line->telephoneNumber()->numberType(), kNumberTypeHome);
    EXPECT_FALSE(read->remoteServices().at(2)->isDefault());
}

// The reader has to sort the position keys itself and may not trust the order in which the
// dictionary lists them.
TEST(ContactArchive, LinesComeBackInPositionOrderWhateverTheStoredOrder)
{
    const auto contact = contactWithNumbers(QStringLiteral("U-1"), 12);
    // Store the position keys in text order ("0", "1", "10", "11", "2", ...).
    const QByteArray shuffled = editObjects(archiveContacts({contact}), [](const Value& object) {
        // With one contact of twelve numbers, a count of twelve keys picks out the dictionary from
        // position to line. Every other object passes through unchanged.
        if (object.value(QStringLiteral("NS.keys")).count() != 12)
            return object;
        QList<int> order{0, 1, 10, 11, 2, 3, 4, 5, 6, 7, 8, 9};
        Array keys, values;
        for (int i : order) {
            // Key and value move together, so each position still belongs to its own line and only
            // the listing order changes.
            keys.append(object.value(QStringLiteral("NS.keys")).at(i));
            values.append(object.value(QStringLiteral("NS.objects")).at(i));
        }
        return object.inserting(QStringLiteral("NS.keys"), Value(keys)).inserting(QStringLiteral("NS.objects"), Value(values));
    });
    const auto read = roundTrip(shuffled);
    ASSERT_TRUE(read);
    EXPECT_EQ(numbersOf(*read), numbersOf(*contact));
}

// Each case changes one field of the contact record and leaves the rest as written, so the value
// checked is the reader's answer to that one change.
TEST(ContactArchive, MissingAndOddFieldsReadAsTheirDefaults)
{
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage(1, 1, QImage::Format_RGB32).save(&buffer, "PNG");
    }
    const struct {
        const char* what;
        std::function<Value(const Value&)> edit;
        std::function<void(Contact&)> check;
    } cases[] = {
        {"no name", [](const Value& r) { return r.removing(QStringLiteral("ContactName")); },
         [](Contact& c) { EXPECT_EQ(c.name(), QStringLiteral(" ")); }},
        {"no uid", [](const Value& r) { return r.removing(QStringLiteral("ContactUid")); },
         [](Contact& c) {
             // A missing uid is replaced by a new one of 36 characters. The assertion leaves only
             // this lambda, which is enough to keep the dereference below from running on an empty
             // optional.
             ASSERT_TRUE(c.uid());
             EXPECT_EQ(c.uid()->size(), 36);
             EXPECT_NE(c.uid(), QStringLiteral("U-1"));
         }},
        {"source type 0", [](const Value& r) { return r.inserting(QStringLiteral("ContactSource"), Value(0)); },
         [](Contact& c) { EXPECT_EQ(c.sourceType(), ContactSourceUnarchived); }},
        {"no source type", [](const Value& r) { return r.removing(QStringLiteral("ContactSource")); },
         [](Contact& c) { EXPECT_EQ(c.sourceType(), ContactSourceUnarchived); }},
        {"an unknown source type", [](const Value& r) { return r.inserting(QStringLiteral("ContactSource"), Value(77)); },
         [](Contact& c) { EXPECT_EQ(c.sourceType(), 77); }},
        {"a selected index out of range",
         [](const Value& r) { return r.inserting(QStringLiteral("ContactIndexOfSelectedNumber"), Value(3)); },
         [](Contact& c) {
             // The order of these three checks matters. With two numbers, index 3 is kept as read
             // until selectedNumberString is asked for; that call falls back to the first number
             // and stores index 0, which the last check sees.
             EXPECT_EQ(c.indexOfSelectedNumber(), 3u);
             EXPECT_EQ(c.selectedNumberString(), QStringLiteral("+1 555 00"));
             EXPECT_EQ(c.indexOfSelectedNumber(), 0u);
         }},
        {"no lines", [](const Value& r) { return r.removing(QStringLiteral("ContactRemoteServices")); },
         [](Contact& c) { EXPECT_EQ(c.numbersCount(), 0u); }},
        {"no e-mail addresses", [](const Value& r) { return r.removing(QStringLiteral("ContactEmailAddress")); },
         [](Contact& c) { EXPECT_EQ(c.emailAdresses(), std::nullopt); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto contact = contactWithNumbers(QStringLiteral("U-1"), 2);
        // Starts from index 1 so that the index 0 seen in the out-of-range case is the fallback
        // and not a value left over from here.
        contact->setIndexOfSelectedNumber(1);
        const QByteArray edited =
            editObjects(archiveContacts({contact}), [&](const Value& object) { return isContactRecord(object) ? c.edit(object) : object; });
        const auto read = roundTrip(edited);
        ASSERT_TRUE(read);
        c.check(*read);
    }
}

// Swaps the stored PNG bytes for something else and expects a contact without a picture but with
// its number intact.
TEST(ContactArchive, PicturesOnlyReadAsPng)
{
    const auto contact = contactWithNumbers(QStringLiteral("U-1"), 1);
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    contact->setPhoto(picture);
    const QByteArray archive = archiveContacts({contact});
    // The object count is the index that the first appended object will get, so it serves as the
    // reference to the image class record further down.
    const qsizetype imageClass = velmor::PropertyList::read(archive)->value(QStringLiteral("$objects")).count();

    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        // The assertion makes sure there really is JPEG data; an empty array would turn the first
        // case into a test of missing bytes.
        ASSERT_TRUE(picture.save(&buffer, "JPEG"));
    }
    const struct {
        const char* what;
        std::function<Value(const Value&)> replacePicture; // applied to the PNG data object
    } cases[] = {
        {"data in another format", [&](const Value&) { return Value(jpeg); }},
        {"bytes of no picture", [](const Value&) { return Value(QByteArray("not a picture")); }},
        {"an image object of another program",
         [&](const Value&) {
             // Takes the place of the PNG data at the same index, so the contact's photo reference
             // now leads to an NSImage object whose "$class" points to the appended class record.
             return Value(Dictionary{{QStringLiteral("NSReps"), Value(Array{})},
                                     {QStringLiteral("$class"), Value(Dictionary{{QStringLiteral("CF$UID"), Value(imageClass)}})}});
         }},
    };
    // Appended in every case, though only the image object case refers to it. In the other cases
    // it is an object nothing points to.
    const Value imageClassRecord(Dictionary{{QStringLiteral("$classname"), Value("NSImage")},
                                            {QStringLiteral("$classes"), Value(Array{Value("NSImage"), Value("NSObject")})}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = roundTrip(editObjects(
            archive,
            [&](const Value& object) {
                // Finds the picture by the first bytes of the PNG signature. The hex escape ends
                // before "P", which is no hex digit, so the literal needs no splitting.
                return object.isData() && object.bytes().startsWith("\x89PNG") ? c.replacePicture(object) : object;
            },
            Array{imageClassRecord}));
        ASSERT_TRUE(read) << "a picture that cannot be read costs only the picture";
        EXPECT_TRUE(read->photo().isNull());
        EXPECT_FALSE(read->hasPhoto());
        EXPECT_EQ(read->numbersCount(), 1u);
    }
}

// A source hands its pictures over in their file form; the record is written with PNG all
// the same, whether the picture was looked at before or not.
TEST(ContactArchive, PictureDataIsSavedAsPng)
{
    QImage picture(5, 4, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, "JPEG"));
    }
    const struct {
        const char* what;
        QByteArray data;
        // Whether photo() is called before saving. Both paths are covered because asking for the
        // picture decodes the data, while saving untouched data has to convert it by itself.
        bool lookedAt;
        QSize saved; // 0 x 0: no picture saved
    } cases[] = {
        {"a JPEG nobody looked at", jpeg, false, QSize(5, 4)},
        {"a JPEG already shown", jpeg, true, QSize(5, 4)},
        {"bytes of no picture", QByteArray("not a picture"), false, QSize(0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto contact = contactWithNumbers(QStringLiteral("U-1"), 1);
        contact->setPhotoData(c.data);
        if (c.lookedAt) {
            // The call to photo() is the point of this line: it makes the contact decode its data
            // before it is archived.
            ASSERT_FALSE(contact->photo().isNull());
        }
        const auto read = roundTrip(archiveContacts({contact}));
        ASSERT_TRUE(read);
        // A size of 5 x 4 after the round trip implies PNG in the archive, since JPEG bytes stored
        // there would read as no picture. A null image reports 0 x 0, which matches the case of
        // unreadable data.
        EXPECT_EQ(read->photo().size(), c.saved);
        EXPECT_EQ(read->hasPhoto(), !c.saved.isEmpty());
    }
}

// Guards against saving stale picture data: once a contact was archived or read with one picture,
// a later setPhoto has to win at the next save.
TEST(ContactArchive, ANewPictureReplacesTheSavedOne)
{
    const auto contact = contactWithNumbers(QStringLiteral("U-1"), 1);
    QImage red(3, 3, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage blue(3, 3, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    contact->setPhoto(red);
    // This contact comes from the archive with the red picture, while the other one was only
    // written to it. Both then get the blue picture, so both origins are tested.
    const auto first = roundTrip(archiveContacts({contact}));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->photo().convertToFormat(QImage::Format_RGB32), red);

    // Read back and saved again, and after a change of picture.
    contact->setPhoto(blue);
    first->setPhoto(blue);
    for (const auto& saved : {contact, first}) {
        const auto read = roundTrip(archiveContacts({saved}));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->photo().convertToFormat(QImage::Format_RGB32), blue);
    }
    // Setting a null image takes the picture away; the next archive must not bring back the one
    // read earlier.
    first->setPhoto(QImage());
    const auto none = roundTrip(archiveContacts({first}));
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->hasPhoto());
}

// Archives a single line as the root object instead of a list of contacts, checks the raw records
// field by field, and then reads the line back through the class table that contact archives use.
TEST(ContactArchive, NumbersAndLinesAsRecords)
{
    auto line = std::make_shared<RemoteTelephonyService>();
    // Leaves out the plug-in id and the number's text on purpose: the first has to stay null,
    // while the second becomes empty text.
    line->initWithServiceID(QStringLiteral("10.0.0.2:5060"), std::nullopt, QStringLiteral("0001"),
                            PhoneNumber::phoneNumberWithNumber(std::nullopt, kNumberTypeWork), true);
    const QByteArray archive = velmor::KeyedArchiver::archivedDataWithRootObject(velmor::ArchiveItem::object(line.get()));

    // A number without text is stored as "".
    const std::optional<Value> plist = velmor::PropertyList::read(archive);
    ASSERT_TRUE(plist);
    const Array objects = plist->value(QStringLiteral("$objects")).array();
    // Gives the first object that has the key. This is unambiguous here, since the archive holds
    // one line with one number; without a match it gives an empty value and the comparisons fail.
    const auto recordOf = [&](const QString& key) {
        for (const Value& o : objects) {
            if (o.contains(key))
                return o;
        }
        return Value();
    };
    const Value numberRecord = recordOf(QStringLiteral("PNNumber"));
    // The field holds no text itself but a reference, so its "CF$UID" is followed into the object
    // table, where an empty string has to stand.
    EXPECT_EQ(objects.at(numberRecord.value(QStringLiteral("PNNumber")).value(QStringLiteral("CF$UID")).integer()), Value(QString()));
    EXPECT_EQ(numberRecord.value(QStringLiteral("UsesKeyedCoding")), Value(true));
    const Value lineRecord = recordOf(QStringLiteral("RTSServiceID"));
    // A null field is still written, as a reference to index 0, the place of "$null". That differs
    // from the connection number, whose key is absent altogether.
    EXPECT_EQ(lineRecord.value(QStringLiteral("RTSPluginID")), Value(Dictionary{{QStringLiteral("CF$UID"), Value(0)}}))
        << "null stays null";
    EXPECT_EQ(lineRecord.value(QStringLiteral("RTSIsDefault")), Value(true));
    EXPECT_FALSE(lineRecord.contains(QStringLiteral("RTSConnectionNumber")));

    const auto root = velmor::KeyedUnarchiver::unarchivedRootObject(archive, contactArchiveClasses());
    ASSERT_TRUE(root);
    const auto read = root->objectAs<RemoteTelephonyService>();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->serviceID(), QStringLiteral("10.0.0.2:5060"));
    EXPECT_EQ(read->pluginID(), std::nullopt);
    EXPECT_EQ(read->connectionNumber(), std::nullopt);
    EXPECT_TRUE(read->isDefault());
    // The number was created without text, yet it reads back as an optional that holds an empty
    // string, not as an empty optional.
    EXPECT_EQ(read->telephoneNumber()->number(), QString());
    EXPECT_EQ(read->telephoneNumber()->numberType(), kNumberTypeWork);
}

// One damaged record costs itself: a damaged line its line, a damaged contact its contact.
TEST(ContactArchive, DamagedRecordsAreSkipped)
{
    // Three contacts, with the damage in the middle one, show that reading goes on after a skipped
    // record and keeps the order of the others.
    const QList<std::shared_ptr<Contact>> history{contactWithNumbers(QStringLiteral("A"), 3), contactWithNumbers(QStringLiteral("B"), 3),
                                                  contactWithNumbers(QStringLiteral("C"), 3)};
    const QByteArray archive = archiveContacts(history);
    const QString b = QStringLiteral("B");

    // Which contact record is B's: its uid refers to the string "B".
    const std::optional<Value> plist = velmor::PropertyList::read(archive);
    ASSERT_TRUE(plist);
    const Array objects = plist->value(QStringLiteral("$objects")).array();
    // Matches by value through the object table as it was before the edit. The uid field is only a
    // reference, and value() yields an empty value for an index outside the table, so objects of
    // other kinds do no harm.
    const auto isB = [&](const Value& o) {
        return isContactRecord(o) &&
               objects.value(o.value(QStringLiteral("ContactUid")).value(QStringLiteral("CF$UID")).integer()) == Value(b);
    };
    const auto numberIs = [&](const Value& o, const QString& number) {
        return o.contains(QStringLiteral("PNNumber")) &&
               objects.value(o.value(QStringLiteral("PNNumber")).value(QStringLiteral("CF$UID")).integer()) == Value(number);
    };

    const struct {
        const char* what;
        std::function<Value(const Value&)> edit;
        QStringList uids;
        // Compared only if B was read; the 0 in the cases that drop B is never looked at.
        qsizetype linesOfB;
    } cases[] = {
        {"a number record without UsesKeyedCoding",
         [&](const Value& o) { return numberIs(o, QStringLiteral("+1 555 01")) ? o.removing(QStringLiteral("UsesKeyedCoding")) : o; },
         {"A", "B", "C"},
         2},
        {"a name that is no string",
         [&](const Value& o) { return isB(o) ? o.inserting(QStringLiteral("ContactName"), Value(5)) : o; },
         {"A", "C"},
         0},
        {"a source type out of range",
         [&](const Value& o) { return isB(o) ? o.inserting(QStringLiteral("ContactSource"), Value(std::int64_t(1) << 33)) : o; },
         {"A", "C"},
         0},
        {"lines that are no dictionary",
         [&](const Value& o) {
             // Points the lines field at the object that holds the name, a valid reference to a
             // value of the wrong kind.
             return isB(o) ? o.inserting(QStringLiteral("ContactRemoteServices"), o.value(QStringLiteral("ContactName"))) : o;
         },
         {"A", "C"},
         0},
        {"a reference outside the archive",
         [&](const Value& o) {
             // The index 100000 lies past the end of the table, so the reference leads to no
             // object.
             return isB(o) ? o.inserting(QStringLiteral("ContactName"), Value(Dictionary{{QStringLiteral("CF$UID"), Value(100000)}})) : o;
         },
         {"A", "C"},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        const auto read = unarchiveContacts(editObjects(archive, c.edit), &error);
        QStringList uids;
        for (const auto& contact : read)
            uids.append(*contact->uid());
        // Compares uids in order, so a contact that is lost, doubled or moved fails the case.
        EXPECT_EQ(uids, c.uids) << error.toStdString();
        for (const auto& contact : read) {
            // In the first case all three contacts own a number "+1 555 01" and each loses it; the
            // count is checked for B alone: 3 - 1 = 2.
            if (contact->uid() == b) {
                EXPECT_EQ(static_cast<qsizetype>(contact->numbersCount()), c.linesOfB);
            }
        }
    }
}

// Here the line record itself is damaged, not the number inside it. The remaining lines close the
// gap, but the stored index is not adjusted.
TEST(ContactArchive, ALineRecordWithoutKeyedCodingIsLeftOut)
{
    const auto contact = contactWithNumbers(QStringLiteral("A"), 3);
    contact->setIndexOfSelectedNumber(2);
    // State shared across the calls of the edit, which sees the objects in table order, so that
    // one line record alone is changed.
    bool first = true;
    const QByteArray edited = editObjects(archiveContacts({contact}), [&](const Value& o) {
        if (!o.contains(QStringLiteral("RTSIsDefault")) || !first)
            return o;
        first = false; // the first line record written: position 0
        return o.removing(QStringLiteral("UsesKeyedCoding"));
    });
    const auto read = roundTrip(edited);
    ASSERT_TRUE(read);
    EXPECT_EQ(numbersOf(*read), (QStringList{"+1 555 01", "+1 555 02"}));
    EXPECT_EQ(read->indexOfSelectedNumber(), 2u) << "the stored index stays, without a number there";
    // Index 2 was valid for three numbers but not for the two that are left. Asking for the text
    // falls back to index 0, now "+1 555 01".
    EXPECT_EQ(read->selectedNumberString(), QStringLiteral("+1 555 01"));
}

// Histories as a foreign program may have left them (tests/fixtures/call_history).
QByteArray historyFixture(const char* name)
{
    // A file that is missing or empty is reported by name right here, so the cause shows before
    // the checks of the calling test fail.
    const QByteArray bytes =
        velmor::test::readFile(velmor::test::sourceDir() + QStringLiteral("/tests/fixtures/call_history/") + QString::fromLatin1(name));
    EXPECT_FALSE(bytes.isEmpty()) << name;
    return bytes;
}

// An index too large to use must not cost the contact. It selects nothing, and the reader reports
// the field in the skipped list while the error stays empty.
TEST(ContactArchive, IndexesBeyond32BitsSelectNothingAndKeepTheContact)
{
    QString error;
    QStringList skipped;
    const auto read = unarchiveContacts(historyFixture("selection_out_of_range.data"), &error, &skipped);
    ASSERT_EQ(read.size(), 3) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());

    // Ada's selected index is out of range: no number until the first use selects index 0.
    const auto& ada = read.at(0);
    EXPECT_EQ(ada->name(), QStringLiteral("Ada"));
    EXPECT_EQ(numbersOf(*ada), (QStringList{"+49 30 1234", "+49 171 5678"}));
    // Has to come before the selected number's text is asked for, because that call changes the
    // index to 0.
    EXPECT_GE(ada->indexOfSelectedNumber(), ada->numbersCount());
    EXPECT_EQ(ada->selectedNumberString(), QStringLiteral("+49 30 1234"));
    EXPECT_EQ(ada->indexOfSelectedNumber(), 0u);

    // Bob's last-called index reads as the missing one.
    const auto& bob = read.at(1);
    // The selection is moved before selectLastCalledNumber is called. With an unusable last-called
    // index that call ends at index 0.
    bob->selectNextNumberToRight();
    bob->selectLastCalledNumber();
    EXPECT_EQ(bob->indexOfSelectedNumber(), 0u);

    EXPECT_EQ(read.at(2)->selectedNumberString(), QStringLiteral("+49 171 5678"));

    // Both are said, with the record and the value.
    ASSERT_EQ(skipped.size(), 2) << skipped.join(u'\n').toStdString();
    EXPECT_TRUE(skipped.at(0).contains(QStringLiteral("ContactIndexOfSelectedNumber"))) << skipped.at(0).toStdString();
    // The value is 2147483653, which is 6 more than the largest signed 32-bit integer.
    EXPECT_TRUE(skipped.at(0).contains(QStringLiteral("2147483653"))) << skipped.at(0).toStdString();
    EXPECT_TRUE(skipped.at(1).contains(QStringLiteral("ContactIndexOfLastCalledNumber"))) << skipped.at(1).toStdString();

    // Written back before any use, Ada's contact still selects nothing.
    const auto fresh = unarchiveContacts(historyFixture("selection_out_of_range.data")).value(0);
    ASSERT_TRUE(fresh);
    const auto again = roundTrip(archiveContacts({fresh}));
    ASSERT_TRUE(again);
    EXPECT_GE(again->indexOfSelectedNumber(), again->numbersCount());
    EXPECT_EQ(again->selectedNumberString(), QStringLiteral("+49 30 1234"));
}

// Separates the two reports: the error stays empty as long as some contact could be read, and each
// thing left out gets one entry in the list with its reason.
TEST(ContactArchive, WhatIsLeftOutIsSaidWithItsReason)
{
    QString error;
    QStringList skipped;
    const auto read = unarchiveContacts(historyFixture("one_record_damaged.data"), &error, &skipped);
    QStringList names;
    for (const auto& contact : read)
        names.append(*contact->name());
    EXPECT_EQ(names, (QStringList{"Ada", "Cy"}));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(skipped.size(), 1) << skipped.join(u'\n').toStdString();
    EXPECT_TRUE(skipped.first().contains(QStringLiteral("Contact record"))) << skipped.first().toStdString();
    EXPECT_TRUE(skipped.first().contains(QStringLiteral("\"ContactSource\" is no integer"))) << skipped.first().toStdString();

    // A field left out of a record that is kept is said as well; once per damaged part.
    const auto contact = contactWithNumbers(QStringLiteral("A"), 2);
    contact->setEmailAdresses(QStringList{QStringLiteral("a@example.org")});
    // Turns the text object of the address into an integer. The contact's list of addresses still
    // refers to it, now with a value of the wrong kind.
    const QByteArray edited = editObjects(archiveContacts({contact}), [](const Value& o) {
        return o.isString() && o.string() == QStringLiteral("a@example.org") ? Value(7) : o;
    });
    // Drops the entry from the fixture above, so the count below covers this read alone.
    skipped.clear();
    const auto kept = unarchiveContacts(edited, &error, &skipped);
    ASSERT_EQ(kept.size(), 1);
    // The list is there but empty, as only its one entry was dropped. A record without the field
    // gives an empty optional instead.
    EXPECT_EQ(kept.first()->emailAdresses(), QStringList());
    ASSERT_EQ(skipped.size(), 1) << skipped.join(u'\n').toStdString();
    EXPECT_TRUE(skipped.first().contains(QStringLiteral("e-mail address"))) << skipped.first().toStdString();
}

// An empty result alone would look like an empty history, and the error is what tells the two
// apart.
TEST(ContactArchive, RecordsOfWhichNoneReadsBackAreAFault)
{
    QString error;
    QStringList skipped;
    EXPECT_TRUE(unarchiveContacts(historyFixture("every_record_damaged.data"), &error, &skipped).isEmpty());
    EXPECT_FALSE(error.isEmpty()) << "read as an empty history";
    EXPECT_EQ(skipped.size(), 4) << skipped.join(u'\n').toStdString();
}

// Three inputs that all give no contacts: no bytes at all, an archive whose root is text instead
// of a list, and a proper archive of no contacts. Only the first two count as faults.
TEST(ContactArchive, WholeFileFaults)
{
    QString error;
    EXPECT_TRUE(unarchiveContacts(QByteArray(), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    // Cleared between the reads so that a message left from one cannot satisfy or spoil the check
    // of the next.
    error.clear();
    EXPECT_TRUE(
        unarchiveContacts(velmor::KeyedArchiver::archivedDataWithRootObject(velmor::ArchiveItem::string(QStringLiteral("x"))), &error)
            .isEmpty());
    EXPECT_FALSE(error.isEmpty());
    error.clear();
    EXPECT_TRUE(unarchiveContacts(archiveContacts({}), &error).isEmpty());
    EXPECT_TRUE(error.isEmpty()) << "an empty history is no fault";
}

// Reference 0 is nil. In an archive whose object table begins with text instead of
// "$null", every nil field would read as that text (a contact's user input) or fail its
// record (the e-mail addresses): the archive is refused whole instead.
TEST(ContactArchive, AnArchiveWhoseFirstObjectIsNotNullIsRefusedWhole)
{
    const QByteArray foreign =
        velmor::test::readFile(velmor::test::sourceDir() + QStringLiteral("/tests/fixtures/contact_history/foreign_first_object.plist"));
    ASSERT_FALSE(foreign.isEmpty());
    QString error;
    EXPECT_TRUE(unarchiveContacts(foreign, &error).isEmpty());
    // The message has to name "$null", which shows that the archive was refused for its first
    // object and not for some later damage.
    EXPECT_TRUE(error.contains(QLatin1String("$null"))) << qPrintable(error);

    // The same archive with "$null" in its place reads whole, the nil fields as nil.
    const QByteArray repaired =
        editObjects(foreign, [](const Value& object) { return object == Value("Call me back") ? Value("$null") : object; });
    error.clear();
    const QList<std::shared_ptr<Contact>> contacts = unarchiveContacts(repaired, &error);
    ASSERT_EQ(contacts.size(), 3) << qPrintable(error);
    for (const auto& contact : contacts) {
        // The dereference is evaluated only if the expectation fails, which means that the
        // optional holds text.
        EXPECT_FALSE(contact->userInput()) << qPrintable(*contact->userInput());
        EXPECT_FALSE(contact->organisation());
    }
}

// Overwrites random bytes of a valid archive and reads the result. How many contacts come back is
// not checked; the test passes if reading and using them does not bring the process down.
TEST(ContactArchive, HostileBytesNeverCrash)
{
    QList<std::shared_ptr<Contact>> history;
    for (int i = 0; i < 4; ++i) {
        history.append(contactWithNumbers(QStringLiteral("U%1").arg(i), 3));
        history.last()->setEmailAdresses(QStringList{QStringLiteral("a@b")});
    }
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(Qt::green);
    history.first()->setPhoto(picture);
    const QByteArray valid = archiveContacts(history);
    // Makes sure the archive reads whole before it is damaged; otherwise the rounds might all stop
    // at the same early fault.
    ASSERT_EQ(unarchiveContacts(valid).size(), 4);

    // The fixed seed gives the same damage on every run, so a failing round can be repeated.
    QRandomGenerator random(424242);
    for (int round = 0; round < 2000; ++round) {
        QByteArray bytes = valid;
        // bounded(6) gives 0 to 5, so one to six bytes are overwritten per round. A position may
        // be drawn twice or get the value it already had.
        for (int f = 1 + random.bounded(6); f > 0; --f)
            bytes[random.bounded(int(bytes.size()))] = char(random.bounded(256));
        for (const auto& contact : unarchiveContacts(bytes)) {
            // Whatever was read is usable.
            contact->descriptionOfSelectedNumber();
            // Moves and reads the selection, because damage may have left a contact with fewer
            // lines or with an index that fits none of them.
            contact->selectNextNumberToLeft();
            contact->selectedNumber();
            contact->description();
        }
    }
}

// A history read up to a limit reads the entries it keeps and the damaged ones before
// them, and nothing after: what lies beyond is neither read nor said to be damaged.
TEST(ContactArchive, TheNewestEntriesAreReadUpToTheLimit)
{
    const QByteArray oneDamaged = historyFixture("one_record_damaged.data"); // Ada, a damaged record, Cy
    const struct {
        // Counts contacts kept, not entries looked at; -1 means no limit. With limit 2 the damaged
        // second entry does not use up a place, so Cy is still read.
        qsizetype limit;
        QStringList names;
        qsizetype skipped;
        qsizetype unread;
    } cases[] = {
        {1, {"Ada"}, 0, 2},
        {2, {"Ada", "Cy"}, 1, 0},
        {3, {"Ada", "Cy"}, 1, 0},
        {-1, {"Ada", "Cy"}, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        const UnarchivedContacts read = unarchiveNewestContacts(oneDamaged, c.limit);
        EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
        QStringList names;
        for (const auto& contact : read.contacts)
            names.append(*contact->name());
        EXPECT_EQ(names, c.names);
        // The total covers the whole file whatever the limit. Kept, skipped and unread entries add
        // up to it: 1 + 0 + 2 = 3 for limit 1, and 2 + 1 + 0 = 3 for the others.
        EXPECT_EQ(read.entries, 3);
        EXPECT_EQ(read.skipped.size(), c.skipped) << read.skipped.join(u'\n').toStdString();
        EXPECT_EQ(read.unread, c.unread);
    }

    // Whatever the limit, a history of which no record reads back is damaged, not empty.
    const UnarchivedContacts none = unarchiveNewestContacts(historyFixture("every_record_damaged.data"), 1);
    EXPECT_TRUE(none.contacts.isEmpty());
    EXPECT_FALSE(none.error.isEmpty());
    EXPECT_EQ(none.skipped.size(), 4);
}

// A record that expands far beyond what the file holds (objects shared level upon level,
// or a mebibyte of text referred to from several fields) is left out alone: the records
// after it read as ever.
TEST(ContactArchive, ARecordThatExpandsTooFarCostsOnlyItself)
{
    const struct {
        const char* name;
        // Gets the history to add objects to and the record that is to refer to them.
        std::function<void(velmor::test::CraftedHistory&, Dictionary&)> expand;
    } cases[] = {
        {"containers shared level upon level",
         [](velmor::test::CraftedHistory& history, Dictionary& record) {
             // Written out in full this is 1024 * 1024 = 1048576 values, all behind the one name
             // field.
             const Array level(1024, Value(Array(1024, Value(7))));
             record.insert(QStringLiteral("ContactName"), history.add(Value(level)));
         }},
        {"a mebibyte of text in three fields",
         [](velmor::test::CraftedHistory& history, Dictionary& record) {
             // The text is added once, and the three fields below share the reference to it.
             // Copied out for each field it would come to three mebibytes.
             const Value text = history.add(Value(velmor::test::mebibyteOfText()));
             for (const char* key : {"ContactName", "ContactOrganisation", "ContactUserInput"})
                 record.insert(QString::fromLatin1(key), text);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        velmor::test::CraftedHistory history({QStringLiteral("Ada"), QStringLiteral("Bo"), QStringLiteral("Cy"), QStringLiteral("Di")});
        // Works on a copy of the second contact's record, because the expansion also adds objects
        // to the history; the changed copy is put back afterwards.
        Dictionary bo = history.record(history.contacts().at(1)).dictionary();
        c.expand(history, bo);
        history.record(history.contacts().at(1)) = Value(bo);

        const UnarchivedContacts read = unarchiveNewestContacts(history.bytes(history.contacts()), -1);
        EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
        QStringList names;
        for (const auto& contact : read.contacts)
            names.append(*contact->name());
        EXPECT_EQ(names, QStringList({"Ada", "Cy", "Di"}));
        EXPECT_EQ(read.skipped.size(), 1) << read.skipped.join(u'\n').toStdString();
    }
}

// Entries and records that refer again and again to a mebibyte of text: each object is
// decoded once, so they read at the cost of the file; the valid contacts are all kept and
// what is left out is said.
TEST(ContactArchive, SharedObjectsAreDecodedOnce)
{
    const struct {
        const char* name;
        QByteArray bytes;
        qsizetype skipped;
    } cases[] = {
        {"entries", velmor::test::historyWithSharedTextEntries(), 1024},
        {"records", velmor::test::historyWithSharedTextRecords(), 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only four contacts are valid, so a limit of 15 is never reached. Both reads go through
        // all entries and have to skip the same number.
        for (const qsizetype limit : {qsizetype(15), qsizetype(-1)}) {
            const UnarchivedContacts read = unarchiveNewestContacts(c.bytes, limit);
            EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
            QStringList names;
            // Cuts names to eight characters, which leaves the four expected ones whole and keeps
            // a failure message short if a contact with a mebibyte of text as its name were kept
            // by mistake.
            for (const auto& contact : read.contacts)
                names.append(contact->name().value_or(QString()).left(8));
            EXPECT_EQ(names, QStringList({"Ada", "Bo", "Cy", "Di"}));
            EXPECT_EQ(read.skipped.size(), c.skipped);
        }
    }
}
