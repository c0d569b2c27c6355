/*
 * Checks an address-book entry through its public calls: merging and selecting numbers, building
 * display lines, searching, comparing, copying and ranking. Many tests walk a table of rows and
 * name the row in the failure trace. Contacts mostly come from one helper that wraps each number
 * in a line object and hands the list over, so the tests can compare number objects by identity as
 * well as by text. The state shared between tests is one user-default key that decides whether the
 * organisation appears in display lines; the fixture registers it before each test and removes it
 * afterwards. Ranking reads call points from a table the test fills.
 */
#include "contacts/Contact.h"

#include "core/user_defaults.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QTemporaryDir>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

const QString kIncludesOrganisation = QStringLiteral("ContactDescriptionIncludesOrganisation");

// The setting as the preferences manager registers it, for the test's lifetime.
class ContactTest : public ::testing::Test {
protected:
    // Tests that never call includeOrganisation depend on this YES: the log text and the search
    // for "Lee (Acme" both expect the organisation in the name line.
    void SetUp() override { velmor::UserDefaults::standard().registerDefaults({{kIncludesOrganisation, velmor::Value("YES")}}); }
    // NameLinesFollowTheOrganisationSetting ends with NO stored. Left in place, that value would
    // take "(Acme)" out of the lines that later tests in the same process expect.
    void TearDown() override { velmor::UserDefaults::standard().removeObject(kIncludesOrganisation); }
    // Stores the same YES and NO texts as the registration rather than a boolean, so the reading
    // code meets one form of the setting.
    static void includeOrganisation(bool on)
    {
        velmor::UserDefaults::standard().setObject(kIncludesOrganisation, velmor::Value(on ? "YES" : "NO"));
    }
};

// One row of a number table. The mark defaults to false, so rows write only number and type unless
// the test is about default lines.
struct Num {
    const char* number;
    QString type;
    bool isDefault = false;
};

// Builds an address-book contact with one line for each row, in row order, so row indexes are also
// number indexes. Every contact gets the uid "U1" and no data source; SameRecordAndSameEntry
// relies on two of them sharing that uid. Passing std::nullopt for the name or organisation means
// it is missing, which is not the same as leaving the argument out.
std::shared_ptr<Contact> contactWith(const std::vector<Num>& numbers, const std::optional<QString>& name = QStringLiteral("Ann Lee"),
                                     const std::optional<QString>& organisation = QStringLiteral("Acme"))
{
    auto contact = std::make_shared<Contact>();
    contact->initWithName(name, organisation, std::nullopt, QStringLiteral("U1"), ContactSourceAddressBook, nullptr);
    QList<std::shared_ptr<RemoteTelephonyService>> lines;
    for (const Num& n : numbers) {
        auto line = std::make_shared<RemoteTelephonyService>();
        // The three missing values leave the line without a service ID, which is why the log text
        // test expects "serviceID: (null)".
        line->initWithServiceID(std::nullopt, std::nullopt, std::nullopt,
                                PhoneNumber::phoneNumberWithNumber(QString::fromUtf8(n.number), n.type), n.isDefault);
        lines.append(line);
    }
    contact->setRemoteServices(lines);
    return contact;
}

// Flattens the lines to short texts that a table can list. "Number type " has 12 characters, so
// "Number type work" becomes "work" and the line reads "555/work". Number and type are
// dereferenced without a check, so each line must have both.
QStringList linesOf(const Contact& contact)
{
    QStringList lines;
    for (const auto& line : contact.remoteServices())
        lines.append(*line->telephoneNumber()->number() + QLatin1Char('/') + line->telephoneNumber()->numberType()->mid(12));
    return lines;
}

// Answers from a table by the exact number text. A number that is not in the table has 0 points,
// which the ranking test uses for "9".
class FakeCallTracker : public CallPointsProvider {
public:
    QHash<QString, std::int64_t> points;
    std::int64_t pointsForNumber(const QString& number) const override { return points.value(number); }
};

// Makes a new source on each call. Its unique name is what dataSourceIdentifier and the log text
// show.
std::shared_ptr<ContactDataSource> ldapSource()
{
    auto source = std::make_shared<ContactDataSource>();
    source->initWithUniqueName(QStringLiteral("LDAP"), nullptr);
    return source;
}

} // namespace

TEST_F(ContactTest, AddNumberMergesByNumberAndType)
{
    // The rule behind the rows: an unknown type gives way to a known one, while two known types of
    // one number stay separate lines. Adding 555 mobile to 555 unknown leaves one line,
    // 555/mobile; adding 555 home to 555 work gives two. Number texts are compared as written, so
    // "555 1" and "5551" do not merge.
    const struct {
        const char* what;
        std::vector<Num> existing;
        Num added;
        QStringList expected; // "number/type" with the "Number type " prefix cut off
    } cases[] = {
        {"the same number and type", {{"555", kNumberTypeWork}}, {"555", kNumberTypeWork}, {"555/work"}},
        {"an unknown twin of a known number", {{"555", kNumberTypeWork}}, {"555", kNumberTypeUnknown}, {"555/work"}},
        {"a known type for an unknown number", {{"555", kNumberTypeUnknown}}, {"555", kNumberTypeMobile}, {"555/mobile"}},
        {"a second known type", {{"555", kNumberTypeWork}}, {"555", kNumberTypeHome}, {"555/work", "555/home"}},
        {"another number", {{"555", kNumberTypeWork}}, {"556", kNumberTypeWork}, {"555/work", "556/work"}},
        {"a known type after two known ones",
         {{"555", kNumberTypeWork}, {"555", kNumberTypeHome}},
         {"555", kNumberTypeMobile},
         {"555/work", "555/home", "555/mobile"}},
        {"a type met in a later line",
         {{"555", kNumberTypeWork}, {"555", kNumberTypeHome}},
         {"555", kNumberTypeHome},
         {"555/work", "555/home"}},
        {"numbers differing only in blanks", {{"555 1", kNumberTypeWork}}, {"5551", kNumberTypeWork}, {"555 1/work", "5551/work"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto contact = contactWith(c.existing);
        // Taken before the call, so that the later comparison can tell a number object changed in
        // place from one that was replaced.
        const auto existingNumber = contact->numberAtIndex(0);
        const auto added = PhoneNumber::phoneNumberWithNumber(QString::fromUtf8(c.added.number), c.added.type);
        contact->addNumber(added);
        EXPECT_EQ(linesOf(*contact), c.expected);
        // A merged type changes the number object in place; a new line holds the given object.
        EXPECT_EQ(contact->numberAtIndex(0), existingNumber);
        // The list grows only in rows where nothing merged. There the last number must be the very
        // object passed in, not a copy of it.
        if (static_cast<std::size_t>(c.expected.size()) > c.existing.size()) {
            EXPECT_EQ(contact->numberAtIndex(contact->numbersCount() - 1), added);
        }
    }
}

TEST_F(ContactTest, SelectDefaultNumberKeepsOneMark)
{
    const struct {
        const char* what;
        std::vector<bool> marks;
        std::size_t selected;
        std::vector<bool> after;
    } cases[] = {
        {"no line marked", {false, false, false}, 0, {true, false, false}},
        {"two lines marked", {false, true, true}, 1, {false, true, false}},
        {"the last line marked", {false, false, true}, 2, {false, false, true}},
        {"no lines", {}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Num> numbers;
        // Gives the lines the numbers 1, 2 and 3 by position. A fourth mark would repeat "3".
        for (std::size_t i = 0; i < c.marks.size(); ++i)
            numbers.push_back({i == 0 ? "1" : i == 1 ? "2" : "3", kNumberTypeWork, c.marks[i]});
        const auto contact = contactWith(numbers);
        // Index 5 lies outside the list in each row, so the index checked below must have been set
        // by selectDefaultNumber and cannot be left over.
        contact->setIndexOfSelectedNumber(5);
        contact->selectDefaultNumber();
        EXPECT_EQ(contact->indexOfSelectedNumber(), c.selected);
        std::vector<bool> after;
        for (const auto& line : contact->remoteServices())
            after.push_back(line->isDefault());
        EXPECT_EQ(after, c.after);
        // Holds for the row without lines too, because both calls then return null.
        EXPECT_EQ(contact->selectedNumber(), contact->numberAtIndex(c.selected));
    }
}

TEST_F(ContactTest, SelectionWrapsAndRecoversFromAnIndexOutOfRange)
{
    const auto contact = contactWith({{"1", kNumberTypeWork}, {"2", kNumberTypeHome}, {"3", kNumberTypeMobile}});
    // Starts on the last of the indexes 0 to 2: one step right wraps to 0, and one step left from
    // there wraps back to 2.
    contact->setIndexOfSelectedNumber(2);
    EXPECT_TRUE(contact->selectNextNumberToRight());
    EXPECT_EQ(contact->indexOfSelectedNumber(), 0u);
    EXPECT_TRUE(contact->selectNextNumberToLeft());
    EXPECT_EQ(contact->indexOfSelectedNumber(), 2u);
    EXPECT_EQ(contact->selectedNumberString(), QStringLiteral("3"));
    // The cast gives the largest size_t. A step left from it lands on the last number, index 2,
    // instead of counting down through indexes that do not exist.
    contact->setIndexOfSelectedNumber(static_cast<std::size_t>(-1)); // negative when read signed
    EXPECT_TRUE(contact->selectNextNumberToLeft());
    EXPECT_EQ(contact->indexOfSelectedNumber(), 2u);

    EXPECT_EQ(contact->numberAtIndex(3), nullptr);
    // The setter takes an index past the end as it is; the reading calls have to cope with it.
    // Index 3 is the first one outside this list of three.
    contact->setIndexOfSelectedNumber(3);
    EXPECT_EQ(contact->indexOfSelectedNumber(), 3u);
    // The order of these checks matters. Asking for the type leaves the bad selection alone and
    // returns nothing, while asking for the number string moves the selection to 0, after which
    // the type can be read.
    EXPECT_EQ(contact->localizedTypeOfSelectedNumber(), std::nullopt);
    EXPECT_EQ(contact->selectedNumberString(), QStringLiteral("1")) << "an empty selection selects the first number";
    EXPECT_EQ(contact->indexOfSelectedNumber(), 0u);
    EXPECT_EQ(contact->localizedTypeOfSelectedNumber(), QStringLiteral("work phone"));

    // Number "2" is stored as a home number but looked up as a fax number, and it is still found:
    // the match is by number text, not by type.
    EXPECT_TRUE(contact->selectPhoneNumber(PhoneNumber::phoneNumberWithNumber(QStringLiteral("2"), kNumberTypeFax)));
    EXPECT_EQ(contact->indexOfSelectedNumber(), 1u);
    // Neither an unknown number nor a null one may move the selection, so index 1 from the
    // successful call must still stand.
    EXPECT_FALSE(contact->selectPhoneNumber(PhoneNumber::phoneNumberWithNumber(QStringLiteral("9"), kNumberTypeWork)));
    EXPECT_FALSE(contact->selectPhoneNumber(nullptr));
    EXPECT_EQ(contact->indexOfSelectedNumber(), 1u);

    // Without numbers no call may select or invent one: the steps report false, and the getters
    // return null or an empty optional.
    const auto empty = contactWith({});
    EXPECT_FALSE(empty->selectNextNumberToRight());
    EXPECT_FALSE(empty->selectNextNumberToLeft());
    EXPECT_EQ(empty->selectedNumber(), nullptr);
    EXPECT_EQ(empty->selectedNumberString(), std::nullopt);
    EXPECT_EQ(empty->localizedTypeOfSelectedNumber(), std::nullopt);
    EXPECT_EQ(empty->defaultNumber(), nullptr);
}

TEST_F(ContactTest, DefaultNumberAndFaxRemoval)
{
    // The default mark sits on a home fax line, so the removal below takes the marked line away
    // and the default has to be found anew.
    const auto contact = contactWith({{"1", kNumberTypeWork},
                                      {"2", kNumberTypeWorkFax},
                                      {"3", kNumberTypeHomeFax, true},
                                      {"4", kNumberTypeFax},
                                      {"5", kNumberTypeOtherFax}});
    EXPECT_EQ(contact->defaultNumber()->number(), QStringLiteral("3"));
    contact->setIndexOfSelectedNumber(3);
    const auto selected = contact->selectedNumber();
    contact->removeFaxNumbers();
    // The work, home and other fax types go, but a line of the plain fax type stays.
    EXPECT_EQ(linesOf(*contact), (QStringList{"1/work", "4/fax"}));
    EXPECT_EQ(contact->indexOfSelectedNumber(), 3u) << "the selection is left as it was";
    // Index 3 is now outside the list of two, yet the selected number is still the "4" object
    // fetched before the removal. The index alone therefore does not tell which number is selected
    // here.
    EXPECT_EQ(contact->selectedNumber(), selected);
    EXPECT_EQ(contact->defaultNumber()->number(), QStringLiteral("1")) << "without a marked line, the first number";
}

TEST_F(ContactTest, TypedInputBecomesNameNumberAndDescription)
{
    // Only line feeds turn into spaces; carriage returns stay. "Ann\nLee\r\n" becomes "Ann Lee", a
    // carriage return and a space.
    const struct {
        const char* typed;
        const char* userInput;
    } cases[] = {
        {"0171 555", "0171 555"},
        {"Ann\nLee\r\n", "Ann Lee\r "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const QString typed = QString::fromUtf8(c.typed);
        const auto contact = Contact::contactWithUserInput(typed);
        // Name and number keep the typed text with its line breaks. Only userInput and the two
        // descriptions use the form without them.
        EXPECT_EQ(contact->name(), typed);
        EXPECT_EQ(contact->organisation(), std::nullopt);
        EXPECT_EQ(contact->userInput(), QString::fromUtf8(c.userInput));
        EXPECT_EQ(contact->sourceType(), ContactSourceUserInput);
        // 36 characters is the length of a UUID written with hyphens and without braces.
        EXPECT_EQ(contact->uid()->size(), 36);
        ASSERT_EQ(contact->numbersCount(), 1u);
        EXPECT_EQ(contact->numberAtIndex(0)->number(), typed);
        EXPECT_EQ(contact->numberAtIndex(0)->numberType(), kNumberTypeFromUserInput);
        EXPECT_EQ(contact->descriptionOfContact(), QString::fromUtf8(c.userInput));
        // A typed contact is described by its input alone. The usual "name: number" form would
        // show the same text twice.
        EXPECT_EQ(contact->descriptionOfSelectedNumber(), QString::fromUtf8(c.userInput));
    }
    // Typing the same text twice gives two records, so uids cannot be used to find repeated input.
    EXPECT_NE(Contact::contactWithUserInput(QStringLiteral("1"))->uid(), Contact::contactWithUserInput(QStringLiteral("1"))->uid());
    EXPECT_EQ(Contact::stringWithoutLineBreaks(QStringLiteral("a\nb\r\nc")), QStringLiteral("a b\r c"));
}

TEST_F(ContactTest, NameLinesFollowTheOrganisationSetting)
{
    // Parts are trimmed before they are joined, and a blank part counts as missing: " Ann \n" with
    // " \t" reads "Ann", without empty brackets. A blank name gives way to the organisation, even
    // when the setting is off. With neither, the number stands alone, without a leading colon.
    const struct {
        std::optional<QString> name;
        std::optional<QString> organisation;
        const char* number;
        const char* withOrganisation[2]; // descriptionOfContact, descriptionOfSelectedNumber
        const char* withoutOrganisation[2];
    } cases[] = {
        {QStringLiteral("Ann Lee"),
         QStringLiteral("Acme"),
         "+1 555",
         {"Ann Lee (Acme)", "Ann Lee (Acme): +1 555"},
         {"Ann Lee", "Ann Lee: +1 555"}},
        {QStringLiteral(" Ann \n"), QStringLiteral(" \t"), " +1 555 ", {"Ann", "Ann: +1 555"}, {"Ann", "Ann: +1 555"}},
        {QStringLiteral("   "), QStringLiteral("Acme "), "555", {"Acme", "Acme: 555"}, {"Acme", "Acme: 555"}},
        {std::nullopt, std::nullopt, "555", {"", "555"}, {"", "555"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.withOrganisation[1]);
        const auto contact = contactWith({{c.number, kNumberTypeWork}}, c.name, c.organisation);
        // Both settings are read on the same contact object, so its descriptions must follow a
        // change made after it was built.
        includeOrganisation(true);
        EXPECT_EQ(contact->descriptionOfContact(), QString::fromUtf8(c.withOrganisation[0]));
        EXPECT_EQ(contact->descriptionOfSelectedNumber(), QString::fromUtf8(c.withOrganisation[1]));
        includeOrganisation(false);
        EXPECT_EQ(contact->descriptionOfContact(), QString::fromUtf8(c.withoutOrganisation[0]));
        EXPECT_EQ(contact->descriptionOfSelectedNumber(), QString::fromUtf8(c.withoutOrganisation[1]));
    }
}

TEST_F(ContactTest, MatchesSearchText)
{
    const auto contact = contactWith({{"555", kNumberTypeWork}}, QStringLiteral("Ann Lee"), QStringLiteral("Acme Corp"));
    // "Lee (Acme" spans the name and the organisation and exists only in the joined line. Empty
    // and null texts match nothing, although an empty string is formally part of any text.
    const struct {
        std::optional<QString> text;
        bool caseInsensitive;
        bool found;
    } cases[] = {
        {QStringLiteral("lee"), true, true},        {QStringLiteral("lee"), false, false}, {QStringLiteral("corp"), true, true},
        {QStringLiteral("Lee (Acme"), false, true}, // the name line
        {QStringLiteral("Bob"), true, false},       {QStringLiteral(""), true, false},     {std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or(QStringLiteral("<null>")).toStdString());
        EXPECT_EQ(contact->containsString(c.text, c.caseInsensitive), c.found);
    }
}

TEST_F(ContactTest, FindsNumbersBySuffix)
{
    // The numbers carry blanks, a hyphen, a plus, a star and a hash, so the matches below show
    // which characters the search skips.
    const auto contact = contactWith({{"+49 30 1234-56", kNumberTypeWork}, {"0171 99 88", kNumberTypeMobile}, {"*31#", kNumberTypeOther}});
    // "9988" matches the end of "0171 99 88": blanks in the stored number are skipped. A
    // successful search also leaves its result in foundNumber.
    EXPECT_EQ(contact->findNumberWithSuffix(QStringLiteral("9988")), contact->numberAtIndex(1));
    EXPECT_EQ(contact->foundNumber(), contact->numberAtIndex(1));
    // Null and empty suffixes differ: null leaves the earlier result in foundNumber, and empty
    // resets it.
    EXPECT_EQ(contact->findNumberWithSuffix(std::nullopt), nullptr);
    EXPECT_EQ(contact->foundNumber(), contact->numberAtIndex(1)) << "a null suffix changes nothing";
    EXPECT_EQ(contact->findNumberWithSuffix(QStringLiteral("")), nullptr);
    EXPECT_EQ(contact->foundNumber(), nullptr) << "an empty suffix finds nothing and clears the found number";
    EXPECT_EQ(contact->findNumberWithSuffix(QStringLiteral("123456")), contact->numberAtIndex(0));
    EXPECT_EQ(contact->findNumberWithSuffix(QStringLiteral("77")), nullptr);
    EXPECT_EQ(contact->foundNumber(), nullptr);
    EXPECT_EQ(contact->indexOfSelectedNumber(), 0u) << "finding does not select";

    // This call also strips the text it is given: "ext. 56" and "tel:3456" are found by their
    // digits, and "31#" matches "*31#". "99" fails because it stands inside "0171 99 88" and not
    // at its end. "call" has no digits to search for.
    const struct {
        std::optional<QString> text;
        bool found;
    } suffixes[] = {
        {QStringLiteral("1234-56"), true},  {QStringLiteral("ext. 56"), true},
        {QStringLiteral("tel:3456"), true}, {QStringLiteral("31#"), true},
        {QStringLiteral("99"), false},      {QStringLiteral("call"), false},
        {QStringLiteral(""), false},        {std::nullopt, false},
    };
    for (const auto& c : suffixes) {
        SCOPED_TRACE(c.text.value_or(QStringLiteral("<null>")).toStdString());
        EXPECT_EQ(contact->containsNumberWithSuffix(c.text), c.found);
    }
}

TEST_F(ContactTest, SameRecordAndSameEntry)
{
    const auto a = contactWith({{"1", kNumberTypeWork}});
    const auto b = contactWith({{"1", kNumberTypeHome}});
    // The number types differ but the uid is the same, and that is enough to be the same record.
    EXPECT_TRUE(a->isEqualTo(b.get()));
    EXPECT_FALSE(a->isEqualTo(nullptr));
    a->setUid(QString());
    EXPECT_FALSE(a->isEqualTo(a.get())) << "an empty uid names no record, not even its own";
    b->setUid(QStringLiteral("U2"));
    a->setUid(QStringLiteral("U1"));
    EXPECT_FALSE(a->isEqualTo(b.get()));

    // isEqualToContact goes by content and not by uid, so the row with another uid and another
    // number type still counts as equal.
    const struct {
        const char* what;
        std::function<void(Contact&)> change;
        bool equal;
    } cases[] = {
        {"the same fields", [](Contact&) {}, true},
        {"another uid and type",
         [](Contact& c) {
             c.setUid(QStringLiteral("X"));
             c.numberAtIndex(0)->setNumberType(kNumberTypeHome);
         },
         true},
        {"another name", [](Contact& c) { c.setName(QStringLiteral("Bob")); }, false},
        {"a missing organisation against an empty one", [](Contact& c) { c.setOrganisation(QString()); }, false},
        {"another user input", [](Contact& c) { c.setUserInput(QStringLiteral("x")); }, false},
        {"another selected number",
         [](Contact& c) {
             // The added number is selected too. The row after this one adds the same number
             // without selecting it, so that there only the count differs.
             c.addNumber(PhoneNumber::phoneNumberWithNumber(QStringLiteral("2"), kNumberTypeWork));
             c.selectNextNumberToRight();
         },
         false},
        {"another number count", [](Contact& c) { c.addNumber(PhoneNumber::phoneNumberWithNumber(QStringLiteral("2"), kNumberTypeWork)); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both contacts start with no organisation at all. The row that sets an empty QString
        // needs this to show that missing and empty are told apart.
        const auto mine = contactWith({{"1", kNumberTypeWork}}, QStringLiteral("Ann"), std::nullopt);
        const auto theirs = contactWith({{"1", kNumberTypeWork}}, QStringLiteral("Ann"), std::nullopt);
        // Only one of the pair is changed, so any difference found comes from the row's change.
        c.change(*theirs);
        EXPECT_EQ(mine->isEqualToContact(*theirs), c.equal);
    }
    const auto noNumbers = contactWith({});
    EXPECT_FALSE(noNumbers->isEqualToContact(*contactWith({}))) << "without numbers there is no number to be the same";
}

TEST_F(ContactTest, CopySharesLinesButNotTheList)
{
    // The setters below fill fields that the copy takes over as well as fields it leaves out, so a
    // blank field in the copy cannot come from a blank original.
    const auto original = contactWith({{"1", kNumberTypeWork}, {"2", kNumberTypeHome}});
    original->setNickname(QStringLiteral("Annie"));
    original->setBirthname(QStringLiteral("Smith"));
    original->setPhotoPath(QStringLiteral("/nowhere.png"));
    QImage picture(2, 2, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    original->setPhoto(picture);
    original->setEmailAdresses(QStringList{QStringLiteral("ann@example.org")});
    original->setUniqueClientID(QStringLiteral("ann@host/1"));
    original->setIndexOfSelectedNumber(1);
    original->setIndexOfLastCalledNumber(1);
    original->findNumberWithSuffix(QStringLiteral("2"));
    original->setDataSource(ldapSource());

    const auto copy = original->copy();
    EXPECT_EQ(copy->name(), original->name());
    EXPECT_EQ(copy->organisation(), original->organisation());
    EXPECT_EQ(copy->uid(), original->uid());
    EXPECT_EQ(copy->sourceType(), original->sourceType());
    EXPECT_EQ(copy->dataSource(), original->dataSource());
    EXPECT_EQ(copy->emailAdresses(), original->emailAdresses());
    EXPECT_EQ(copy->uniqueClientID(), QStringLiteral("ann@host/1"));
    EXPECT_EQ(copy->photo(), picture);
    EXPECT_EQ(copy->indexOfSelectedNumber(), 1u);
    // Compares pointers: the copy selects the original's number object, not one with the same
    // text.
    EXPECT_EQ(copy->selectedNumber(), original->numberAtIndex(1));
    EXPECT_EQ(copy->indexOfLastCalledNumber(), 1u);
    // These fields are not carried over: nickname, birth name, picture path and found number start
    // empty in the copy, while the picture itself is kept.
    EXPECT_EQ(copy->nickname(), std::nullopt);
    EXPECT_EQ(copy->birthname(), std::nullopt);
    EXPECT_EQ(copy->photoPath(), std::nullopt);
    EXPECT_EQ(copy->foundNumber(), nullptr);

    EXPECT_EQ(copy->remoteServices(), original->remoteServices()) << "the same line objects";
    copy->addNumber(PhoneNumber::phoneNumberWithNumber(QStringLiteral("3"), kNumberTypeMobile));
    EXPECT_EQ(original->numbersCount(), 2u) << "but a list of its own";
    // The number objects are shared, so a type changed through the copy shows up in the original.
    // Code that edits a copy's numbers in place edits both contacts.
    copy->numberAtIndex(0)->setNumberType(kNumberTypeMain);
    EXPECT_EQ(original->numberAtIndex(0)->numberType(), kNumberTypeMain);
}

TEST_F(ContactTest, PictureAsPNGFollowsThePicture)
{
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("ann.png"));
    QImage red(2, 2, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(path, "PNG"));

    const auto contact = contactWith({});
    // Asking before there is a picture must not fix the empty answer: once a path is set, the next
    // call has to load the file.
    EXPECT_TRUE(contact->photoPNGData().isEmpty()) << "no picture";
    contact->setPhotoPath(path);
    EXPECT_EQ(QImage::fromData(contact->photoPNGData(), "PNG"), red) << "loaded from the picture path";

    // Another size and another colour than the first picture, so a PNG kept from before could not
    // compare equal. PNG is lossless, which allows comparing decoded pixels exactly.
    QImage blue(3, 3, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    contact->setPhoto(blue);
    EXPECT_EQ(QImage::fromData(contact->photoPNGData(), "PNG"), blue) << "not the form of the earlier picture";
}

TEST_F(ContactTest, OrdersAndSources)
{
    // The names differ in case on purpose: ignoring case "anna" comes before "Bert", but by
    // character code "B" comes before "a".
    const auto anna = contactWith({{"1", kNumberTypeWork}}, QStringLiteral("anna"), QString());
    const auto bert = contactWith({{"2", kNumberTypeWork}}, QStringLiteral("Bert"), QString());
    EXPECT_EQ(anna->caseInsensitiveCompare(*bert), -1);
    EXPECT_EQ(anna->compare(*bert), 1) << "upper case sorts first when case counts";
    EXPECT_EQ(bert->compareByName(*anna), 1);
    EXPECT_EQ(anna->compareByName(*anna), 0);

    // Without a data source the identifier falls back to the text of the source type. Both 0 and 7
    // read "Unknown".
    const struct {
        std::int32_t type;
        const char* description;
    } sources[] = {{0, "Unknown"},        {1, "LDAP"},       {2, "macOS Contacts"}, {3, "Local Users"},
                   {4, "Unknown Caller"}, {5, "User Input"}, {6, "Unarchived"},     {7, "Unknown"}};
    for (const auto& s : sources) {
        anna->setSourceType(s.type);
        EXPECT_EQ(anna->sourceTypeDescription(), QLatin1String(s.description));
        EXPECT_EQ(anna->dataSourceIdentifier(), QLatin1String(s.description));
    }
    // Once a data source is set, its unique name replaces the type text; the type is still 7 from
    // the loop.
    anna->setDataSource(ldapSource());
    EXPECT_EQ(anna->dataSourceIdentifier(), QStringLiteral("LDAP"));
}

TEST_F(ContactTest, LogTextListsFieldsAndLines)
{
    const auto contact = contactWith({{"1", kNumberTypeWork}});
    contact->setDataSource(ldapSource());
    contact->setSourceType(ContactSourceLDAP);
    const QString text = contact->description();
    // The object's address follows here and changes from run to run, so the text is checked in
    // pieces around it.
    EXPECT_TRUE(text.startsWith(QStringLiteral("{ Contact (0x"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(") Ann Lee (Acme)  ucid = unknown  uid = U1  sourceType = LDAP  dataSource = LDAP"
                                             "  indexOfSelectedNumber: 0   indexOfLastCalledNumber: 0   indexOfSavedLastCalledNumber: -1\n"
                                             "{ RemoteTelephonyService serviceID: (null)")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(" } };\n{\n}}"))) << text.toStdString();
    // A number that stands for no source type must still give a log line; its text is then
    // "(null)".
    contact->setSourceType(42);
    EXPECT_TRUE(contact->description().contains(QStringLiteral("sourceType = (null)")));
}

TEST_F(ContactTest, RanksByCallLikeliness)
{
    FakeCallTracker tracker;
    tracker.points = {{"1", 30000}, {"2", 10000}, {"3", 50000}, {"4", 20000}, {"5", 20000}};
    const auto ann = contactWith({{"1", kNumberTypeWork}, {"2", kNumberTypeHome}}, QStringLiteral("ann")); // 40000
    const auto bob = contactWith({{"3", kNumberTypeWork}}, QStringLiteral("Bob"));                         // 50000
    // "9" has no points, so the sum of 20000 comes from "4" alone and ties with Dan.
    const auto cid = contactWith({{"9", kNumberTypeWork}, {"4", kNumberTypeHome}}, QStringLiteral("cid")); // 20000
    const auto Dan = contactWith({{"5", kNumberTypeWork}}, QStringLiteral("Dan"));                         // 20000
    const auto eve = contactWith({}, QStringLiteral("eve"));                                               // 0
    EXPECT_EQ(ann->callLikeliness(tracker), 40000);
    EXPECT_EQ(eve->callLikeliness(tracker), 0);

    // Dan stands before cid in the input. A stable sort would keep that order on a plain tie, and
    // a case-sensitive one would put "D" before "c", so cid coming first shows that ties are
    // settled by name without regard to case.
    QList<std::shared_ptr<Contact>> ranked{eve, Dan, cid, ann, bob};
    std::stable_sort(ranked.begin(), ranked.end(),
                     [&](const auto& a, const auto& b) { return a->compareByCallLikeliness(*b, tracker) < 0; });
    QStringList names;
    for (const auto& c : ranked)
        names.append(*c->name());
    EXPECT_EQ(names, (QStringList{"Bob", "ann", "cid", "Dan", "eve"}));

    // The highest points win, and on a tie the lower index: 10, 30, 30 gives 1. No numbers or all
    // zeros give 0, and a negative value does not beat 7.
    const struct {
        std::vector<std::int64_t> points;
        std::int32_t index;
    } likeliest[] = {{{}, 0}, {{0, 0, 0}, 0}, {{0, 5, 0}, 1}, {{10, 30, 30}, 1}, {{7, -3, 2}, 0}};
    for (const auto& c : likeliest) {
        FakeCallTracker t;
        std::vector<Num> numbers;
        static const char* const digits[] = {"1", "2", "3"};
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            numbers.push_back({digits[i], kNumberTypeWork});
            t.points.insert(QString::fromUtf8(digits[i]), c.points[i]);
        }
        const auto contact = contactWith(numbers);
        EXPECT_EQ(contact->indexOfMostLikelyNumber(t), c.index);
        contact->selectMostLikelyNumber(t);
        EXPECT_EQ(contact->indexOfSelectedNumber(), static_cast<std::size_t>(c.index));
    }

    FakeCallTracker heavy;
    // The sum is 2^32, which would become 0 if cut to 32 bits.
    heavy.points = {{"1", std::int64_t(1) << 31}, {"2", std::int64_t(1) << 31}};
    EXPECT_EQ(contactWith({{"1", kNumberTypeWork}, {"2", kNumberTypeWork}})->callLikeliness(heavy), INT32_MAX)
        << "the sum stops at the largest 32-bit value instead of wrapping";
}
