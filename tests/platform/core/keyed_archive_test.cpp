/*
 * Checks KeyedArchiver and KeyedUnarchiver against each other and against object tables built by
 * hand. The round-trip tests encode Note objects and decode them through the function registered
 * for their class name. The hand-built tables refer to objects by position, with "$null" at 0 and
 * usually the root at 1, so inserting an object shifts the references after it. These tables cover
 * damage, cycles, deep nesting and roots of the wrong kind. The later tests read an array element
 * by element, from binary and XML forms, and check where reading stops and what is reported as
 * skipped.
 */
#include "core/keyed_archive.h"
#include "core/property_list.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <functional>
#include <memory>
#include <optional>

using namespace velmor;

namespace {

// A small coded class: a title, a count, a flag, an optional child and tags.
class Note : public Object, public KeyedCoding {
public:
    QString title;
    std::int32_t count = 0;
    bool flag = false;
    // Shared ownership lets two decoded notes hold the same child, which the sharing tests check
    // by comparing pointers.
    std::shared_ptr<Note> child;
    QStringList tags;

    QString className() const override { return QStringLiteral("Note"); }
    // The keys have to match those in decode. A note without a child passes a null pointer, which
    // is archived as a reference to "$null" and not as a missing key.
    void encodeWithCoder(KeyedArchiver& coder) const override
    {
        coder.encodeString(title, QStringLiteral("title"));
        coder.encodeInt32(count, QStringLiteral("count"));
        coder.encodeBool(flag, QStringLiteral("flag"));
        coder.encodeObject(ArchiveItem::object(child.get()), QStringLiteral("child"));
        coder.encodeObject(ArchiveItem::stringArray(tags), QStringLiteral("tags"));
    }

    // Reports no failure itself: absent values become an empty title, 0, false or no child. A
    // value of the wrong type has to be noticed by the coder, which then discards the record
    // although this function still returns a note.
    static std::shared_ptr<Object> decode(KeyedUnarchiver& coder)
    {
        auto note = std::make_shared<Note>();
        note->title = coder.decodeStringForKey(QStringLiteral("title")).value_or(QString());
        note->count = coder.decodeInt32ForKey(QStringLiteral("count"));
        note->flag = coder.decodeBoolForKey(QStringLiteral("flag"));
        note->child = coder.decodeObjectForKey(QStringLiteral("child")).objectAs<Note>();
        for (const ArchivedObject& tag : coder.decodeObjectForKey(QStringLiteral("tags")).elements())
            note->tags.append(tag.value().string());
        return note;
    }
};

// Maps the class name in an archive to the function that builds the object. A class missing from
// this table, such as "Stranger" below, is not read.
KeyedUnarchiver::DecodeFunctions noteClasses()
{
    return {{QStringLiteral("Note"), &Note::decode}};
}

std::shared_ptr<Note> makeNote(const QString& title, std::int32_t count)
{
    auto note = std::make_shared<Note>();
    note->title = title;
    note->count = count;
    return note;
}

// Hand-made archives, for layouts the archiver never writes.
Value uid(std::int64_t index)
{
    // A reference is a dictionary with one key that holds a position in the object table, the same
    // shape PropertyList::read gives back. The damage tests also pass negative positions and ones
    // past the end.
    return Value(Dictionary{{QStringLiteral("CF$UID"), Value(index)}});
}

// Serves both for building tables and as the expected value for the class records that the
// archiver writes.
Value classRecord(const QString& name)
{
    return Value(Dictionary{{QStringLiteral("$classname"), Value(name)},
                            {QStringLiteral("$classes"), Value(Array{Value(name), Value("NSObject")})}});
}

// The default root is object 1, so a table for this helper starts with "$null" followed by the
// root object. Tests pass another root to start elsewhere or to make the root reference itself
// bad.
QByteArray archiveOf(const Array& objects, const Value& root = uid(1))
{
    const Dictionary archive{
        {QStringLiteral("$archiver"), Value("NSKeyedArchiver")},
        {QStringLiteral("$version"), Value(100000)},
        {QStringLiteral("$top"), Value(Dictionary{{QStringLiteral("root"), root}})},
        {QStringLiteral("$objects"), Value(objects)},
    };
    return PropertyList::writeBinary(Value(archive));
}

// An array (object 1, class at 2) of the given references, followed by `rest`.
Array arrayOf(const Array& refs, const QString& arrayClass = QStringLiteral("NSArray"))
{
    // Fills positions 0 to 2, so the first object a test appends is number 3. Another class name
    // turns the same record into something that is no array.
    return Array{Value("$null"), Value(Dictionary{{QStringLiteral("NS.objects"), Value(refs)}, {QStringLiteral("$class"), uid(2)}}),
                 classRecord(arrayClass)};
}

// Keeps the order of the elements. One that is not a Note becomes a null pointer, so callers check
// before they dereference.
QList<std::shared_ptr<Note>> notesIn(const ArchivedObject& array)
{
    QList<std::shared_ptr<Note>> notes;
    for (const ArchivedObject& element : array.elements())
        notes.append(element.objectAs<Note>());
    return notes;
}

} // namespace

TEST(KeyedArchive, WritesTheStandardLayout)
{
    auto note = makeNote(QStringLiteral("first"), 7);
    const QByteArray bytes = KeyedArchiver::archivedDataWithRootObject(ArchiveItem::object(note.get()));
    ASSERT_TRUE(bytes.startsWith("bplist00"));

    const std::optional<Value> archive = PropertyList::read(bytes);
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->value("$archiver"), Value("NSKeyedArchiver"));
    EXPECT_EQ(archive->value("$version"), Value(100000));
    EXPECT_EQ(archive->value("$top"), Value(Dictionary{{"root", uid(1)}}));
    const Value objects = archive->value("$objects");
    EXPECT_EQ(objects.at(0), Value("$null"));

    const Value record = objects.at(1);
    // Numbers and booleans stand directly in the record, while strings, arrays and objects are
    // reached through a reference.
    EXPECT_EQ(record.value("count"), Value(7));
    EXPECT_EQ(record.value("flag"), Value(false));
    EXPECT_EQ(record.value("child"), uid(0)); // null refers to "$null"
    // Following a field takes two steps: its CF$UID gives a position, and the object table gives
    // the value at that position. The class records and tags below are found the same way, so the
    // test fixes no positions beyond 0 and 1.
    const Value title = objects.at(record.value("title").value("CF$UID").integer());
    EXPECT_EQ(title, Value("first")); // strings stand inline
    const Value cls = objects.at(record.value("$class").value("CF$UID").integer());
    EXPECT_EQ(cls, classRecord("Note"));
    const Value tags = objects.at(record.value("tags").value("CF$UID").integer());
    EXPECT_EQ(objects.at(tags.value("$class").value("CF$UID").integer()), classRecord("NSArray"));
    EXPECT_EQ(tags.value("NS.objects"), Value(Array{}));
}

TEST(KeyedArchive, RoundTripKeepsOrderValuesAndSharing)
{
    // Twelve entries, so that position keys "10" and "11" come after "9".
    QList<std::shared_ptr<Note>> notes;
    // The items are made from raw pointers, so the notes list above keeps the objects alive until
    // the archive is written.
    QList<ArchiveItem> elements;
    QList<std::pair<QString, ArchiveItem>> entries;
    for (int i = 0; i < 12; ++i) {
        // The counts run from -5000 through 0 at i = 5 to 6000, which covers both signs.
        auto note = makeNote(QStringLiteral("note %1").arg(i), i * 1000 - 5000);
        note->flag = i % 2;
        note->tags = {QStringLiteral("t%1").arg(i), QString()};
        notes.append(note);
    }
    notes[3]->child = notes[4]; // object 4 is reached twice
    // A null QString equals an empty one, so the comparison below accepts either as the title read
    // back.
    notes[5]->title = QString();
    for (qsizetype i = 0; i < notes.size(); ++i) {
        elements.append(ArchiveItem::object(notes[i].get()));
        entries.append({QString::number(i), ArchiveItem::object(notes[i].get())});
    }
    // One part for each kind of item, ending with a null item. The integer, minus 2 to the power
    // 40, does not fit in 32 bits. The checks below address the parts by position, so a new one
    // belongs at the end, with the expected size of 8 raised.
    const ArchiveItem root = ArchiveItem::array({
        ArchiveItem::array(elements),
        ArchiveItem::dictionary(entries),
        ArchiveItem::string(QStringLiteral("caf\u00e9 \u260e")),
        ArchiveItem::data(QByteArray("\0\1\2", 3)),
        ArchiveItem::integer(-(std::int64_t(1) << 40)),
        ArchiveItem::real(2.5),
        ArchiveItem::boolean(true),
        ArchiveItem(),
    });
    QString error;
    const QByteArray bytes = KeyedArchiver::archivedDataWithRootObject(root, &error);
    ASSERT_FALSE(bytes.isEmpty()) << error.toStdString();

    const std::optional<ArchivedObject> decoded = KeyedUnarchiver::unarchivedRootObject(bytes, noteClasses(), &error);
    ASSERT_TRUE(decoded) << error.toStdString();
    ASSERT_EQ(decoded->kind(), ArchivedObject::Kind::Array);
    const QList<ArchivedObject>& parts = decoded->elements();
    ASSERT_EQ(parts.size(), 8);

    const QList<std::shared_ptr<Note>> read = notesIn(parts[0]);
    ASSERT_EQ(read.size(), 12);
    for (qsizetype i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        // Stops before a null note is dereferenced, since notesIn gives null for an element that
        // is no Note.
        ASSERT_TRUE(read[i]);
        EXPECT_EQ(read[i]->title, notes[i]->title);
        EXPECT_EQ(read[i]->count, notes[i]->count);
        EXPECT_EQ(read[i]->flag, notes[i]->flag);
        EXPECT_EQ(read[i]->tags, notes[i]->tags);
    }
    EXPECT_EQ(read[3]->child, read[4]) << "an object archived twice reads back as one object";

    // Comparing shared pointers tests identity, not equal content: the note under key "7" must be
    // the very object at index 7 of the array part, although the two parts refer to it separately.
    const auto& dictionary = parts[1].entries();
    ASSERT_EQ(dictionary.size(), 12);
    for (const auto& [key, value] : dictionary)
        EXPECT_EQ(value.objectAs<Note>(), read[key.toInt()]) << key.toStdString();

    EXPECT_EQ(parts[2].value(), Value(QStringLiteral("caf\u00e9 \u260e")));
    // The explicit length is needed because the data begins with a NUL byte, where a plain C
    // string would end.
    EXPECT_EQ(parts[3].value(), Value(QByteArray("\0\1\2", 3)));
    EXPECT_EQ(parts[4].value(), Value(-(std::int64_t(1) << 40)));
    EXPECT_EQ(parts[5].value(), Value(2.5));
    // Tests the type of the value, so a boolean that came back as the integer 1 would fail.
    EXPECT_TRUE(parts[6].value().isBool());
    EXPECT_TRUE(parts[7].isNull());
}

TEST(KeyedArchive, KeysBeginningWithDollarDoNotMeetTheLayoutsKeys)
{
    // Encodes a value under the key that the layout uses for the class reference. If the two met,
    // the record would lose its class and the decode function would not be found.
    class Odd : public Object, public KeyedCoding {
    public:
        QString className() const override { return QStringLiteral("Odd"); }
        void encodeWithCoder(KeyedArchiver& coder) const override { coder.encodeInt64(42, QStringLiteral("$class")); }
    } odd;
    const QByteArray bytes = KeyedArchiver::archivedDataWithRootObject(ArchiveItem::object(&odd));
    // Starts at 0 so that 42 shows both that the decode function ran and that it found the value
    // under the same key.
    std::int64_t read = 0;
    const auto root = KeyedUnarchiver::unarchivedRootObject(bytes, {{QStringLiteral("Odd"), [&](KeyedUnarchiver& coder) {
                                                                         read = coder.decodeInt64ForKey(QStringLiteral("$class"));
                                                                         return std::make_shared<Object>();
                                                                     }}});
    ASSERT_TRUE(root);
    EXPECT_EQ(root->kind(), ArchivedObject::Kind::Object);
    EXPECT_EQ(read, 42);
}

TEST(KeyedArchive, AKeyWrittenTwiceKeepsItsLastValue)
{
    class Twice : public Object, public KeyedCoding {
    public:
        QString className() const override { return QStringLiteral("Twice"); }
        void encodeWithCoder(KeyedArchiver& coder) const override
        {
            coder.encodeString(QStringLiteral("first"), QStringLiteral("b"));
            coder.encodeInt32(1, QStringLiteral("a"));
            coder.encodeString(QStringLiteral("second"), QStringLiteral("b"));
        }
    } twice;
    // Looks at the raw property list, because reading "b" through a decoder would not show whether
    // a second entry for it had been left in the record.
    const std::optional<Value> archive = PropertyList::read(KeyedArchiver::archivedDataWithRootObject(ArchiveItem::object(&twice)));
    ASSERT_TRUE(archive);
    const Value objects = archive->value("$objects");
    const Value record = objects.at(1);
    EXPECT_EQ(record.count(), 3); // "$class", "a", "b"
    EXPECT_EQ(objects.at(record.value("b").value("CF$UID").integer()), Value("second"));
}

// The binary form carries any string: one with a NUL character comes back whole, wherever
// it stands.
TEST(KeyedArchive, AStringWithANulCharacterComesBackWhole)
{
    // Four characters: a, NUL, b and é. Code that took the NUL for an end would bring back just
    // "a".
    const QString withNul = QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b\u00e9");
    auto note = makeNote(withNul, 3);
    note->tags = {withNul};
    QString error;
    // The string is used in three places at once: as a dictionary key, as a title and as a tag.
    const QByteArray bytes =
        KeyedArchiver::archivedDataWithRootObject(ArchiveItem::dictionary({{withNul, ArchiveItem::object(note.get())}}), &error);
    ASSERT_FALSE(bytes.isEmpty()) << qPrintable(error);
    const std::optional<ArchivedObject> root = KeyedUnarchiver::unarchivedRootObject(bytes, noteClasses(), &error);
    ASSERT_TRUE(root) << qPrintable(error);
    ASSERT_EQ(root->entries().size(), 1);
    EXPECT_EQ(root->entries()[0].first, withNul);
    const auto back = root->entries()[0].second.objectAs<Note>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title, withNul);
    EXPECT_EQ(back->tags, QStringList{withNul});
}

// encodedData leaves the archiver as it was: asked again after more values, it gives
// everything encoded so far, the same bytes the one-call form writes.
TEST(KeyedArchive, EncodedDataCanBeTakenAgainAfterMoreValues)
{
    auto note = makeNote(QStringLiteral("n\u00f6te"), 3);
    note->tags = {QStringLiteral("x"), QStringLiteral("y")};
    KeyedArchiver archiver;
    // The key "root" is the one the one-call form uses, which the byte comparison below depends
    // on.
    archiver.encodeObject(ArchiveItem::object(note.get()), QStringLiteral("root"));
    const QByteArray first = archiver.encodedData();
    EXPECT_EQ(first, KeyedArchiver::archivedDataWithRootObject(ArchiveItem::object(note.get())));
    EXPECT_EQ(archiver.encodedData(), first);

    // This goes in after encodedData has already been called twice, and lands beside "root" at the
    // top level rather than inside the note.
    archiver.encodeInt32(5, QStringLiteral("extra"));
    const QByteArray second = archiver.encodedData();
    const auto root = KeyedUnarchiver::unarchivedRootObject(second, noteClasses());
    ASSERT_TRUE(root);
    const auto read = root->objectAs<Note>();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->title, note->title);
    EXPECT_EQ(read->tags, note->tags);
    KeyedUnarchiver unarchiver(second, noteClasses());
    // Used directly, outside any decode function, the unarchiver looks keys up at the top level.
    EXPECT_EQ(unarchiver.decodeInt32ForKey(QStringLiteral("extra")), 5);
}

TEST(KeyedArchive, MissingKeysReadAsNothing)
{
    auto note = makeNote(QStringLiteral("x"), 1);
    const QByteArray bytes = KeyedArchiver::archivedDataWithRootObject(ArchiveItem::object(note.get()));
    // The expectations below sit inside the decode function. Without this flag the test would pass
    // their checks by never running them.
    bool checked = false;
    const auto root = KeyedUnarchiver::unarchivedRootObject(
        bytes, {{QStringLiteral("Note"), [&](KeyedUnarchiver& coder) {
                     EXPECT_FALSE(coder.containsValueForKey(QStringLiteral("absent")));
                     // A null child and an absent key both decode as null, so containsValueForKey
                     // is what tells them apart.
                     EXPECT_TRUE(coder.containsValueForKey(QStringLiteral("child"))); // present, and null
                     EXPECT_TRUE(coder.decodeObjectForKey(QStringLiteral("child")).isNull());
                     EXPECT_TRUE(coder.decodeObjectForKey(QStringLiteral("absent")).isNull());
                     EXPECT_FALSE(coder.decodeBoolForKey(QStringLiteral("absent")));
                     EXPECT_EQ(coder.decodeInt32ForKey(QStringLiteral("absent")), 0);
                     EXPECT_EQ(coder.decodeInt64ForKey(QStringLiteral("absent")), 0);
                     EXPECT_EQ(coder.decodeStringForKey(QStringLiteral("absent")), std::nullopt);
                     checked = true;
                     return std::make_shared<Object>();
                 }}});
    ASSERT_TRUE(root);
    EXPECT_TRUE(checked);
    EXPECT_EQ(root->kind(), ArchivedObject::Kind::Object) << "missing keys do not fail a record";
}

// One damaged element of an array costs only itself.
TEST(KeyedArchive, DamagedElementsAreLeftOutOfTheirArray)
{
    // 1: the root array [good note, element under test]; 3: a good note; 6: the damaged
    // object, when the case refers to one.
    const struct {
        const char* what;
        Value reference;
        Value damaged;
        const char* reason; // part of what the reader says
    } cases[] = {
        {"a reference outside the table", uid(99), {}, "outside"},
        {"a negative reference", uid(-1), {}, "outside"},
        {"a value where a reference belongs", Value(3), {}, "reference"},
        {"a class that is not read", uid(6), Value(Dictionary{{"$class", uid(7)}}), "not read"},
        {"a record without class", uid(6), Value(Dictionary{{"title", uid(5)}}), "no class"},
        {"a class reference outside the table", uid(6), Value(Dictionary{{"$class", uid(70)}}), "no class"},
        {"a negative class reference", uid(6), Value(Dictionary{{"$class", uid(-4)}}), "no class"},
        {"a value where the class reference belongs", uid(6), Value(Dictionary{{"$class", Value(4)}}), "no class"},
        {"an integer too large for 32 bits", uid(6), Value(Dictionary{{"$class", uid(4)}, {"count", Value(std::int64_t(1) << 40)}}),
         "out of range"},
        {"a string where a boolean belongs", uid(6), Value(Dictionary{{"$class", uid(4)}, {"flag", Value("YES")}}), "no boolean"},
        {"a number where a string belongs", uid(6), Value(Dictionary{{"$class", uid(4)}, {"title", uid(8)}}), "no string"},
        {"a date where an object belongs", uid(9), {}, "no archived object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Positions 0 to 2 come from arrayOf, and the appends below must keep their order because
        // the rows name positions up to 9.
        Array objects = arrayOf(Array{uid(3), c.reference});
        objects.append(Value(Dictionary{{"$class", uid(4)}, {"title", uid(5)}})); // 3
        objects.append(classRecord("Note"));                                      // 4
        objects.append(Value("fine"));                                            // 5
        // A row without a damaged object still fills position 6, otherwise the class record and
        // the values after it would move down by one.
        objects.append(c.damaged.isNull() ? Value("unused") : c.damaged);         // 6
        objects.append(classRecord("Stranger"));                                  // 7
        objects.append(Value(12));                                                // 8
        objects.append(Value(Date{1000.0}));                                      // 9
        QString error;
        QStringList skipped;
        const auto root = KeyedUnarchiver::unarchivedRootObject(archiveOf(objects), noteClasses(), &error, &skipped);
        ASSERT_TRUE(root) << error.toStdString();
        const QList<std::shared_ptr<Note>> notes = notesIn(*root);
        // The good note comes first in the array, and the failure of its neighbour must not cost
        // it.
        ASSERT_EQ(notes.size(), 1);
        ASSERT_TRUE(notes[0]);
        EXPECT_EQ(notes[0]->title, "fine");
        // What was left out is said once, with why.
        ASSERT_EQ(skipped.size(), 1) << skipped.join(u'\n').toStdString();
        EXPECT_TRUE(skipped.first().contains(QLatin1String(c.reason))) << skipped.first().toStdString();

        // The same reference as the root tells why it cannot be read.
        EXPECT_FALSE(KeyedUnarchiver::unarchivedRootObject(archiveOf(objects, c.reference), noteClasses(), &error));
        // The same phrase has to appear whether the bad reference stood in an array, where it is
        // skipped, or at the root, where nothing is left to return.
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
    }
}

TEST(KeyedArchive, ACycleThroughSeveralObjectsIsRefused)
{
    // note 3 -> note 5 -> note 3; the array also holds a plain note.
    const Array objects{
        Value("$null"),
        Value(Dictionary{{"NS.objects", Value(Array{uid(3), uid(6)})}, {"$class", uid(2)}}),
        classRecord("NSArray"),
        Value(Dictionary{{"$class", uid(4)}, {"child", uid(5)}}),
        classRecord("Note"),
        Value(Dictionary{{"$class", uid(4)}, {"child", uid(3)}}),
        Value(Dictionary{{"$class", uid(4)}, {"title", uid(7)}}),
        Value("plain"),
    };
    // Where the loop is cut depends on which note is reached first. The array names note 3 first,
    // so note 5 loses its child; had it begun with note 5, note 3 would have lost its own.
    const auto root = KeyedUnarchiver::unarchivedRootObject(archiveOf(objects), noteClasses());
    ASSERT_TRUE(root);
    // Note 5 cannot hold note 3 while note 3 is being read: its child reads as Invalid and
    // the Note decoder keeps no child; no object ever refers to itself.
    const QList<std::shared_ptr<Note>> notes = notesIn(*root);
    ASSERT_EQ(notes.size(), 2);
    ASSERT_TRUE(notes[0] && notes[0]->child);
    EXPECT_EQ(notes[0]->child->child, nullptr);
    EXPECT_EQ(notes[1]->title, "plain");

    // An array that holds itself.
    const Array selfArray{Value("$null"), Value(Dictionary{{"NS.objects", Value(Array{uid(1), uid(3)})}, {"$class", uid(2)}}),
                          classRecord("NSMutableArray"), Value("kept")};
    // No decode functions are passed, since arrays and strings are read without them.
    const auto selfRoot = KeyedUnarchiver::unarchivedRootObject(archiveOf(selfArray), {});
    ASSERT_TRUE(selfRoot);
    // As an array element, the reference back is left out and one of two elements remains. As a
    // field of a note, above, it reads as no child and the note survives.
    ASSERT_EQ(selfRoot->elements().size(), 1);
    EXPECT_EQ(selfRoot->elements()[0].value(), Value("kept"));
}

TEST(KeyedArchive, DeepNestingStopsAtTheLimit)
{
    // Arrays nested 200 deep, each also holding a string: the reader keeps what lies within
    // the depth limit and drops the rest, without recursing any deeper.
    Array objects{Value("$null"), classRecord("NSArray")};
    const int levels = 200;
    for (int i = 0; i < levels; ++i) {
        // Taken before the append, so it is the position of the array about to be added. Its
        // string follows at self + 1 and the next array at self + 2; the last array sits at 400
        // and its second reference, 402, finds "bottom".
        const std::int64_t self = objects.size();
        objects.append(Value(Dictionary{{"NS.objects", Value(Array{uid(self + 1), uid(self + 2)})}, {"$class", uid(1)}}));
        objects.append(Value(QStringLiteral("level %1").arg(i)));
    }
    objects.append(Value("bottom"));
    const auto root = KeyedUnarchiver::unarchivedRootObject(archiveOf(objects, uid(2)), {});
    ASSERT_TRUE(root);
    int depth = 0;
    // Walks down through last elements and counts the steps. Where the reader gave up, the inner
    // array is missing and the string is last, which ends the walk.
    for (const ArchivedObject* level = &*root; level->kind() == ArchivedObject::Kind::Array; ++depth) {
        const auto& elements = level->elements();
        if (elements.isEmpty() || elements.last().kind() != ArchivedObject::Kind::Array)
            break;
        level = &elements.last();
    }
    // The bounds leave room for one array costing more than one level of depth. Without any limit
    // the walk would count 199, from the first array to the 200th, so the test proves a limit just
    // as long as kMaxDepth is at most 199.
    EXPECT_GE(depth, KeyedUnarchiver::kMaxDepth / 2);
    EXPECT_LT(depth, KeyedUnarchiver::kMaxDepth);
}

TEST(KeyedArchive, ReadsTheMutableAndObjectFormsOfPlainClasses)
{
    // Keys and values are parallel lists: 3 goes with 5, 4 with 7 and 9 with 5. The mutable string
    // and data are records that wrap their content, and they must read as the plain value.
    // Dropping the third pair must not disturb the order of the first two.
    const Array objects{
        Value("$null"),
        Value(Dictionary{
            {"NS.keys", Value(Array{uid(3), uid(4), uid(9)})}, {"NS.objects", Value(Array{uid(5), uid(7), uid(5)})}, {"$class", uid(2)}}),
        classRecord("NSMutableDictionary"),
        Value("text"),
        Value("data"),
        Value(Dictionary{{"NS.string", Value("mutable")}, {"$class", uid(6)}}),
        classRecord("NSMutableString"),
        Value(Dictionary{{"NS.data", Value(QByteArray("\xff\x00", 2))}, {"$class", uid(8)}}),
        classRecord("NSMutableData"),
        Value(5), // a key that is no string: its entry is left out
    };
    const auto root = KeyedUnarchiver::unarchivedRootObject(archiveOf(objects), {});
    ASSERT_TRUE(root);
    ASSERT_EQ(root->kind(), ArchivedObject::Kind::Dictionary);
    const auto& entries = root->entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].first, "text");
    EXPECT_EQ(entries[0].second.value(), Value("mutable"));
    EXPECT_EQ(entries[1].first, "data");
    EXPECT_EQ(entries[1].second.value(), Value(QByteArray("\xff\x00", 2)));
}

TEST(KeyedArchive, RefusesWhatIsNoKeyedArchive)
{
    // The truncated row cuts this in half. A binary property list keeps its trailer at the end, so
    // the cut loses the way to the objects.
    const QByteArray valid = KeyedArchiver::archivedDataWithRootObject(ArchiveItem::string(QStringLiteral("x")));
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"no bytes", QByteArray()},
        {"text", QByteArray("hello")},
        {"a truncated archive", valid.left(valid.size() / 2)},
        {"another archiver", PropertyList::writeBinary(Value(Dictionary{{"$archiver", Value("Other")}}))},
        {"no object table",
         PropertyList::writeBinary(Value(Dictionary{{"$archiver", Value("NSKeyedArchiver")}, {"$top", Value(Dictionary{})}}))},
        {"no root", archiveOf(Array{Value("$null")}, Value())},
        // Reference 0 is nil: a table that begins with anything else would turn every
        // nil reference into that object.
        {"an object table that begins with text", archiveOf(Array{Value("Hello"), Value("root")})},
        {"an object table that begins with a number", archiveOf(Array{Value(0), Value("root")})},
        {"an object table that begins with data \"$null\"", archiveOf(Array{Value(QByteArray("$null")), Value("root")})},
        {"an empty object table", archiveOf(Array{})},
        {"an XML property list that is no archive", PropertyList::writeXml(Value(Array{Value(1)}))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared anew for each row, so that a message from an earlier refusal cannot satisfy the
        // check for a reason.
        QString error;
        EXPECT_FALSE(KeyedUnarchiver::unarchivedRootObject(c.bytes, {}, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

// Damaged archives never crash the reader, whatever the damage.
TEST(KeyedArchive, HostileBytesNeverCrash)
{
    // Each note after the first has its predecessor as child, so the undamaged archive holds a
    // chain of 12 notes, with its objects reached from the array as well.
    QList<std::shared_ptr<Note>> notes;
    QList<ArchiveItem> elements;
    for (int i = 0; i < 12; ++i) {
        notes.append(makeNote(QStringLiteral("n%1").arg(i), i));
        notes.last()->tags = {QStringLiteral("a"), QStringLiteral("b")};
        if (i > 0)
            notes.last()->child = notes[i - 1];
        elements.append(ArchiveItem::object(notes.last().get()));
    }
    const QByteArray valid = KeyedArchiver::archivedDataWithRootObject(ArchiveItem::array(elements));
    ASSERT_FALSE(valid.isEmpty());

    QRandomGenerator random(20240611); // fixed, so any failure repeats
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes = valid;
        // Gives 1 to 8 writes. A write may hit the same place again or put back the byte already
        // there, so a round can leave the archive unchanged.
        const int flips = 1 + random.bounded(8);
        for (int f = 0; f < flips; ++f) {
            const int at = random.bounded(int(bytes.size()));
            bytes[at] = char(random.bounded(256));
        }
        // From round 0 on, one round in seven also shortens the bytes, possibly to none.
        if (round % 7 == 0)
            bytes.truncate(random.bounded(int(bytes.size())));
        // Either outcome is fine here, because a changed byte may well leave a readable archive.
        // What is checked is that the call returns and that the result can be walked.
        const auto root = KeyedUnarchiver::unarchivedRootObject(bytes, noteClasses());
        if (root) {
            for (const auto& note : notesIn(*root)) {
                // Whatever was read is a whole object graph without cycles.
                int chain = 0;
                // The limit ends the walk at 65 steps, so a cycle shows up as a failed expectation
                // and not as an endless loop.
                for (auto n = note; n && chain <= 64; n = n->child)
                    ++chain;
                EXPECT_LE(chain, 64);
            }
        }
    }
}

namespace {

// The titles of the notes an element-by-element read hands over, reading at most `keep`
// of them (all for a negative count); what was skipped and the array's count beside.
struct ElementRead {
    // The number of references in the array, whether or not they were read: 5 in the test below,
    // even when one note is kept. It is empty when the array itself cannot be read, and problem
    // then says why.
    std::optional<qsizetype> count;
    QString problem;
    QList<std::shared_ptr<Note>> notes;
    QStringList skipped;
};

// The callback returns true to go on. With keep at 1, the first note makes the size 1, and 1 < 1
// is false, so reading stops there. The size is tested after the append, so a keep of 0 would
// still take one note. Elements that are skipped do not reach the callback and do not count.
ElementRead readElements(const QByteArray& bytes, qsizetype keep)
{
    KeyedUnarchiver unarchiver(bytes, noteClasses());
    ElementRead read;
    read.count = unarchiver.decodeArrayForKey(
        QStringLiteral("root"),
        [&](qsizetype, ArchivedObject element) {
            read.notes.append(element.objectAs<Note>());
            return keep < 0 || read.notes.size() < keep;
        },
        &read.problem);
    // Fetched after the read, because the unarchiver gathers these notes while it goes through the
    // elements.
    read.skipped = unarchiver.skipped();
    return read;
}

QStringList titlesOf(const QList<std::shared_ptr<Note>>& notes)
{
    QStringList titles;
    for (const auto& note : notes)
        titles.append(note ? note->title : QStringLiteral("<none>"));
    return titles;
}

// The same archive in the XML form: held whole rather than read object by object.
QByteArray asXml(const QByteArray& binary)
{
    // The conversion needs bytes that PropertyList::read accepts, so it suits archives whose
    // layout is wrong but not ones whose bytes are damaged.
    return PropertyList::writeXml(PropertyList::read(binary).value_or(Value()));
}

} // namespace

TEST(KeyedArchive, AnArrayReadElementByElementReadsNothingAfterTheStop)
{
    // The root array: "first" and "third" share their child; the second element is
    // damaged; "fourth" refers back to the array being read; the last reference lies
    // outside the table.
    const Array objects{
        Value("$null"),
        Value(Dictionary{{"NS.objects", Value(Array{uid(3), uid(5), uid(6), uid(7), uid(99)})}, {"$class", uid(2)}}),
        classRecord("NSMutableArray"),
        Value(Dictionary{{"$class", uid(4)}, {"title", uid(8)}, {"child", uid(9)}}), // 3
        classRecord("Note"),                                                         // 4
        Value(Dictionary{{"$class", uid(4)}, {"title", uid(10)}, {"flag", Value("YES")}}),
        Value(Dictionary{{"$class", uid(4)}, {"title", uid(11)}, {"child", uid(9)}}),
        Value(Dictionary{{"$class", uid(4)}, {"title", uid(12)}, {"child", uid(1)}}),
        Value("first"),                                            // 8
        Value(Dictionary{{"$class", uid(4)}, {"title", uid(13)}}), // 9
        Value("second"),                                           // 10
        Value("third"),                                            // 11
        Value("fourth"),                                           // 12
        Value("shared"),                                           // 13
    };
    const QByteArray binary = archiveOf(objects);
    // A note about a skipped element appears once reading passes it. Keeping two notes means going
    // past the damaged second element, hence "no boolean"; keeping three stops at "fourth", before
    // the reference to 99, so "outside" is reported just when nothing stops the read.
    const struct {
        qsizetype keep;
        QStringList titles;
        QStringList skippedBecause; // a part of each note, in order
    } cases[] = {
        {1, {"first"}, {}},
        {2, {"first", "third"}, {"no boolean"}},
        {3, {"first", "third", "fourth"}, {"no boolean"}},
        {-1, {"first", "third", "fourth"}, {"no boolean", "outside"}},
    };
    // Both forms must give the same titles, the same skipped notes and the same sharing.
    for (const QByteArray& bytes : {binary, asXml(binary)}) {
        SCOPED_TRACE(bytes.startsWith("bplist") ? "binary" : "XML");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.keep);
            const ElementRead read = readElements(bytes, c.keep);
            // The count stays 5 however early the callback stops, since it comes from the list of
            // references.
            ASSERT_EQ(read.count, 5) << read.problem.toStdString();
            EXPECT_EQ(titlesOf(read.notes), c.titles);
            ASSERT_EQ(read.skipped.size(), c.skippedBecause.size()) << read.skipped.join(u'\n').toStdString();
            for (qsizetype i = 0; i < read.skipped.size(); ++i)
                EXPECT_TRUE(read.skipped.at(i).contains(c.skippedBecause.at(i))) << read.skipped.at(i).toStdString();
            // An object that kept elements share is one object; whatever refers back to
            // the array being read holds nothing.
            ASSERT_TRUE(read.notes.first()->child);
            EXPECT_EQ(read.notes.first()->child->title, "shared");
            if (read.notes.size() >= 2) {
                // Compares pointers: the child read for "first" is reused for "third", although a
                // damaged element was read in between.
                EXPECT_EQ(read.notes.at(1)->child, read.notes.first()->child);
            }
            if (read.notes.size() >= 3) {
                // The child of "fourth" is the root array itself, which is still being read at
                // that point.
                EXPECT_EQ(read.notes.at(2)->child, nullptr);
            }
        }
    }
}

TEST(KeyedArchive, AnArrayThatCannotBeReadElementByElementSaysWhy)
{
    // For the row with a coded object, where this note stands at 1, its class at 3 and its title
    // at 4. The filler at 2 keeps those positions right.
    const Value note(Dictionary{{"$class", uid(3)}, {"title", uid(4)}});
    // The dictionary row has the same record as an array, with NS.objects present, and differs in
    // its class name alone: the class decides, not the keys. The last two rows show the reverse,
    // an array class without its elements and elements without a class.
    const struct {
        const char* what;
        Array objects;
        Value root;
        const char* reason;
    } cases[] = {
        {"a root outside the table", arrayOf(Array{}), uid(99), "outside"},
        {"a value where the root reference belongs", arrayOf(Array{}), Value(1), "reference"},
        {"no root", arrayOf(Array{}), Value(), "nothing under"},
        {"a nil root", arrayOf(Array{}), uid(0), "no array"},
        {"a coded object", Array{Value("$null"), note, Value("unused"), classRecord("Note"), Value("t")}, uid(1), "no array"},
        {"a string", Array{Value("$null"), Value("text")}, uid(1), "no array"},
        {"a dictionary", arrayOf(Array{}, QStringLiteral("NSDictionary")), uid(1), "no array"},
        {"an array without elements", Array{Value("$null"), Value(Dictionary{{"$class", uid(2)}}), classRecord("NSArray")}, uid(1),
         "no elements"},
        {"an array without class", Array{Value("$null"), Value(Dictionary{{"NS.objects", Value(Array{})}})}, uid(1), "no class"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A null root in the table means that "root" is to be absent, not null. The archive is
        // then built here with its one top-level entry under "other", so the lookup finds nothing.
        const QByteArray binary = !c.root.isNull() ? archiveOf(c.objects, c.root)
                                                   : PropertyList::writeBinary(Value(Dictionary{
                                                         {QStringLiteral("$archiver"), Value("NSKeyedArchiver")},
                                                         {QStringLiteral("$top"), Value(Dictionary{{QStringLiteral("other"), uid(1)}})},
                                                         {QStringLiteral("$objects"), Value(c.objects)},
                                                     }));
        ASSERT_FALSE(binary.isEmpty());
        for (const QByteArray& bytes : {binary, asXml(binary)}) {
            const ElementRead read = readElements(bytes, -1);
            EXPECT_FALSE(read.count);
            EXPECT_TRUE(read.problem.contains(QLatin1String(c.reason))) << read.problem.toStdString();
            // The callback must not have run before the failure was found, or a caller would hold
            // elements of an array that it is then told cannot be read.
            EXPECT_TRUE(read.notes.isEmpty());
        }
    }
}

// In a binary archive each object is decoded when it is reached: an object whose bytes are
// damaged costs the record that holds it, and nothing when it is never reached.
TEST(KeyedArchive, ADamagedObjectOfABinaryArchiveCostsOnlyItsRecord)
{
    QList<std::shared_ptr<Note>> notes{makeNote(QStringLiteral("alpha"), 1), makeNote(QStringLiteral("bravo-damaged"), 2),
                                       makeNote(QStringLiteral("charlie"), 3)};
    QList<ArchiveItem> elements;
    for (const auto& note : notes)
        elements.append(ArchiveItem::object(note.get()));
    QByteArray bytes = KeyedArchiver::archivedDataWithRootObject(ArchiveItem::array(elements));
    // A short ASCII string is stored as one marker byte followed by its characters, so the byte
    // before the text is the marker. The title must stay under 15 characters, because longer
    // strings put extra length bytes in between.
    const qsizetype at = bytes.indexOf("bravo-damaged");
    ASSERT_GT(at, 0);
    ASSERT_EQ(bytes.at(at - 1), '\x5d'); // an ASCII string of 13 characters
    // Overwriting one byte keeps the length of the archive, so the offsets of the other objects
    // still hold and the damage stays with this string.
    bytes[at - 1] = '\x70';              // a marker the format reserves

    QString error;
    QStringList skipped;
    const auto root = KeyedUnarchiver::unarchivedRootObject(bytes, noteClasses(), &error, &skipped);
    ASSERT_TRUE(root) << error.toStdString();
    EXPECT_EQ(titlesOf(notesIn(*root)), (QStringList{"alpha", "charlie"}));
    ASSERT_EQ(skipped.size(), 1);
    EXPECT_TRUE(skipped.first().contains(QLatin1String("reserve"))) << skipped.first().toStdString();

    // Stops after "alpha", so the damaged title is not reached and nothing is reported, although
    // the same bytes gave one skipped note above.
    const ElementRead first = readElements(bytes, 1);
    EXPECT_EQ(titlesOf(first.notes), QStringList{"alpha"});
    EXPECT_TRUE(first.skipped.isEmpty()) << first.skipped.join(u'\n').toStdString();
}
