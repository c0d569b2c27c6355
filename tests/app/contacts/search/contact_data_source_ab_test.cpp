// The desktop contacts source on real vCard folders: the fixture address book copied to a
// temporary folder, with cards the edge cases need added to it.

#include "contact_search_fixture.h"

#include "contacts/ContactDataSourceAB.h"

#include "system/vcard/vcard_person.h"
#include "system/vcard/vcard_store.h"

#include "QKTelephony/QKTelephonyConnection.h"

#include "foundation/QKLog.h"

#include "core/mutable_dictionary.h"
#include "core/notification_center.h"

#include "captured_stderr.h"
#include "example_dialling_plan.h"
#include "file_contents.h"
#include "log_messages.h"
#include "qt_printers.h"
#include "test_environment.h"
#include "trace_keys_on.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include <pwd.h>
#include <unistd.h>

using namespace velmor::settings;

namespace velmor::test {
namespace {

QByteArray card(const QByteArray& uid, const QByteArray& n, const QByteArray& extra)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nN:" + n + "\r\n" + extra + "END:VCARD\r\n";
}

QStringList namesOf(const QList<std::shared_ptr<Contact>>& contacts)
{
    QStringList names;
    for (const auto& contact : contacts)
        names.append(contact->name().value_or(QStringLiteral("<null>")));
    return names;
}

QStringList numbersOf(Contact& contact)
{
    QStringList numbers;
    for (std::size_t i = 0; i < contact.numbersCount(); ++i)
        numbers.append(*contact.numberAtIndex(i)->number() + QStringLiteral(" = ") + *contact.numberAtIndex(i)->numberType());
    return numbers;
}

class ContactDataSourceABTest : public ContactSearchFixture {
protected:
    ContactDataSourceABTest()
    {
        const QString fixture = sourceDir() + QStringLiteral("/tests/fixtures/vcards/addressbook/default");
        QDir().mkpath(folder());
        for (const QString& name : QDir(fixture).entryList(QDir::Files))
            QFile::copy(fixture + u'/' + name, folder() + u'/' + name);
        // Anne's organisation holds "smi"; a second group named like the first.
        writeFile(folder() + QStringLiteral("/zz-anne.vcf"),
                  card("anne-smiley", "Brown;Anne;;;", "ORG:Smiley Corp\r\nTEL;TYPE=work:+44 20 7946 0000\r\nCATEGORIES:Team Alpha\r\n"));
        writeFile(folder() + QStringLiteral("/zz-bob.vcf"),
                  card("bob", "Builder;Bob;;;", "TEL;TYPE=car:+1 555 0100 1234567\r\nEMAIL:bob@example.com\r\n"));
        useFolder(folder());
        m_source = std::make_shared<ContactDataSourceAB>();
        m_source->initWithUniqueName(QStringLiteral("macOS Contacts"), controllerPointer());
        m_source->setScheduler(m_clock);
    }
    ~ContactDataSourceABTest() override
    {
        EXPECT_TRUE(waitUntil([] { return ContactDataSource::waitForBackgroundSearches(0); }));
        ContactDataSourceAB::setAddressBookStore(nullptr);
    }

    QString folder() const { return m_dir.filePath(QStringLiteral("contacts")); }
    // The store of `path`, read once before the test goes on: the main thread does not
    // wait for a first reading.
    void useFolder(const QString& path)
    {
        m_store = std::make_shared<VCardStore>(QStringList{path});
        ContactDataSourceAB::setAddressBookStore(m_store);
        EXPECT_TRUE(waitUntil([&] { return m_store->generation() >= 1; }));
    }
    // Reads the folders again and waits for a snapshot of a reading that began after the
    // call. A reading under way at the call (the first one, or one the watcher started)
    // may have seen the folders half-way through the test's change: the first snapshot
    // published after the call can be that one, the next cannot.
    bool reload()
    {
        for (int round = 0; round < 2; ++round) {
            if (!waitUntil([&] { return m_store->generation() >= 1; }))
                return false;
            const std::uint64_t before = m_store->generation();
            m_store->reload();
            if (!waitUntil([&] { return m_store->generation() > before; }))
                return false;
        }
        return true;
    }
    QTemporaryDir m_dir;
    std::shared_ptr<VCardStore> m_store;
    std::shared_ptr<ContactDataSourceAB> m_source;
};

TEST_F(ContactDataSourceABTest, TheSharedSourceNeedsNoConnectionAndRanksFirst)
{
    const auto shared = ContactDataSourceAB::sharedInstance();
    EXPECT_EQ(shared, ContactDataSourceAB::sharedInstance());
    EXPECT_EQ(shared->uniqueName(), QStringLiteral("macOS Contacts"));
    EXPECT_FALSE(shared->dataSourceRequiresConnection());
    EXPECT_TRUE(shared->dataSourceConnected());
    EXPECT_EQ(shared->searchResultsPriority(), 1u);
    EXPECT_TRUE(shared->connectionParametersAreValid());
}

TEST_F(ContactDataSourceABTest, SubstringSearchFindsEveryStringInSomeField)
{
    struct Case {
        QStringList strings;
        QStringList names;
    };
    const Case cases[] = {
        {{"ann", ""}, {"Dr. Anna Maria Smith PhD", "Anne Brown"}}, // Anne Nonumber has no number
        {{"", ""}, {}},
        {{}, {}},
        {{"ann", "smi"}, {"Dr. Anna Maria Smith PhD", "Anne Brown"}},
        {{"ANNIE"}, {"Dr. Anna Maria Smith PhD"}},         // nickname
        {{"jones"}, {"Dr. Anna Maria Smith PhD"}},         // maiden name
        {{"home.example"}, {"Dr. Anna Maria Smith PhD"}},  // second e-mail address
        {{"wesson", "dr."}, {"Dr. Anna Maria Smith PhD"}}, // organisation and title
        {{"phd"}, {"Dr. Anna Maria Smith PhD"}},           // suffix
        {{"maria"}, {"Dr. Anna Maria Smith PhD"}},         // middle name
        {{QStringLiteral("MÜLLER")}, {QStringLiteral("Jürgen Müller")}},
        {{"1234567"}, {}}, // numbers are not searched
        {{"ann", "nobody"}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(namesOf(m_source->contactsForPersonsMatchingStrings(c.strings)), c.names) << c.strings.join(u'|').toStdString();

    // A typed search leaves the folded text of the snapshot behind, which later searches
    // of that snapshot use: they find the same persons. The store has settled first, so
    // that the search and those after it read one snapshot.
    ASSERT_TRUE(reload());
    controller().addContactDataSource(m_source);
    controller().searchForContactsWithUserInput(QStringLiteral("zzz"));
    ASSERT_TRUE(waitUntil([] { return ContactDataSource::waitForBackgroundSearches(0); }));
    for (const Case& c : cases)
        EXPECT_EQ(namesOf(m_source->contactsForPersonsMatchingStrings(c.strings)), c.names)
            << "with the folded text: " << c.strings.join(u'|').toStdString();
}

TEST_F(ContactDataSourceABTest, DroppedPersonsAreCountedButKeptElsewhere)
{
    turnTraceKeysOn({QStringLiteral("TraceSearchVerbose")});
    CapturedStderr log;
    EXPECT_EQ(namesOf(m_source->contactsForPersonsMatchingStrings({QStringLiteral("nonumber")})), QStringList());
    EXPECT_EQ(log.linesContaining(QStringLiteral("Found 1 contacts, discarded 1 of them because they do not have a phone number")).size(),
              1);
    EXPECT_TRUE(namesOf(m_source->allContacts()).contains(QStringLiteral("Anne Nonumber")));
    EXPECT_TRUE(namesOf(m_source->contactsFromGroupWithName(QStringLiteral("Team Alpha"))).contains(QStringLiteral("Anne Nonumber")));
}

TEST_F(ContactDataSourceABTest, APersonBecomesAContact)
{
    turnTraceKeysOn({QStringLiteral("TraceNonStandardNumberTypes")});
    CapturedStderr log;
    const auto all = m_source->allContacts();
    ASSERT_EQ(namesOf(all), (QStringList{"Anne Nonumber", "Dr. Jane Doe", "Dr. Anna Maria Smith PhD", QStringLiteral("Jürgen Müller"),
                                         "Anne Brown", "Bob Builder"}));
    Contact& anna = *all[2];
    EXPECT_EQ(anna.organisation(), QStringLiteral("Smith, Wesson & Partners"));
    EXPECT_EQ(anna.uid(), QStringLiteral("6F2C1A2E-0000-4000-8000-000000000001"));
    EXPECT_EQ(anna.sourceType(), ContactSourceAddressBook);
    EXPECT_EQ(anna.dataSource(), m_source);
    EXPECT_EQ(anna.nickname(), QStringLiteral("Annie"));
    EXPECT_EQ(anna.birthname(), QStringLiteral("Jones"));
    EXPECT_EQ(anna.emailAdresses(), (QStringList{"anna.smith@example.com", "anna@home.example.org"}));
    EXPECT_EQ(anna.photo().size(), QSize(4, 3));
    EXPECT_EQ(numbersOf(anna), (QStringList{
                                   "+49 30 1234567 = " + kNumberTypeWork,
                                   "+49 171 7654321 = " + kNumberTypeMobile,
                                   "+49 30 7654321 = " + kNumberTypeHomeFax,
                                   "+49 30 5555555 = " + kNumberTypeOtherFax,
                                   "+49 30 6666666 = Car",
                                   "+49 160 1111111 = " + kNumberTypeiPhone,
                                   "+49 30 9999999 = " + kNumberTypeMain,
                                   "+49 30 8888888 = " + kNumberTypePager,
                                   "+49 30 4444444 = " + kNumberTypeWork,
                               }));
    const QStringList nonStandard = logMessages(log.text()).filter(QStringLiteral("non standard phone number type"));
    ASSERT_EQ(nonStandard.size(), 1);
    EXPECT_TRUE(
        nonStandard[0].endsWith(QStringLiteral("non standard phone number type 'Car' (contact Anna Smith Smith, Wesson & Partners)")))
        << nonStandard[0].toStdString();

    Contact& jane = *all[1];
    EXPECT_EQ(jane.name(), QStringLiteral("Dr. Jane Doe")); // " Jane " trimmed, no middle name, empty suffix
    EXPECT_FALSE(jane.nickname().has_value());
    EXPECT_FALSE(jane.birthname().has_value());
    EXPECT_EQ(jane.photo().size(), QSize(4, 3));
    EXPECT_FALSE(all[0]->emailAdresses() == std::nullopt);
    EXPECT_EQ(numbersOf(*all[3]).value(0), "+49 89 123456 = " + kNumberTypeWork);
    EXPECT_EQ(numbersOf(*all[3]).value(5), "+49 89 111 = " + kNumberTypePhone);
    EXPECT_FALSE(all[4]->emailAdresses().has_value()); // no e-mail: not set at all
}

TEST_F(ContactDataSourceABTest, TheTraceNameLogsEveryNumberOfThatPerson)
{
    UserDefaults::standard().setObject(QStringLiteral("TraceNumberTypesForName"), Value("Doe"));
    CapturedStderr log;
    m_source->allContacts();
    const QStringList lines = logMessages(log.text()).filter(QStringLiteral("TraceNumberTypesForName: "));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("TraceNumberTypesForName: Contact Dr. Jane Doe , macOS contacts label '" + velmor::kABPhoneHomeLabel +
                                  "', phone number type '" + kNumberTypeHome + "'"))
        << lines[0].toStdString();
}

TEST_F(ContactDataSourceABTest, TheMatcherTestsTheComposedFields)
{
    auto anna = m_source->contactsForPersonsMatchingStrings({QStringLiteral("annie")}).value(0);
    ASSERT_TRUE(anna);
    auto bare = Contact::contactWithNameNumberUidSourceTypeDataSource(QStringLiteral("No Mail"), QStringLiteral("1"), QStringLiteral("x"),
                                                                      2, nullptr);
    struct Case {
        Contact* contact;
        QStringList strings;
        bool matches;
    };
    const Case cases[] = {
        {anna.get(), {}, false},
        {anna.get(), {"anna maria"}, true}, // the composed name, not its parts
        {anna.get(), {"annie", "JONES"}, true},
        {anna.get(), {"wesson"}, true},
        {anna.get(), {"home.example.org"}, true}, // only in the second address
        {anna.get(), {"anna", "zzz"}, false},
        {bare.get(), {"no mail"}, true},
        {bare.get(), {"elsewhere"}, false}, // no addresses after the fields fail
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_source->contactMatchesSearchStrings(*c.contact, c.strings), c.matches) << c.strings.join(u'|').toStdString();
    EXPECT_FALSE(m_source->contactMatchesSearchString(*anna, QString()));
    EXPECT_TRUE(m_source->contactMatchesSearchString(*anna, QStringLiteral("smith")));
}

TEST_F(ContactDataSourceABTest, NumbersAreFoundBySuffixAsAllContactsWouldFindThem)
{
    for (const QString suffix : {"1234567", "0101", "4567", "5550100", "999", "", "000000000000"}) {
        QStringList expected;
        for (const auto& contact : m_source->allContacts())
            if (const auto number = contact->findNumberWithSuffix(suffix))
                expected.append(*contact->name() + QStringLiteral(": ") + *number->number());
        QStringList found;
        for (const auto& contact : m_source->contactsWithNumberSuffix(suffix))
            found.append(*contact->name() + QStringLiteral(": ") + *contact->foundNumber()->number());
        EXPECT_EQ(found, expected) << suffix.toStdString();
    }
    EXPECT_EQ(namesOf(m_source->contactsWithNumberSuffix(QStringLiteral("1234567"))),
              (QStringList{"Dr. Anna Maria Smith PhD", "Bob Builder"}));
}

TEST_F(ContactDataSourceABTest, SearchesRunOnTheirThreadsAndAnswerTheController)
{
    controller().addContactDataSource(m_source);
    const auto connection = std::make_shared<QKTelephonyConnection>();
    connection->initWithConfiguration(MutableDictionary::create(examplePlan()), nullptr);
    // The connection's plan reduces the caller to "301234567", which only Anna's work
    // number ends with (Bob's ends in "1234567" too, but not in "30 1234567").
    controller().searchForContactsWithPhoneNumber(QStringLiteral("+49 30 1234567"), Value(7), connection);
    ASSERT_TRUE(waitUntil([&] { return m_recorder.named(kPhoneNumberSearchResultsAvailableNotification).size() == 2; }));
    const auto announced = m_recorder.named(kPhoneNumberSearchResultsAvailableNotification);
    EXPECT_TRUE(announced[0].foundNames.isEmpty()); // nothing cached yet
    EXPECT_EQ(announced[1].foundNames, QStringList{"Dr. Anna Maria Smith PhD"});
    EXPECT_EQ(announced[1].callID, QStringLiteral("7"));

    controller().searchForContactsWithUserInput(QStringLiteral("anne"));
    ASSERT_TRUE(waitUntil([&] { return !m_recorder.named(kUserInputSearchEndedNotification).empty(); }));
    ASSERT_TRUE(waitUntil([&] { return !m_source->activeSearchInProgress(); }));
    EXPECT_EQ(listedNames(), QStringList{"Anne Brown"});
}

// Many pictures in one answer: each contact shows its own.
TEST_F(ContactDataSourceABTest, EachContactGetsItsOwnPicture)
{
    for (int i = 0; i < 40; ++i) {
        QImage image(i + 1, 2, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "PNG"));
        const QByteArray number = QByteArray::number(i).rightJustified(2, '0');
        writeFile(folder() + "/pic-" + QString::fromLatin1(number) + ".vcf",
                  card("pic" + number, "Pic " + number + ";Painted;;;",
                       "TEL:+1 555 01" + number + "\r\nPHOTO;ENCODING=b;TYPE=PNG:" + png.toBase64() + "\r\n"));
    }
    ASSERT_TRUE(reload());
    const auto found = m_source->contactsForPersonsMatchingStrings({QStringLiteral("painted")});
    ASSERT_EQ(found.size(), 40);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(found[i]->name(), QStringLiteral("Painted Pic %1").arg(i, 2, 10, QLatin1Char('0')));
        EXPECT_EQ(found[i]->photo().width(), i + 1) << i;
    }
}

TEST_F(ContactDataSourceABTest, GroupsByCardAndByCategory)
{
    // Cards without a name and with an empty one.
    writeFile(folder() + QStringLiteral("/zz-group-nameless.vcf"), "BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:group\r\nEND:VCARD\r\n");
    writeFile(folder() + QStringLiteral("/zz-group-empty.vcf"), "BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:group\r\nFN:\r\nEND:VCARD\r\n");
    ASSERT_TRUE(reload());
    turnTraceKeysOn({QStringLiteral("TraceSearchVerbose")});
    CapturedStderr log;
    EXPECT_EQ(ContactDataSourceAB::addressBookGroupNames(),
              (QStringList{"", "Favourites", "Research", "Suppliers", "Team", "Team Alpha", "Team Alpha"}));
    EXPECT_EQ(log.linesContaining(QStringLiteral("Ignoring group with empty name (")).size(), 1);
    EXPECT_EQ(log.linesContaining(QStringLiteral(" contain 8 groups")).size(), 1);

    // The first "Team Alpha" is the group card; its members come sorted by name.
    EXPECT_EQ(namesOf(m_source->contactsFromGroupWithName(QStringLiteral("Team Alpha"))), (QStringList{"Anne Nonumber", "Dr. Jane Doe"}));
    EXPECT_EQ(namesOf(m_source->contactsFromGroupWithName(QStringLiteral("Suppliers"))), QStringList{QStringLiteral("Jürgen Müller")});
    EXPECT_EQ(namesOf(m_source->contactsFromGroupWithName(QStringLiteral("Research"))), QStringList{"Dr. Anna Maria Smith PhD"});
    EXPECT_TRUE(m_source->contactsFromGroupWithName(QStringLiteral("team alpha")).isEmpty());
    EXPECT_TRUE(m_source->contactsFromGroupWithName(QStringLiteral("Nobody's")).isEmpty());
    EXPECT_TRUE(m_source->contactsFromGroupWithName(std::nullopt).isEmpty());
}

TEST_F(ContactDataSourceABTest, TheOwnCardBySettingOrImprovised)
{
    UserDefaults::standard().setObject(AddressBookMyCardUID, Value("urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1"));
    const auto me = m_source->myContact();
    EXPECT_EQ(me->name(), QStringLiteral("Dr. Jane Doe"));
    EXPECT_EQ(me->dataSource(), m_source);

    passwd* entry = ::getpwuid(::geteuid());
    ASSERT_NE(entry, nullptr);
    const QString gecos = QString::fromLocal8Bit(entry->pw_gecos).section(u',', 0, 0).trimmed();
    const QString expected = gecos.isEmpty() ? QString::fromLocal8Bit(entry->pw_name) : gecos;
    for (const char* uid : {"no-such-card", ""}) {
        UserDefaults::standard().setObject(AddressBookMyCardUID, Value(uid));
        const auto improvised = m_source->myContact();
        EXPECT_EQ(improvised->name(), expected);
        EXPECT_EQ(improvised->uid(), QStringLiteral("improvised me"));
        EXPECT_EQ(improvised->sourceType(), ContactSourceAddressBook);
        EXPECT_EQ(improvised->dataSource(), nullptr);
        EXPECT_EQ(improvised->numbersCount(), 0u);
        EXPECT_FALSE(improvised->organisation().has_value());
    }
}

TEST_F(ContactDataSourceABTest, CardsChangedWhileRunningAreSeenByTheNextSearch)
{
    const QString zed = folder() + QStringLiteral("/zed.vcf");
    auto search = [&] { return namesOf(m_source->contactsForPersonsMatchingStrings({QStringLiteral("zed")})); };
    EXPECT_EQ(search(), QStringList());
    auto changeAndWait = [&](const std::function<void()>& change, const QStringList& expected) {
        change();
        EXPECT_TRUE(waitUntil([&] { return search() == expected; })) << search().join(u',').toStdString();
    };
    changeAndWait([&] { writeFile(zed, card("zed", "Zed;Alpha;;;", "TEL:+1 555 0199\r\n")); }, {"Alpha Zed"});
    changeAndWait([&] { writeFile(zed, card("zed", "Zed;Omega;;;", "TEL:+1 555 0199\r\n")); }, {"Omega Zed"});
    changeAndWait([&] { QFile::remove(zed); }, {});
}

TEST_F(ContactDataSourceABTest, AnUnreadableStoreIsLoggedOncePerStreak)
{
    const QString missing = m_dir.filePath(QStringLiteral("not-yet"));
    useFolder(missing);
    const QString error = QStringLiteral("ERROR: The macOS contacts database can’t be initialized (did the user deny access?)");
    CapturedStderr log;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(m_source->contactsForPersonsMatchingStrings({QStringLiteral("ann")}).isEmpty());
    EXPECT_TRUE(m_source->allContacts().isEmpty());
    EXPECT_TRUE(ContactDataSourceAB::addressBookGroupNames().isEmpty());
    EXPECT_EQ(m_source->myContact()->uid(), QStringLiteral("improvised me"));
    EXPECT_EQ(log.linesContaining(error).size(), 1);

    writeFile(missing + QStringLiteral("/ann.vcf"), card("ann", "Ann;Lee;;;", "TEL:+1 555 0111\r\n"));
    ASSERT_TRUE(waitUntil([&] { return !m_source->contactsForPersonsMatchingStrings({QStringLiteral("ann")}).isEmpty(); }));
    ASSERT_TRUE(QDir(missing).removeRecursively());
    ASSERT_TRUE(reload());
    ASSERT_FALSE(m_store->snapshot()->opened());
    EXPECT_TRUE(m_source->contactsForPersonsMatchingStrings({QStringLiteral("ann")}).isEmpty());
    EXPECT_TRUE(m_source->contactsForPersonsMatchingStrings({QStringLiteral("ann")}).isEmpty());
    EXPECT_EQ(log.linesContaining(error).size(), 2);
}

// The own card, the groups and the tray's favourites are asked for on the main thread:
// before the store's first reading ends they get what an empty store gives, at once and
// without an error line, and the notification tells when to ask again.
TEST_F(ContactDataSourceABTest, TheMainThreadNeverWaitsForTheFirstReading)
{
    UserDefaults::standard().setObject(AddressBookMyCardUID, Value("urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1"));
    m_store = std::make_shared<VCardStore>(QStringList{folder()}, VCardLimits{}, VCardStore::FirstReading::AtFirstReload);
    ContactDataSourceAB::setAddressBookStore(m_store);
    int announced = 0;
    const ObserverToken observer = NotificationCenter::defaultCenter().addObserver(kAddressBookStoreDidChangeNotification, nullptr,
                                                                                   [&](const Notification&) { ++announced; });
    CapturedStderr log;
    EXPECT_EQ(m_source->myContact()->uid(), QStringLiteral("improvised me"));
    EXPECT_TRUE(ContactDataSourceAB::addressBookGroupNames().isEmpty());
    EXPECT_TRUE(m_source->contactsFromGroupWithName(QStringLiteral("Team Alpha")).isEmpty());
    EXPECT_TRUE(log.linesContaining(QStringLiteral("ERROR")).isEmpty());
    EXPECT_EQ(announced, 0);

    m_store->reload();
    ASSERT_TRUE(waitUntil([&] { return announced == 1; }));
    EXPECT_EQ(m_source->myContact()->name(), QStringLiteral("Dr. Jane Doe"));
    EXPECT_TRUE(ContactDataSourceAB::addressBookGroupNames().contains(QStringLiteral("Team Alpha")));
}

// A card added while the program runs is found by the next search, typed or for a caller,
// although the earlier answers are still fresh in the result cache.
TEST_F(ContactDataSourceABTest, TheNextSearchSeesACardAddedSinceTheLastOne)
{
    controller().addContactDataSource(m_source);
    const auto connection = std::make_shared<QKTelephonyConnection>();
    connection->initWithConfiguration(MutableDictionary::create(examplePlan()), nullptr);
    auto typed = [&](const QString& text) {
        m_recorder.clear();
        controller().searchForContactsWithUserInput(text);
        EXPECT_TRUE(waitUntil([&] { return !m_source->activeSearchInProgress() && m_source->searchQueue().isEmpty(); }));
        return listedNames();
    };
    // Every contact announced for the call, from the cache or from a search.
    auto caller = [&](const QString& number) {
        m_recorder.clear();
        controller().searchForContactsWithPhoneNumber(number, Value(1), connection);
        EXPECT_TRUE(waitUntil([&] { return !m_source->activeSearchInProgress() && m_source->searchQueue().isEmpty(); }));
        QStringList found;
        for (const SeenNotification& announced : m_recorder.named(kPhoneNumberSearchResultsAvailableNotification))
            found += announced.foundNames;
        return found;
    };
    EXPECT_EQ(typed(QStringLiteral("zed")), QStringList());
    EXPECT_EQ(caller(QStringLiteral("+49 30 2223333")), QStringList());

    const std::uint64_t before = m_store->generation();
    writeFile(folder() + QStringLiteral("/zed.vcf"), card("zed", "Zed;Alpha;;;", "TEL:+49 30 2223333\r\n"));
    ASSERT_TRUE(waitUntil([&] { return m_store->generation() > before && m_store->snapshot()->personWithUid("zed"); }));
    ASSERT_TRUE(waitUntil([&] { return typed(QStringLiteral("zed")) == QStringList{"Alpha Zed"}; }));
    EXPECT_EQ(caller(QStringLiteral("+49 30 2223333")), QStringList{"Alpha Zed"});
}

// Taken on by the controller, the source makes the contacts of the store's reading on a
// thread of its own, and the controller holds them: the first letters typed find them
// made, also after the cache and the list let go of an answer, until the controller lets
// go of the source.
TEST_F(ContactDataSourceABTest, TypedSearchesFindTheContactsPreparedForTheReading)
{
    // Cards written this second make the store read its folder twice; dated back, once.
    const auto anHourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& entry : std::filesystem::directory_iterator(folder().toStdString()))
        std::filesystem::last_write_time(entry.path(), anHourAgo);
    std::filesystem::last_write_time(folder().toStdString(), anHourAgo);
    useFolder(folder());
    controller().addContactDataSource(m_source);
    ASSERT_TRUE(waitUntil([] { return ContactDataSource::waitForBackgroundSearches(0); }));
    auto typed = [&](const QString& text) {
        controller().searchForContactsWithUserInput(text);
        EXPECT_TRUE(waitUntil([&] { return !m_source->activeSearchInProgress() && m_source->searchQueue().isEmpty(); }));
        return controller().contactTableViewContactForRow(1);
    };
    auto forgetAnswers = [&] {
        controller().contactCache().removeEntriesOfDataSource(m_source.get());
        controller().searchForContactsWithUserInput(QString());
    };
    const std::weak_ptr<Contact> anne = typed(QStringLiteral("anne"));
    ASSERT_FALSE(anne.expired());
    EXPECT_EQ(anne.lock()->name(), QStringLiteral("Anne Brown"));
    forgetAnswers();
    ASSERT_FALSE(anne.expired());
    EXPECT_EQ(typed(QStringLiteral("anne")), anne.lock());

    forgetAnswers();
    controller().removeContactDataSource(m_source);
    // Also when the preparation is handed over only now.
    EXPECT_TRUE(waitUntil([&] { return anne.expired(); }, 5.0));
}

// One changed card costs one conversion: after a reading, the contact of a person whose
// card did not change is the one made before; the changed card gets a new one.
TEST_F(ContactDataSourceABTest, AReadingKeepsTheContactsOfTheCardsThatDidNotChange)
{
    // Dated back, the cards are read once; and taken over at the next reading although
    // they were written a moment before the first.
    const auto anHourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& entry : std::filesystem::directory_iterator(folder().toStdString()))
        std::filesystem::last_write_time(entry.path(), anHourAgo);
    std::filesystem::last_write_time(folder().toStdString(), anHourAgo);
    VCardLimits limits;
    limits.recentChangeNs = 0;
    m_store = std::make_shared<VCardStore>(QStringList{folder()}, limits);
    ContactDataSourceAB::setAddressBookStore(m_store);
    ASSERT_TRUE(waitUntil([&] { return m_store->generation() >= 1; }));
    controller().addContactDataSource(m_source);
    auto typed = [&](const QString& text) {
        controller().searchForContactsWithUserInput(text);
        EXPECT_TRUE(waitUntil([&] { return !m_source->activeSearchInProgress() && m_source->searchQueue().isEmpty(); }));
        return controller().contactTableViewContactForRow(1);
    };
    const std::shared_ptr<Contact> anne = typed(QStringLiteral("anne"));
    const std::shared_ptr<Contact> bob = typed(QStringLiteral("bob"));
    ASSERT_TRUE(anne && bob);
    ASSERT_EQ(bob->name(), QStringLiteral("Bob Builder"));

    const std::uint64_t before = m_store->generation();
    writeFile(folder() + QStringLiteral("/zz-bob.vcf"), card("bob", "Builder;Robert;;;", "TEL;TYPE=car:+1 555 0100 1234567\r\n"));
    ASSERT_TRUE(waitUntil([&] { return m_store->generation() > before; }));
    ASSERT_EQ(m_store->snapshot()->personWithUid(QStringLiteral("bob"))->firstName, QStringLiteral("Robert"));
    EXPECT_EQ(m_store->snapshot()->counts().filesRead, 1);
    EXPECT_EQ(typed(QStringLiteral("anne")), anne);
    const std::shared_ptr<Contact> robert = typed(QStringLiteral("robert"));
    ASSERT_TRUE(robert);
    EXPECT_NE(robert, bob);
    EXPECT_EQ(robert->name(), QStringLiteral("Robert Builder"));
}

// A search that read the store before a card was added answers after the new reading
// emptied the cache: its answer is shown, but the cache must not keep it, or the card
// would stay unfound for the cache's lifetime.
TEST_F(ContactDataSourceABTest, AnAnswerFromTheSnapshotBeforeTheLastReadingIsNotCached)
{
    controller().addContactDataSource(m_source);
    int readings = 0;
    const ObserverToken observer = NotificationCenter::defaultCenter().addObserver(kAddressBookStoreDidChangeNotification, nullptr,
                                                                                   [&](const Notification&) { ++readings; });
    // The search holds its answer back for a second once it has searched.
    UserDefaults::standard().setObject(QStringLiteral("DelayABResults"), Value(1));
    CapturedStderr log;
    controller().searchForContactsWithUserInput(QStringLiteral("zed"));
    ASSERT_TRUE(waitUntil([&] { return !log.linesContaining(QStringLiteral("delaying AB search results")).isEmpty(); }));

    writeFile(folder() + QStringLiteral("/zed.vcf"), card("zed", "Zed;Alpha;;;", "TEL:+49 30 2223333\r\n"));
    ASSERT_TRUE(reload());
    ASSERT_TRUE(waitUntil([&] { return readings > 0; }));
    ASSERT_TRUE(waitUntil([&] { return !m_source->activeSearchInProgress() && m_source->searchQueue().isEmpty(); }));
    EXPECT_EQ(listedNames(), QStringList());
    UserDefaults::standard().removeObject(QStringLiteral("DelayABResults"));

    controller().searchForContactsWithUserInput(QStringLiteral("zed"));
    ASSERT_TRUE(waitUntil([&] { return !m_source->activeSearchInProgress() && m_source->searchQueue().isEmpty(); }));
    EXPECT_EQ(listedNames(), QStringList{"Alpha Zed"});
}

// A card's numbers merge as Contact::addNumber() merges them: one line per number and type.
TEST_F(ContactDataSourceABTest, RepeatedNumbersMergeAsTheContactMergesThem)
{
    velmor::VCardPerson person;
    person.uid = QStringLiteral("repeated");
    person.lastName = QStringLiteral("Repeated");
    const QStringList numbers{"+1 1", "+1 1", "+1 1", "+1 2", "+1 2", "+1 3"};
    const QStringList labels{velmor::kABPhoneWorkLabel,
                             velmor::kABPhoneWorkLabel,
                             velmor::kABPhoneHomeLabel,
                             velmor::kABPhoneMobileLabel,
                             QStringLiteral("Number type unknown"),
                             velmor::kABPhoneMobileLabel};
    QList<std::shared_ptr<PhoneNumber>> added;
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        person.phones.append(velmor::VCardPhone{numbers[i], labels[i], numbers[i]});
        const QString type = labels[i] == velmor::kABPhoneWorkLabel     ? kNumberTypeWork
                             : labels[i] == velmor::kABPhoneHomeLabel   ? kNumberTypeHome
                             : labels[i] == velmor::kABPhoneMobileLabel ? kNumberTypeMobile
                                                                        : labels[i];
        added.append(PhoneNumber::phoneNumberWithNumber(numbers[i], type));
    }
    const auto expected = Contact::contactWithNameOrganisationNumbersUserInputUidSourceTypeDataSource(
        QStringLiteral("x"), std::nullopt, added, std::nullopt, QStringLiteral("x"), ContactSourceAddressBook, nullptr);
    const auto contact = m_source->contactFromAddressBookEntry(person);
    EXPECT_EQ(numbersOf(*contact), numbersOf(*expected));
    EXPECT_EQ(numbersOf(*contact).size(), 4);
}

// RFC 6350's own example: the caller is recognised by the number part of a tel: URI, and
// that is the number dialled.
TEST_F(ContactDataSourceABTest, ATelUriIsDialledAndFoundByItsNumber)
{
    writeFile(folder() + QStringLiteral("/zz-ext.vcf"),
              card("ext", "Extension;Erin;;;", "TEL;VALUE=uri;TYPE=work:tel:+1-555-555-0142;ext=42\r\n"));
    ASSERT_TRUE(reload());
    const auto found = m_source->contactsWithNumberSuffix(QStringLiteral("5555550142"));
    ASSERT_EQ(namesOf(found), QStringList{"Erin Extension"});
    EXPECT_EQ(found[0]->foundNumber()->number(), QStringLiteral("+1-555-555-0142"));
}

// A camera photograph on a card: the caller's contact comes from the search with the
// picture in the size the card shows it.
TEST_F(ContactDataSourceABTest, ACallersPhotographComesInTheCardsSize)
{
    QImage photograph(4000, 3000, QImage::Format_RGB32);
    photograph.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(photograph.save(&buffer, "JPEG"));
    writeFile(folder() + QStringLiteral("/zz-camera.vcf"),
              card("camera", "Camera;Cam;;;", "TEL:+49 30 3334444\r\nPHOTO;ENCODING=b;TYPE=JPEG:" + jpeg.toBase64() + "\r\n"));
    ASSERT_TRUE(reload());
    controller().addContactDataSource(m_source);
    const auto connection = std::make_shared<QKTelephonyConnection>();
    connection->initWithConfiguration(MutableDictionary::create(examplePlan()), nullptr);
    std::shared_ptr<Contact> caller;
    const ObserverToken observer = NotificationCenter::defaultCenter().addObserver(
        QString(kPhoneNumberSearchResultsAvailableNotification), nullptr, [&](const Notification& n) {
            if (const auto* results = dynamic_cast<const PhoneNumberSearchResults*>(n.object); results && !results->foundContacts.isEmpty())
                caller = results->foundContacts.first();
        });
    controller().searchForContactsWithPhoneNumber(QStringLiteral("+49 30 3334444"), Value(3), connection);
    ASSERT_TRUE(waitUntil([&] { return caller != nullptr; }));
    EXPECT_EQ(caller->name(), QStringLiteral("Cam Camera"));
    EXPECT_EQ(caller->photo().size(), QSize(256, 192));
    EXPECT_EQ(QImage::fromData(caller->photoPNGData(), "PNG").size(), QSize(256, 192));
}

} // namespace
} // namespace velmor::test
