#include "connections/PreferencesManager.h"

#include "contacts/contact_history_archive.h"

#include "core/shared_instance.h"

#include "crafted_history.h"
#include "in_memory_secret_store.h"

#include "settings_fixture.h"
#include "wait_until.h"

#include <QRegularExpression>

namespace velmor::test {
namespace {

const QString kDescriptions = QStringLiteral("ConnectionDescription");
const QRegularExpression kUuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));

Value description(const char* plugin, Dictionary configuration)
{
    return Value(Dictionary{{"pluginIdentifier", plugin}, {"configuration", configuration}});
}

QString idOf(const Value& description)
{
    return description.value("configuration").value("connectionID").string();
}

class Store : public SettingsFixture {
protected:
    // A new run of the program with the secrets kept in `secrets`.
    std::unique_ptr<PreferencesManager> start()
    {
        UserDefaults::resetStandardForTesting(kBundleIdentifier);
        auto store = std::make_unique<PreferencesManager>();
        store->setSecretStore(secrets);
        EXPECT_TRUE(store->init());
        settle(*store);
        return store;
    }
    // The secret store's answers have all run.
    static void settle(PreferencesManager& store)
    {
        EXPECT_TRUE(waitUntil([&store] { return store.pendingSecretRequests() == 0; }));
    }
    Array storedDescriptions() const { return storedSettings().value(kDescriptions).array(); }

    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
};

TEST_F(Store, DescriptionsWithoutOrWithARepeatedIdentifierAreRepaired)
{
    const Array stored{
        description("org.example.pbx", {{"name", "A"}, {"connectionID", "ID-A"}}),
        description("org.example.pbx", {{"name", "B"}}),
        description("org.example.sip", {{"name", "C"}, {"connectionID", "ID-A"}}), // copied from A
        description("org.example.sip", {{"name", "D"}, {"connectionID", 42}}),
    };
    defaults().setObject(kDescriptions, Value(stored));

    CapturedStderr log;
    auto store = start();
    const Array& loaded = store->connectionDescriptions();
    ASSERT_EQ(loaded.size(), 4);
    // The copy is said, the missing identifiers are not news.
    const QStringList said = log.lines().filter(QStringLiteral("has the connectionID ID-A of an earlier connection"));
    ASSERT_EQ(said.size(), 1) << log.text().toStdString();
    EXPECT_TRUE(said.first().contains(QStringLiteral("Connection C"))) << said.first().toStdString();
    EXPECT_TRUE(said.first().contains(idOf(loaded.at(2)))) << said.first().toStdString();
    EXPECT_EQ(loaded.at(0), stored.at(0)); // a sound one is left as it is
    QSet<QString> ids;
    for (const Value& entry : loaded) {
        ids.insert(idOf(entry));
        EXPECT_EQ(entry.value("configuration").value("name"), stored.at(ids.size() - 1).value("configuration").value("name"));
    }
    EXPECT_EQ(ids.size(), 4);
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(kUuid.match(idOf(loaded.at(i))).hasMatch()) << idOf(loaded.at(i)).toStdString();

    // Stored with the next write of the array, not before.
    EXPECT_EQ(Value(storedDescriptions()), Value(stored));
    store->setConnectionConfigurations({});
    EXPECT_EQ(Value(storedDescriptions()), Value(loaded));

    // The next run reads the same identifiers.
    EXPECT_EQ(Value(start()->connectionDescriptions()), Value(loaded));
}

TEST_F(Store, ChangingDescriptions)
{
    defaults().setObject(kDescriptions, Value(Array{
                                            description("org.example.pbx", {{"name", "A"}, {"connectionID", "ID-A"}, {"port", 1}}),
                                            description("org.example.sip", {{"name", "B"}, {"connectionID", "ID-B"}}),
                                        }));
    auto store = start();

    // A given configuration replaces the stored one whole; the plug-in stays; unknown ones are ignored.
    store->setConnectionConfigurations(Array{
        Dictionary{{"name", "B2"}, {"connectionID", "ID-B"}},
        Dictionary{{"name", "X"}, {"connectionID", "ID-X"}},
    });
    EXPECT_EQ(Value(storedDescriptions()), Value(Array{
                                               description("org.example.pbx", {{"name", "A"}, {"connectionID", "ID-A"}, {"port", 1}}),
                                               description("org.example.sip", {{"name", "B2"}, {"connectionID", "ID-B"}}),
                                           }));

    // Entries replace keys of the same name; others stay.
    store->updateDescriptionOfConnectionWithID("ID-A", Dictionary{{"port", 2}, {"server", "pbx.example"}});
    EXPECT_EQ(storedDescriptions().at(0),
              description("org.example.pbx", {{"name", "A"}, {"connectionID", "ID-A"}, {"port", 2}, {"server", "pbx.example"}}));
    {
        CapturedStderr log;
        store->updateDescriptionOfConnectionWithID("ID-none", Dictionary{{"port", 3}});
        EXPECT_TRUE(log.text().contains(QStringLiteral("Did not find connection with ID ID-none")));
    }

    store->addConnectionDescription(description("org.example.sip", {{"name", "C"}, {"connectionID", "ID-C"}}));
    store->removeConnectionDescriptionWithID("ID-A");
    store->removeConnectionDescriptionWithID("ID-none");
    const Array remaining = storedDescriptions();
    ASSERT_EQ(remaining.size(), 2);
    EXPECT_EQ(idOf(remaining.at(0)), QStringLiteral("ID-B"));
    EXPECT_EQ(idOf(remaining.at(1)), QStringLiteral("ID-C"));
    EXPECT_EQ(Value(store->connectionDescriptions()), Value(remaining));
}

TEST_F(Store, StoredConnectionsThatAreNoArrayAreNotWrittenOver)
{
    const Value unreadable(Dictionary{{"pluginIdentifier", "org.example.pbx"}, {"configuration", Dictionary{{"name", "A"}}}});
    defaults().setObject(kDescriptions, unreadable);
    std::unique_ptr<PreferencesManager> store;
    {
        CapturedStderr log;
        store = start();
        EXPECT_TRUE(log.text().contains(QStringLiteral("is not an array"))) << log.text().toStdString();
    }
    EXPECT_TRUE(store->connectionDescriptions().isEmpty());

    // The write after building the (no) connections at launch keeps it.
    store->setConnectionConfigurations({});
    EXPECT_EQ(storedSettings().value(kDescriptions), unreadable);

    // A connection the user adds takes its place.
    store->addConnectionDescription(description("org.example.sip", {{"name", "B"}, {"connectionID", "ID-B"}}));
    EXPECT_EQ(Value(storedDescriptions()), Value(Array{description("org.example.sip", {{"name", "B"}, {"connectionID", "ID-B"}})}));
}

TEST_F(Store, ConnectionPasswordsLiveInTheSecretStore)
{
    auto store = start();
    store->addConnectionDescription(description("org.example.pbx", {{"name", "A"}, {"connectionID", "ID-A"}, {"password", "hunter2"}}));
    settle(*store);

    EXPECT_FALSE(readFile(defaults().persistentDomainPath()).contains("hunter2"));
    EXPECT_FALSE(storedDescriptions().at(0).value("configuration").contains("password"));
    EXPECT_EQ(secrets->lookup({{"kind", "connection"}, {"connectionID", "ID-A"}}), QStringLiteral("hunter2"));
    // The configuration in memory keeps it for the plug-in.
    EXPECT_EQ(store->connectionDescriptions().at(0).value("configuration").value("password"), Value("hunter2"));

    // The next run has it back in memory, and a changed password replaces the stored one.
    store = start();
    EXPECT_EQ(store->connectionDescriptions().at(0).value("configuration").value("password"), Value("hunter2"));
    store->updateDescriptionOfConnectionWithID("ID-A", Dictionary{{"password", "correct horse"}});
    settle(*store);
    EXPECT_EQ(secrets->lookup({{"kind", "connection"}, {"connectionID", "ID-A"}}), QStringLiteral("correct horse"));
    EXPECT_EQ(secrets->items().size(), 1);

    // Clearing it, or removing the connection, removes the secret.
    Dictionary cleared = store->connectionDescriptions().at(0).value("configuration").dictionary();
    cleared.remove("password");
    store->setConnectionConfigurations(Array{cleared});
    settle(*store);
    EXPECT_TRUE(secrets->items().isEmpty());
    store->updateDescriptionOfConnectionWithID("ID-A", Dictionary{{"password", "again"}});
    store->removeConnectionDescriptionWithID("ID-A");
    settle(*store);
    EXPECT_TRUE(secrets->items().isEmpty());
}

TEST_F(Store, CentralConfigurationPasswordsAreLayeredButNotStoredInClear)
{
    defaults().setObject(kDescriptions, Value(Array{description("org.example.pbx", {{"name", "A"}, {"connectionID", "ID-A"}})}));
    secrets->store({{"kind", "connection"}, {"connectionID", "ID-A"}}, QStringLiteral("users own"));
    writePlist(modifiableFileIn(localPreferences()),
               Dictionary{{"ConnectionDescription", Array{description("org.example.pbx", {{"name", "A"}, {"password", "default"}})}}});

    // The modifiable file only fills a password the user has not got.
    auto store = start();
    EXPECT_EQ(store->connectionDescriptions().at(0).value("configuration").value("password"), Value("users own"));

    // The fixed file imposes one; it goes to the secret store, never into the settings file.
    writePlist(fixedFileIn(userPreferences()),
               Dictionary{{"ConnectionDescription", Array{description("org.example.pbx", {{"name", "A"}, {"password", "imposed"}})}}});
    store = start();
    EXPECT_EQ(store->connectionDescriptions().at(0).value("configuration").value("password"), Value("imposed"));
    EXPECT_EQ(secrets->lookup({{"kind", "connection"}, {"connectionID", "ID-A"}}), QStringLiteral("imposed"));
    EXPECT_FALSE(readFile(defaults().persistentDomainPath()).contains("imposed"));
}

TEST_F(Store, WithoutASecretServiceTheSettingsFileKeepsPasswordsAndSaysSoOnce)
{
    secrets->setBehaviour(InMemorySecretStore::Behaviour::Unavailable);
    auto store = start();
    CapturedStderr log;
    store->addConnectionDescription(description("org.example.pbx", {{"name", "A"}, {"connectionID", "ID-A"}, {"password", "p1"}}));
    store->addConnectionDescription(description("org.example.pbx", {{"name", "B"}, {"connectionID", "ID-B"}, {"password", "p2"}}));
    settle(*store);
    EXPECT_TRUE(store->setLDAPPassword("ldap secret", "ldap.example", "cn=me"));
    EXPECT_EQ(log.text().count(QStringLiteral("No secret service keeps passwords")), 1) << log.text().toStdString();
    EXPECT_EQ(modeOf(defaults().persistentDomainPath()), 0600u);
    EXPECT_FALSE(storedDescriptions().at(0).value("configuration").contains("password"));

    // They come back, from the settings file.
    store = start();
    EXPECT_EQ(store->connectionDescriptions().at(1).value("configuration").value("password"), Value("p2"));
    EXPECT_EQ(store->ldapPasswordForServer("ldap.example", "cn=me"), QStringLiteral("ldap secret"));

    // Once the service answers again, a stored password leaves the settings file.
    secrets->setBehaviour(InMemorySecretStore::Behaviour::Working);
    EXPECT_TRUE(store->setLDAPPassword("ldap secret 2", "ldap.example", "cn=me"));
    EXPECT_FALSE(readFile(defaults().persistentDomainPath()).contains("ldap secret"));
    EXPECT_TRUE(readFile(defaults().persistentDomainPath()).contains("FallbackSecrets")); // the two line passwords stay
}

TEST_F(Store, LoggedConfigurationsShowNoPasswords)
{
    defaults().setObject(kDescriptions,
                         Value(Array{description("org.example.pbx", {{"name", "A"}, {"connectionID", "ID-A"}, {"password", "hunter2"}})}));
    writePlist(fixedFileIn(userPreferences()), Dictionary{{"LDAPPassword", "ldap-hunter2"}, {"apiToken", "token-hunter2"}});
    enableTraceKeys({"TraceConfiguration", "TraceCentralConfiguration", "TraceTelephonyConnections"});
    CapturedStderr log;
    start();
    const QString text = log.text();
    EXPECT_TRUE(text.contains(QStringLiteral("combinedUserPreferencesData"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("********")));
    EXPECT_FALSE(text.contains(QStringLiteral("hunter2"))) << text.toStdString();
}

TEST_F(Store, LdapPassword)
{
    auto store = start();
    EXPECT_EQ(store->defaultLDAPPassword(), QStringLiteral("")); // no server or DN set: the store is not asked
    EXPECT_EQ(secrets->callCount(), 0);

    EXPECT_TRUE(store->setLDAPPassword("s3cret", "ldap.bücher.example", "cn=Jürgen,dc=example"));
    EXPECT_EQ(secrets->items().value(0).first,
              (SecretAttributes{{"kind", "ldap"}, {"server", "ldap.bücher.example"}, {"user", "cn=Jürgen,dc=example"}}));
    EXPECT_TRUE(store->setLDAPPassword("n3w", "ldap.bücher.example", "cn=Jürgen,dc=example"));
    EXPECT_EQ(secrets->items().size(), 1);

    defaults().setObject("LDAPServer", Value("ldap.bücher.example"));
    defaults().setObject("LDAPUserDN", Value("cn=Jürgen,dc=example"));
    EXPECT_EQ(store->defaultLDAPPassword(), QStringLiteral("n3w"));

    CapturedStderr log;
    EXPECT_EQ(store->ldapPasswordForServer("ldap.example", "cn=other"), QStringLiteral(""));
    EXPECT_TRUE(log.text().contains(
        QStringLiteral("Could not retrieve LDAP password from keychain (server=ldap.example, userDN=cn=other, error 1 [")))
        << log.text().toStdString();

    // Administered elsewhere: nothing is written.
    defaults().setObject("LDAPPasswordUseSystemKeychain", Value("YES"));
    const int calls = secrets->callCount();
    EXPECT_FALSE(store->setLDAPPassword("ignored", "ldap.bücher.example", "cn=Jürgen,dc=example"));
    EXPECT_EQ(secrets->callCount(), calls);
    EXPECT_EQ(store->defaultLDAPPassword(), QStringLiteral("n3w"));
}

TEST_F(Store, CallTrackerPoints)
{
    auto store = start();
    EXPECT_EQ(store->callTrackerPointsArchivePath(), userApplicationSupport() + QStringLiteral("/CallTrackerPoints.plist"));
    EXPECT_TRUE(store->loadCallTrackerPoints().isEmpty());

    // Integer points after a call, real ones after a decay: both come back as they were.
    const Dictionary points{{"+4930123456", 3}, {"+4989765", 1.75}};
    store->saveCallTrackerPoints(points);
    const QByteArray file = readFile(store->callTrackerPointsArchivePath());
    EXPECT_TRUE(file.startsWith("<?xml")) << file.constData();
    EXPECT_EQ(modeOf(store->callTrackerPointsArchivePath()), 0600u);
    EXPECT_EQ(modeOf(userApplicationSupport()), 0700u); // made for the file, private
    EXPECT_EQ(Value(start()->loadCallTrackerPoints()), Value(points));
}

// A points file with a value no property list can carry (here a date of 1e300 s, as in the
// settings fixture) loses that value alone; the file is kept aside before the next save.
TEST_F(Store, APointsFileLosesOnlyWhatNoPropertyListCanHold)
{
    const QByteArray original = readFile(sourceDir() + QStringLiteral("/tests/fixtures/settings/last_run_1e300.plist"));
    ASSERT_FALSE(original.isEmpty());
    writeFile(userApplicationSupport() + QStringLiteral("/CallTrackerPoints.plist"), original);
    auto store = start();
    CapturedStderr log;
    EXPECT_EQ(Value(store->loadCallTrackerPoints()), Value(Dictionary{{"DialWindowState", "NO"}, {"BonjourEnabled", "NO"}}));
    EXPECT_TRUE(log.text().contains(QStringLiteral("\"CallTrackerLastRun\": the date 1e+300"))) << log.text().toStdString();

    store->saveCallTrackerPoints(Dictionary{{"+1", 1}});
    const QStringList aside = QDir(userApplicationSupport()).entryList({QStringLiteral("CallTrackerPoints.plist.corrupt-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(userApplicationSupport() + u'/' + aside.first()), original);
}

TEST_F(Store, CallTrackerPointsFallBackToTheOlderSetting)
{
    const Dictionary older{{"+4930111", 2}};
    defaults().setObject("CallTrackerPoints", Value(older));
    auto store = start();
    EXPECT_EQ(Value(store->loadCallTrackerPoints()), Value(older)); // no file yet

    // A damaged file is kept aside, and the older setting answers.
    const QByteArray damaged = "<?xml version=\"1.0\"?><plist><dict><key>+4930";
    writeFile(store->callTrackerPointsArchivePath(), damaged);
    EXPECT_EQ(Value(store->loadCallTrackerPoints()), Value(older));
    const QStringList aside = QDir(userApplicationSupport()).entryList({QStringLiteral("CallTrackerPoints.plist.corrupt*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(userApplicationSupport() + u'/' + aside.first()), damaged);

    store->saveCallTrackerPoints(Dictionary{{"+1", 1}});
    EXPECT_EQ(Value(store->loadCallTrackerPoints()), Value(Dictionary{{"+1", 1}}));
}

// A link or a named pipe where the points file or the history belongs: loading does not
// block, saving neither follows the link nor writes into the pipe. A pipe is moved aside
// and replaced; a link that others could have set stays as it is and is not saved over.
TEST_F(Store, StoredFilesThatAreNotRegularFilesAreNeverReadOrWrittenThrough)
{
    // What the links point at would read as sound files of their kind.
    const QString outside = QFileInfo(userApplicationSupport()).path() + QStringLiteral("/outside");
    const QByteArray outsidePoints = PropertyList::writeXml(Value(Dictionary{{"+49 30 999", 7}}));
    QString error;
    const QByteArray outsideHistory = archiveContacts({Contact::contactWithUserInput(QStringLiteral("+49 30 999"))}, &error);
    ASSERT_FALSE(outsideHistory.isEmpty()) << error.toStdString();

    for (const bool asLink : {true, false}) {
        SCOPED_TRACE(asLink ? "symbolic link" : "named pipe");
        QDir(userApplicationSupport()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(userApplicationSupport()));
        const QString points = userApplicationSupport() + QStringLiteral("/CallTrackerPoints.plist");
        const QString history = userApplicationSupport() + QStringLiteral("/CalledContacts30.data");
        writeFile(outside + QStringLiteral("/points"), outsidePoints);
        writeFile(outside + QStringLiteral("/history"), outsideHistory);
        if (asLink) {
            setMode(userApplicationSupport(), 0777); // others can write there: the links may be anybody's
            ASSERT_TRUE(QFile::link(outside + QStringLiteral("/points"), points));
            ASSERT_TRUE(QFile::link(outside + QStringLiteral("/history"), history));
        } else {
            for (const QString& at : {points, history})
                ASSERT_EQ(::mkfifo(QFile::encodeName(at).constData(), 0600), 0);
        }

        auto store = start();
        EXPECT_TRUE(store->loadCallTrackerPoints().isEmpty());
        EXPECT_TRUE(store->loadCalledContacts().isEmpty());
        EXPECT_EQ(QDir(userApplicationSupport()).entryList({QStringLiteral("*.corrupt-*")}, QDir::Files | QDir::System).size(),
                  asLink ? 0 : 2);

        store->saveCallTrackerPoints(Dictionary{{"+1", 1}});
        store->saveCalledContacts({Contact::contactWithUserInput(QStringLiteral("+1 555 0100"))});
        store->finishPendingSaves();
        EXPECT_EQ(readFile(outside + QStringLiteral("/points")), outsidePoints);
        EXPECT_EQ(readFile(outside + QStringLiteral("/history")), outsideHistory);
        for (const QString& at : {points, history}) {
            if (asLink) {
                EXPECT_TRUE(QFileInfo(at).isSymLink()) << at.toStdString();
            } else {
                EXPECT_TRUE(QFileInfo(at).isFile() && !QFileInfo(at).isSymLink()) << at.toStdString();
                EXPECT_EQ(modeOf(at), 0600u);
            }
        }
        EXPECT_EQ(Value(start()->loadCallTrackerPoints()), asLink ? Value(Dictionary()) : Value(Dictionary{{"+1", 1}}));
    }
}

TEST_F(Store, FailedPointsWritesAreLogged)
{
    auto store = start();
    // A file where the folder should be: neither the folder nor the file can be made.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(userApplicationSupport()).path()));
    writeFile(userApplicationSupport(), "in the way");
    CapturedStderr log;
    store->saveCallTrackerPoints(Dictionary{{"+1", 1}});
    EXPECT_TRUE(log.text().contains(QStringLiteral("could not create directory ") + userApplicationSupport())) << log.text().toStdString();
    EXPECT_TRUE(
        log.text().contains(QStringLiteral("could not write call tracker points file '") + store->callTrackerPointsArchivePath() + u'\''));
}

TEST_F(Store, CallHistoryFile)
{
    auto store = start();
    EXPECT_EQ(store->calledContactsArchivePath(), userApplicationSupport() + QStringLiteral("/CalledContacts30.data"));
    EXPECT_TRUE(store->loadCalledContacts().isEmpty()); // no file yet

    const QList<std::shared_ptr<Contact>> history{
        Contact::contactWithNameNumberUidSourceTypeDataSource(QStringLiteral("Ada Lovelace"), QStringLiteral("+44 20 7946 0018"),
                                                              QStringLiteral("uid-ada"), ContactSourceLDAP, nullptr),
        Contact::contactWithUserInput(QStringLiteral("+49 30 1234567")),
    };
    store->saveCalledContacts(history);
    store->finishPendingSaves();
    EXPECT_EQ(modeOf(store->calledContactsArchivePath()), 0600u);

    const QList<std::shared_ptr<Contact>> loaded = start()->loadCalledContacts();
    ASSERT_EQ(loaded.size(), 2); // newest first, as saved
    EXPECT_EQ(loaded.at(0)->name(), QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(loaded.at(0)->uid(), QStringLiteral("uid-ada"));
    EXPECT_EQ(loaded.at(1)->userInput(), QStringLiteral("+49 30 1234567"));
}

TEST_F(Store, AHistoryFileThatDoesNotReadBackIsKeptAsideBeforeItIsWrittenOver)
{
    // A property list, but no archive of contacts.
    const QByteArray damaged = PropertyList::writeBinary(Value(Array{"not", "contacts"}));
    writeFile(userApplicationSupport() + QStringLiteral("/CalledContacts30.data"), damaged);
    auto store = start();

    // Saved without loading first: the damaged file still goes aside before the write.
    CapturedStderr log;
    store->saveCalledContacts({Contact::contactWithUserInput(QStringLiteral("+1 555 0100"))});
    store->finishPendingSaves();
    EXPECT_TRUE(log.text().contains(QStringLiteral("does not hold valid data"))) << log.text().toStdString();
    const QStringList aside = QDir(userApplicationSupport()).entryList({QStringLiteral("CalledContacts30.data.corrupt*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(userApplicationSupport() + u'/' + aside.first()), damaged);
    ASSERT_EQ(store->loadCalledContacts().size(), 1);

    // A damaged file found when loading gives an empty history and is kept aside as well.
    writeFile(store->calledContactsArchivePath(), "bplist00 truncated");
    EXPECT_TRUE(start()->loadCalledContacts().isEmpty());
    EXPECT_EQ(QDir(userApplicationSupport()).entryList({QStringLiteral("CalledContacts30.data.corrupt*")}, QDir::Files).size(), 2);
}

QByteArray historyFixture(const char* name)
{
    return readFile(sourceDir() + QStringLiteral("/tests/fixtures/call_history/") + QString::fromLatin1(name));
}

QStringList keptAside(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("CalledContacts30.data.*")}, QDir::Files);
}

TEST_F(Store, AHistoryOfWhichNoRecordReadsBackIsKeptAsideNotReadAsEmpty)
{
    const QByteArray damaged = historyFixture("every_record_damaged.data");
    ASSERT_FALSE(damaged.isEmpty());
    writeFile(userApplicationSupport() + QStringLiteral("/CalledContacts30.data"), damaged);
    auto store = start();

    CapturedStderr log;
    EXPECT_TRUE(store->loadCalledContacts().isEmpty());
    EXPECT_TRUE(log.text().contains(QStringLiteral("does not hold valid data"))) << log.text().toStdString();
    const QStringList aside = keptAside(userApplicationSupport());
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(userApplicationSupport() + u'/' + aside.first()), damaged);

    store->saveCalledContacts({Contact::contactWithUserInput(QStringLiteral("+1 555 0100"))});

    store->finishPendingSaves();
    EXPECT_EQ(readFile(userApplicationSupport() + u'/' + aside.first()), damaged);
    EXPECT_EQ(start()->loadCalledContacts().size(), 1);
}

TEST_F(Store, AHistoryLoadedWithoutSomeRecordsIsKeptAsideBeforeTheFirstSave)
{
    const QByteArray original = historyFixture("one_record_damaged.data");
    ASSERT_FALSE(original.isEmpty());
    writeFile(userApplicationSupport() + QStringLiteral("/CalledContacts30.data"), original);
    auto store = start();

    CapturedStderr log;
    QList<std::shared_ptr<Contact>> history = store->loadCalledContacts();
    ASSERT_EQ(history.size(), 2);
    // Said once for the load, with the record and why.
    const QStringList said = log.lines().filter(QStringLiteral("call history file '") + store->calledContactsArchivePath());
    ASSERT_EQ(said.size(), 1) << log.text().toStdString();
    EXPECT_TRUE(log.text().contains(QStringLiteral("\"ContactSource\" is no integer"))) << log.text().toStdString();
    EXPECT_TRUE(keptAside(userApplicationSupport()).isEmpty()) << "nothing is moved before anything is written";

    // The first save keeps the original; later saves only replace their own file.
    history.prepend(Contact::contactWithUserInput(QStringLiteral("+1 555 0100")));
    store->saveCalledContacts(history);
    store->finishPendingSaves();
    const QStringList aside = keptAside(userApplicationSupport());
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(userApplicationSupport() + u'/' + aside.first()), original);
    EXPECT_TRUE(aside.first().startsWith(QStringLiteral("CalledContacts30.data.corrupt-"))) << aside.first().toStdString();
    store->saveCalledContacts(history);
    store->finishPendingSaves();
    EXPECT_EQ(keptAside(userApplicationSupport()).size(), 1);
    EXPECT_EQ(start()->loadCalledContacts().size(), 3);
}

// Histories that refer again and again to a mebibyte of text (entries that are no contacts,
// records that expand far beyond the file): the load keeps every valid contact, says what
// it left out, and the first save keeps the file aside as damaged.
TEST_F(Store, AHistoryOfSharedObjectsKeepsItsValidContactsAndIsKeptAside)
{
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"entries", historyWithSharedTextEntries()},
        {"records", historyWithSharedTextRecords()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(userApplicationSupport()).removeRecursively();
        writeFile(userApplicationSupport() + QStringLiteral("/CalledContacts30.data"), c.bytes);
        auto store = start();

        CapturedStderr log;
        QList<std::shared_ptr<Contact>> history = store->loadCalledContacts();
        QStringList names;
        for (const auto& contact : history)
            names.append(contact->name().value_or(QString()).left(8));
        EXPECT_EQ(names, QStringList({"Ada", "Bo", "Cy", "Di"}));
        EXPECT_EQ(log.lines().filter(QStringLiteral("1024 records or fields could not be read")).size(), 1) << log.text().toStdString();

        history.prepend(Contact::contactWithUserInput(QStringLiteral("+1 555 0100")));
        store->saveCalledContacts(history);
        store->finishPendingSaves();
        const QStringList aside = keptAside(userApplicationSupport());
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(aside.first().startsWith(QStringLiteral("CalledContacts30.data.corrupt-"))) << aside.first().toStdString();
        EXPECT_EQ(readFile(userApplicationSupport() + u'/' + aside.first()), c.bytes);
        EXPECT_EQ(start()->loadCalledContacts().size(), 5);
    }
}

// A history far longer than the dial window keeps (another program wrote it): the load
// keeps the newest `CalledContactListLimit` entries and says so, and the first save keeps
// the original aside.
TEST_F(Store, ALongHistoryIsCutToItsLimitWhenLoadedAndTheOriginalKeptAside)
{
    QList<std::shared_ptr<Contact>> long_;
    for (int i = 0; i < 40; ++i)
        long_.append(Contact::contactWithUserInput(QStringLiteral("+1 555 %1").arg(1000 + i)));
    QString error;
    const QByteArray original = archiveContacts(long_, &error);
    ASSERT_FALSE(original.isEmpty()) << error.toStdString();

    const struct {
        const char* name;
        Value limit; // null: the built-in 15
        qsizetype kept;
    } cases[] = {
        {"built-in limit", Value(), 15},
        {"own limit", Value(5), 5},
        {"limit beyond the history", Value(100), 40},
        {"limit that is no number in range", Value(-1.0), 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(userApplicationSupport()).removeRecursively();
        writeFile(userApplicationSupport() + QStringLiteral("/CalledContacts30.data"), original);
        defaults().setObject(QStringLiteral("CalledContactListLimit"), c.limit);
        auto store = start();

        CapturedStderr log;
        QList<std::shared_ptr<Contact>> history = store->loadCalledContacts();
        ASSERT_EQ(history.size(), c.kept);
        EXPECT_EQ(history.first()->userInput(), QStringLiteral("+1 555 1000")); // newest first: the newest are kept
        EXPECT_EQ(history.last()->userInput(), QStringLiteral("+1 555 %1").arg(1000 + c.kept - 1));
        const bool cut = c.kept < 40;
        EXPECT_EQ(log.lines().filter(QStringLiteral("holds 40 entries; kept the newest")).size(), cut ? 1 : 0) << log.text().toStdString();

        store->saveCalledContacts(history);
        store->finishPendingSaves();
        const QStringList aside = keptAside(userApplicationSupport());
        EXPECT_EQ(aside.size(), cut ? 1 : 0);
        if (cut) {
            EXPECT_EQ(readFile(userApplicationSupport() + u'/' + aside.first()), original);
            // Intact, only trimmed: its name says so, and nothing calls it damaged.
            EXPECT_TRUE(aside.first().startsWith(QStringLiteral("CalledContacts30.data.before-trim-"))) << aside.first().toStdString();
        }
        EXPECT_EQ(start()->loadCalledContacts().size(), c.kept);
    }
}

// Saves are handed to a thread of their own: a run of them ends with the latest state on
// disk, and a load waits for them.
TEST_F(Store, HistorySavesReachTheDiskInOrderWithTheLatestState)
{
    auto store = start();
    QList<std::shared_ptr<Contact>> history;
    for (int i = 0; i < 50; ++i) {
        history.prepend(Contact::contactWithUserInput(QStringLiteral("+1 555 %1").arg(2000 + i)));
        if (history.size() > 15)
            history.removeLast();
        store->saveCalledContacts(history);
    }
    const QList<std::shared_ptr<Contact>> loaded = store->loadCalledContacts();
    ASSERT_EQ(loaded.size(), 15);
    EXPECT_EQ(loaded.first()->userInput(), QStringLiteral("+1 555 2049"));
    EXPECT_EQ(start()->loadCalledContacts().size(), 15);
}

TEST_F(Store, TheSharedStoreTakesTheDefaultSecretStore)
{
    dropSharedInstancesForTesting(); // the shared store an earlier case (or run) made
    PreferencesManager::setDefaultSecretStore(secrets);
    const std::shared_ptr<PreferencesManager> shared = PreferencesManager::sharedInstance();
    ASSERT_TRUE(shared);
    EXPECT_EQ(PreferencesManager::sharedInstance(), shared); // one for the whole run
    EXPECT_TRUE(shared->setLDAPPassword("p", "s", "u"));
    EXPECT_EQ(secrets->items().size(), 1);
    PreferencesManager::setDefaultSecretStore(nullptr);
}

} // namespace
} // namespace velmor::test
