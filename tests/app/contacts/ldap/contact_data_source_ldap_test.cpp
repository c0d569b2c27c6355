// The directory source against a slapd of the test's own.

#include "contacts/Contact.h"
#include "contacts/ContactDataSourceLDAP.h"
#include "contacts/ContactSearchController.h"
#include "contacts/contact_search_notifications.h"
#include "contacts/ldap_filter.h"
#include "contacts/QKLDAPConnection2.h"

#include "QKTelephony/QKTelephonyConnection.h"

#include "foundation/QKLog.h"

#include "core/notification_center.h"
#include "core/scheduler.h"
#include "core/user_defaults.h"

#include "captured_stderr.h"
#include "private_slapd.h"
#include "recording_alerts.h"
#include "test_environment.h"
#include "trace_keys_on.h"
#include "wait_until.h"
#include "fresh_defaults.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

namespace velmor::test {
namespace {

// The subtree that the searches and the ldapsearch tool both start from. Comparing their answers
// makes sense only while they use the same base.
const QString kBase = QStringLiteral("dc=example,dc=com");
// Serves as the user to bind as and as the uid expected of the contact made from her entry.
const QString kMeiDN = QStringLiteral("cn=Mei Huang,ou=people,dc=example,dc=com");

// A source that keeps its connection when its queue runs empty, so that the test can
// search on it directly.
class HeldLDAPSource : public ContactDataSourceLDAP {
public:
    // Swallows the disconnect while hold is set. Tests that need the connection let go, and
    // TearDown, must clear hold first, or this call does nothing.
    void disconnect() override
    {
        if (!hold)
            ContactDataSourceLDAP::disconnect();
    }
    bool hold = true;
};

// Takes the first common name of each entry and sorts the result, because a directory server
// promises no order for its answers.
QStringList namesOf(const QList<LDAPEntry>& entries)
{
    QStringList names;
    for (const LDAPEntry& entry : entries)
        names.append(entry.value(QStringLiteral("cn")).value(0));
    std::sort(names.begin(), names.end());
    return names;
}

class LDAPSourceTest : public testing::Test {
protected:
    // One server object serves the whole suite and is only created here; SetUp starts it. Changes
    // a test makes to the server's state therefore reach the tests after it.
    static void SetUpTestSuite() { s_slapd = new PrivateSlapd(QStringLiteral(VELMOR_LDAP_FIXTURE)); }
    static void TearDownTestSuite()
    {
        delete s_slapd;
        s_slapd = nullptr;
    }

    void SetUp() override
    {
        // Also starts the server again if an earlier test stopped it and failed before restarting
        // it. A skip here leaves the test body out, but TearDown still runs.
        if (!s_slapd->isRunning() && !s_slapd->start())
            GTEST_SKIP() << "no private slapd: " << s_slapd->failure().toStdString();
        useFreshStandardDefaults(QStringLiteral("org.velmor.ldap.test"));
        set(QStringLiteral("LDAPServer"), s_slapd->hostAndPort());
        set(QStringLiteral("LDAPSearchBase"), kBase);
        set(QStringLiteral("LDAPUserDN"), QString()); // the built-in default
        QKLog::initializeTraceDefaultsDict();
        // The password source reads m_password at each call, so a test changes the stored password
        // by assigning the member. The empty second function and the null alerts mean that no
        // password is pending and nothing is shown. The function holds the fixture's pointer and
        // must not outlive it.
        ContactDataSourceLDAP::setServices({[this] {
                                                ++m_passwordLookups;
                                                return m_password;
                                            },
                                            {},
                                            nullptr});
    }
    void TearDown() override
    {
        // Hold is cleared before the disconnect, since HeldLDAPSource would otherwise keep its
        // connection open past the test.
        for (const auto& source : m_sources) {
            source->hold = false;
            source->disconnect();
        }
        // Background searches have to end before the services are replaced and the fixture goes,
        // as they may still use the password function that points to it.
        EXPECT_TRUE(waitUntil([] { return ContactDataSource::waitForBackgroundSearches(0); }));
        ContactDataSourceLDAP::setServices({});
    }

    static void set(const QString& key, const Value& value) { UserDefaults::standard().setObject(key, value); }

    // A search controller with its configured sources, its answers aged by m_clock.
    std::shared_ptr<ContactSearchController> controllerWithSources()
    {
        auto controller = std::make_shared<ContactSearchController>();
        ContactSearchEnvironment environment;
        // The controller gets a pointer to the fixture's clock, so a controller must not be used
        // after the fixture is gone. Time moves only when a test advances it.
        environment.clock = &m_clock;
        controller->initWithEnvironment(environment);
        controller->setupDataSources();
        return controller;
    }

    // A new source, once its first connect has ended.
    std::shared_ptr<HeldLDAPSource> connectedSource(double timeout = 10)
    {
        // Returns when the first attempt is over, whether it succeeded or not, so callers must
        // check ldapConnection themselves. The time limit is set before initWithUniqueName because
        // that call starts the connect. The wait allows five seconds more than the limit, so that
        // a source ending by its own limit is not taken for one that hangs.
        auto source = std::make_shared<HeldLDAPSource>();
        source->setConnectTimeout(timeout);
        source->initWithUniqueName(QStringLiteral("LDAP"), nullptr);
        // Kept so that TearDown can disconnect it, even if the test has returned early from a
        // failed assertion.
        m_sources.push_back(source);
        EXPECT_TRUE(waitUntil([&] { return !source->dataSourceConnecting(); }, timeout + 5));
        return source;
    }
    // True only if the attempt ended in time and left a connection. It can be called on a source
    // that is still connected, to make it take up changed settings.
    static bool reconnect(HeldLDAPSource& source)
    {
        source.connect();
        return waitUntil([&] { return !source.dataSourceConnecting(); }, 20) && source.ldapConnection();
    }

    // A failed search and one without matches both come back as an empty list. Tests that must
    // tell them apart call searchWithLDAPQueryString directly and look at the optional. A limit of
    // -1 asks for all entries.
    QList<LDAPEntry> search(HeldLDAPSource& source, const QString& filter, int limit = -1, bool* complete = nullptr)
    {
        bool done = false;
        const auto entries = source.searchWithLDAPQueryString(filter, kBase, limit, done);
        if (complete)
            *complete = done;
        return entries.value_or(QList<LDAPEntry>());
    }

    // The distinguished names that ldapsearch finds with `filter`; null without the tool.
    static std::optional<QStringList> ldapsearchDNs(const QString& filter)
    {
        const QString ldapsearch = QStandardPaths::findExecutable(QStringLiteral("ldapsearch"));
        if (ldapsearch.isEmpty())
            return std::nullopt;
        QProcess tool;
        // The options make the output readable line by line: -x binds without SASL, -LLL drops
        // comments, and ldif-wrap=no keeps a long name on one line. The attribute "1.1" asks for
        // no attributes, so only the names of the entries are printed.
        tool.start(ldapsearch, {QStringLiteral("-x"), QStringLiteral("-LLL"), QStringLiteral("-o"), QStringLiteral("ldif-wrap=no"),
                                QStringLiteral("-H"), s_slapd->uri(), QStringLiteral("-b"), kBase, filter, QStringLiteral("1.1")});
        EXPECT_TRUE(tool.waitForFinished(10000));
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        QStringList dns;
        for (const QString& line : QString::fromUtf8(tool.readAllStandardOutput()).split(u'\n')) {
            // LDIF writes a name with non-ASCII characters, such as Jürgen's, in base64 after a
            // double colon. The prefix is then five characters long instead of four.
            if (line.startsWith(u"dn:: "))
                dns.append(QString::fromUtf8(QByteArray::fromBase64(line.mid(5).toLatin1())));
            else if (line.startsWith(u"dn: "))
                dns.append(line.mid(4));
        }
        dns.sort();
        return dns;
    }

    static inline PrivateSlapd* s_slapd = nullptr;
    // Makes libldap skip its configuration files and environment variables, so the settings of the
    // machine running the test do not change the outcome.
    ScopedEnv m_noInit{"LDAPNOINIT", QByteArray("1")};
    QString m_password;
    // Atomic, so that a look-up made from another thread is counted correctly.
    std::atomic<int> m_passwordLookups = 0;
    std::vector<std::shared_ptr<HeldLDAPSource>> m_sources;
    // Starts at 1000 seconds and stands still, so cached answers stay fresh until a test moves it
    // on.
    ManualScheduler m_clock{Date{1000.0}}; // the search controllers' clock
};

// ---- Connect and bind

TEST_F(LDAPSourceTest, BindsAsTheSettingsSay)
{
    // An empty name with an empty password is an anonymous connection, but a name with an empty
    // password must fail. It may not slip through as anonymous, or the user would seem to be
    // logged in.
    const struct {
        const char* what;
        QString user;
        QString password;
        bool connects;
    } cases[] = {
        {"anonymous", QString(), QString(), true},
        {"administrator", QString::fromLatin1(PrivateSlapd::kRootDN), QString::fromLatin1(PrivateSlapd::kRootPassword), true},
        {"person with password", kMeiDN, QStringLiteral("mei-password"), true},
        {"wrong password", kMeiDN, QStringLiteral("not-her-password"), false},
        {"name without password", kMeiDN, QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set(QStringLiteral("LDAPUserDN"), c.user);
        // Set before the source is made, because the first connect starts while the source is
        // being set up.
        m_password = c.password;
        const auto source = connectedSource();
        // The connection handle, the connected flag and the validity of the parameters have to
        // agree in each case; a failed bind may not leave one of them set.
        EXPECT_EQ(source->ldapConnection() != nullptr, c.connects);
        EXPECT_EQ(source->dataSourceConnected(), c.connects);
        EXPECT_EQ(source->connectionParametersAreValid(), c.connects);
    }
}

TEST_F(LDAPSourceTest, ThePasswordNeverReachesTheLog)
{
    // Switches on the trace that writes the bind call. Without it there would be no such line, and
    // the missing password would prove nothing.
    const TraceKeysOn traceLDAP({QStringLiteral("TraceLDAP")});
    set(QStringLiteral("LDAPUserDN"), kMeiDN);
    // A password the server refuses, so both the traced call and the error message are written
    // while the password is in use.
    m_password = QStringLiteral("not-her-password");
    const CapturedStderr captured;
    const auto source = connectedSource();
    EXPECT_EQ(source->ldapConnection(), nullptr);
    EXPECT_FALSE(captured.text().contains(m_password));
    // Exactly one bind line and one line with asterisks: the call is logged with its password
    // masked, not left out of the log.
    EXPECT_EQ(captured.linesContaining(QStringLiteral("ldap_simple_bind_s(")).size(), 1);
    EXPECT_EQ(captured.linesContaining(QStringLiteral("********")).size(), 1);
    EXPECT_EQ(captured.linesContaining(QStringLiteral("LDAP bind failed: Invalid credentials (49)")).size(), 1);
}

TEST_F(LDAPSourceTest, ServerStringsAreReadOrRefused)
{
    const QString port = QString::number(s_slapd->port());
    // A server is given as host and port or as a whole URI. The port must be a number that fits a
    // port: 70000 is above 65535, and an empty one is refused too. The accepted rows have an empty
    // log text, which means that the log is not checked.
    const struct {
        QString server;
        bool connects;
        const char* logged;
    } cases[] = {
        {QStringLiteral("127.0.0.1:") + port, true, ""},
        {s_slapd->uri(), true, ""},
        {QStringLiteral("127.0.0.1:1:") + port, false, "too many : characters"},
        {QStringLiteral("127.0.0.1:ldap"), false, "the port is not a number"},
        {QStringLiteral("127.0.0.1:"), false, "the port is not a number"},
        {QStringLiteral("127.0.0.1:70000"), false, "the port is not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server.toStdString());
        set(QStringLiteral("LDAPServer"), c.server);
        const CapturedStderr captured;
        const auto source = connectedSource();
        EXPECT_EQ(source->ldapConnection() != nullptr, c.connects);
        if (*c.logged) {
            EXPECT_EQ(captured.linesContaining(QString::fromLatin1(c.logged)).size(), 1);
        }
        if (c.connects) {
            // For the URI row this shows that the port was read out of the URI.
            EXPECT_EQ(source->serverPort(), s_slapd->port());
        }
    }
    // An empty Value takes the setting away. No server at all must end as no connection with a
    // message of its own.
    UserDefaults::standard().setObject(QStringLiteral("LDAPServer"), Value());
    const CapturedStderr captured;
    EXPECT_EQ(connectedSource()->ldapConnection(), nullptr);
    EXPECT_EQ(captured.linesContaining(QStringLiteral("No LDAP server specified.")).size(), 1);
}

TEST_F(LDAPSourceTest, ProtocolVersionsAreReadIntoTwoOrThree)
{
    // slapd speaks version 3 only; 0 asks for 3, since libldap's own default is 2.
    const struct {
        int setting;
        bool connects;
        const char* logged;
    } cases[] = {
        {0, true, nullptr},
        {1, false, "Setting LDAP protocol version to 1 is not supported, using protocol version 2"},
        {-5, false, "Setting LDAP protocol version to -5 is not supported, using protocol version 2"},
        {2, false, nullptr},
        {3, true, nullptr},
        {4, true, "Setting LDAP protocol version to 4 is not supported, using protocol version 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        set(QStringLiteral("LDAPProtocolVersion"), Value(static_cast<std::int64_t>(c.setting)));
        const CapturedStderr captured;
        EXPECT_EQ(connectedSource()->ldapConnection() != nullptr, c.connects);
        // Rows without an expected message leave the log unchecked.
        if (c.logged) {
            EXPECT_EQ(captured.linesContaining(QString::fromLatin1(c.logged)).size(), 1);
        }
    }
}

TEST_F(LDAPSourceTest, ReferralsAreSwitchedOffOnRequest)
{
    for (const bool off : {false, true}) {
        set(QStringLiteral("LDAPDoNotFollowReferrals"), off);
        const auto source = connectedSource();
        ASSERT_NE(source->ldapConnection(), nullptr);
        // Reads the option back from the live session, so the test sees what libldap will do and
        // not just what the source has stored.
        int follows = 0;
        ASSERT_EQ(ldap_get_option(source->ldapConnection(), LDAP_OPT_REFERRALS, &follows), LDAP_OPT_SUCCESS);
        EXPECT_EQ(follows != 0, !off);
    }
}

TEST_F(LDAPSourceTest, ChangedSettingsTakeEffectAtTheNextConnect)
{
    const auto source = connectedSource();
    ASSERT_NE(source->ldapConnection(), nullptr);
    EXPECT_TRUE(source->connectionParametersAreValid());

    set(QStringLiteral("LDAPUserDN"), kMeiDN);
    m_password = QStringLiteral("mei-password");
    // The open connection was made as another user. The source must notice this by comparing
    // settings, since the connection itself still works.
    EXPECT_FALSE(source->connectionParametersAreValid());
    set(QStringLiteral("LDAPMinimumSearchStringLength"), Value(std::int64_t{4}));
    // Reconnects while the earlier connection is still open. The search length is read at the same
    // time as the bind settings, so it changes here as well.
    ASSERT_TRUE(reconnect(*source));
    EXPECT_TRUE(source->connectionParametersAreValid());
    EXPECT_EQ(source->minimumSearchLength(), 4u);

    // The password counts as a connection parameter: a new one in the store makes the parameters
    // invalid, although no setting has changed.
    m_password = QStringLiteral("changed");
    EXPECT_FALSE(source->connectionParametersAreValid());
}

TEST_F(LDAPSourceTest, AStoppedServerIsReachedAgainByTheNextConnect)
{
    const auto source = connectedSource();
    ASSERT_NE(source->ldapConnection(), nullptr);
    s_slapd->stop();
    // The attempt has to end and leave the source disconnected, not holding a handle to the
    // stopped server.
    EXPECT_FALSE(reconnect(*source));
    EXPECT_FALSE(source->dataSourceConnected());
    // The setting still holds the earlier address, so the server has to come back on the same
    // port. The restart also leaves it running for the tests after this one.
    ASSERT_TRUE(s_slapd->start()) << s_slapd->failure().toStdString();
    EXPECT_TRUE(reconnect(*source));
    // A search shows that the new connection carries requests; a handle alone would not.
    EXPECT_EQ(search(*source, QStringLiteral("(cn=Mei*)")).size(), 1);
}

TEST_F(LDAPSourceTest, AServerThatNeverAnswersEndsAsNoConnection)
{
    QTcpServer silent; // the kernel accepts; nobody ever reads or answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    set(QStringLiteral("LDAPServer"), QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()));
    // Half a second keeps the test short. The limit has to cover the wait for the bind answer,
    // because the TCP connection itself succeeds here.
    const auto source = connectedSource(0.5);
    EXPECT_FALSE(source->dataSourceConnecting());
    EXPECT_EQ(source->ldapConnection(), nullptr);
}

TEST_F(LDAPSourceTest, AMissingPasswordIsReportedOncePerStretchOfAttempts)
{
    // Records the alerts instead of showing them, so that they can be counted.
    const auto alerts = std::make_shared<RecordingAlerts>();
    ContactDataSourceLDAP::setServices({[this] { return m_password; }, {}, alerts});
    set(QStringLiteral("LDAPPasswordUseSystemKeychain"), true);
    set(QStringLiteral("LDAPUserDN"), kMeiDN);

    const auto source = connectedSource();
    EXPECT_FALSE(source->dataSourceConnecting());
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_EQ(alerts->shown().first().alert.messageText, QStringLiteral("LDAP Error"));
    // A second attempt with the password still missing stays quiet: the user has already been
    // told.
    source->connect();
    EXPECT_EQ(alerts->shown().size(), 1);

    m_password = QStringLiteral("mei-password");
    // A successful connect ends the stretch of failures, so the next missing password is news
    // again and raises the second alert.
    ASSERT_TRUE(reconnect(*source));
    m_password.clear();
    // Lets the source drop the connection made with the earlier password, so the last check can
    // expect none.
    source->hold = false;
    source->connect();
    // Counted right after connect with no wait, so the alert has to be raised before connect
    // returns.
    EXPECT_EQ(alerts->shown().size(), 2);
    EXPECT_EQ(source->ldapConnection(), nullptr);
}

// A password still being read when the source connects (the secret store answers later
// at start): the source waits without the missing-password alert and binds with nothing,
// and the controller makes it anew once the password has been read.
TEST_F(LDAPSourceTest, APasswordStillBeingReadIsWaitedForAndTheSourceMadeAnewWithIt)
{
    const auto alerts = std::make_shared<RecordingAlerts>();
    // The service function refers to this local variable. It has to be replaced before the
    // variable goes out of scope, which the last line of the test does.
    std::atomic<bool> pending = true;
    const TraceKeysOn traceLDAP({QStringLiteral("TraceLDAP"), QStringLiteral("TraceSearchVerbose")});
    ContactDataSourceLDAP::setServices({[this] { return m_password; }, [&pending] { return pending.load(); }, alerts});
    set(QStringLiteral("LDAPPasswordUseSystemKeychain"), true);
    set(QStringLiteral("LDAPUserDN"), kMeiDN);
    set(QStringLiteral("LDAPEnabled"), true);
    const auto controller = controllerWithSources();
    const auto waiting = std::dynamic_pointer_cast<ContactDataSourceLDAP>(controller->theSingleLDAPContactDataSource());
    ASSERT_TRUE(waiting);
    // Waiting for a password must not look like an endless connect: the attempt ends, and
    // waitingForPassword alone tells why there is no connection.
    ASSERT_TRUE(waitUntil([&] { return !waiting->dataSourceConnecting(); }));
    EXPECT_TRUE(waiting->waitingForPassword());
    EXPECT_EQ(waiting->ldapConnection(), nullptr);
    EXPECT_TRUE(alerts->shown().isEmpty()) << "a password being read is not missing";

    // The password is stored before pending is cleared, so whoever sees that the reading has ended
    // also finds the password.
    m_password = QStringLiteral("mei-password");
    pending = false;
    // Capturing starts only after the first source has finished, so the single bind line counted
    // below belongs to the new source.
    const CapturedStderr log;
    NotificationCenter::defaultCenter().post(QString(kLDAPPasswordReadNotification));
    // Asked for right after the post: the controller must have replaced the source by the time
    // post returns.
    const auto remade = std::dynamic_pointer_cast<ContactDataSourceLDAP>(controller->theSingleLDAPContactDataSource());
    ASSERT_TRUE(remade);
    // A new object is expected, not the waiting one connected again, so a pointer fetched before
    // the notification no longer leads to the controller's source.
    EXPECT_NE(remade, waiting);
    EXPECT_FALSE(remade->waitingForPassword());
    // It binds as the user; with no search waiting it lets the connection go again.
    EXPECT_TRUE(
        waitUntil([&] { return !log.linesContaining(QStringLiteral("ldap_simple_bind_s")).isEmpty() && !remade->dataSourceConnecting(); }));
    const QStringList binds = log.linesContaining(QStringLiteral("ldap_simple_bind_s"));
    ASSERT_EQ(binds.size(), 1);
    EXPECT_TRUE(binds.first().contains(QStringLiteral("cn=Mei Huang")) && binds.first().contains(QStringLiteral("'Success'")))
        << binds.first().toStdString();
    EXPECT_TRUE(alerts->shown().isEmpty());
    ContactDataSourceLDAP::setServices({[this] { return m_password; }, {}, nullptr}); // before `pending` goes
}

TEST_F(LDAPSourceTest, WhileThePasswordIsMissingRequestsWaitBoundedAndTheStoreIsAskedOnce)
{
    set(QStringLiteral("LDAPPasswordUseSystemKeychain"), true);
    set(QStringLiteral("LDAPUserDN"), kMeiDN);
    const auto source = connectedSource();
    ASSERT_TRUE(source->waitingForPassword());
    // The first connect has already asked the store once. The later counts include that look-up.
    EXPECT_EQ(m_passwordLookups, 1);

    // Fifty keystrokes and five calls: only the newest typed text waits, with every number.
    const auto connection = std::make_shared<QKTelephonyConnection>();
    QString typed = QStringLiteral("Mei");
    // A number search is added at i = 9, 19, 29, 39 and 49, which gives the endings 0 to 4. Each
    // typed search replaces the one before it, so the queue ends with five numbers and one text,
    // six in all.
    for (int i = 0; i < 50; ++i) {
        source->triggerSearchForContactsMatchingStrings({typed});
        if (i % 10 == 9)
            source->triggerSearchForContactsWithPhoneNumber(QStringLiteral("030123456%1").arg(i / 10), Value(i), connection);
        typed += u'x';
    }
    EXPECT_EQ(source->searchQueue().size(), 6);
    EXPECT_EQ(m_passwordLookups, 1) << "the secret store is asked once per connect attempt, not per keystroke";
    // Queued requests start no connect of their own while the password is missing; otherwise each
    // keystroke would begin another attempt.
    EXPECT_FALSE(source->dataSourceConnecting());
    EXPECT_FALSE(source->connectionParametersAreValid()) << "the controller makes a new source when the preferences close";

    // A connect that finds the password runs what waits.
    m_password = QStringLiteral("mei-password");
    // With hold cleared, the source may let its connection go once the queue is empty, as it does
    // outside these tests.
    source->hold = false;
    source->connect();
    EXPECT_FALSE(source->waitingForPassword());
    // Both conditions are needed: the queue can already be empty while its last search is still
    // running.
    EXPECT_TRUE(waitUntil([&] { return source->searchQueue().isEmpty() && !source->activeSearchInProgress(); }, 20));
    EXPECT_EQ(m_passwordLookups, 2) << "one look-up for the connect, none for each search it runs";
}

TEST_F(LDAPSourceTest, TypedTextReachesTheCompletionListAndTheConnectionIsLetGo)
{
    set(QStringLiteral("LDAPEnabled"), true);
    int ended = 0;
    // The handler counts through a reference to the local counter. The ends are counted because
    // each of the two sources reports its own.
    const ObserverToken token = NotificationCenter::defaultCenter().addObserver(QString(kUserInputSearchEndedNotification), nullptr,
                                                                                [&ended](const Notification&) { ++ended; });
    const auto controller = controllerWithSources();
    const auto source = std::dynamic_pointer_cast<ContactDataSourceLDAP>(controller->theSingleLDAPContactDataSource());
    ASSERT_TRUE(source);
    EXPECT_EQ(source->searchResultsPriority(), 2u);

    controller->searchForContactsWithUserInput(QStringLiteral("Trading"));
    // The desktop source (empty here) ends its search too: two ends.
    ASSERT_TRUE(waitUntil([&] { return ended == 2; }));
    QStringList names;
    // Starts at 1 because the entry at index 0 is not among the names this test expects.
    for (std::size_t i = 1; i < controller->currentUserInputSearchResultsCount(); ++i)
        names.append(controller->currentUserInputSearchResultAtIndex(i)->name().value_or(QString()));
    names.sort();
    // Nobody Numbers has no number and stays out.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Ann Ortiz"), QStringLiteral("Jürgen (Star*) Ölmann"), QStringLiteral("Li Wei")}));
    EXPECT_TRUE(waitUntil([&] { return !source->activeSearchInProgress() && source->searchQueue().isEmpty(); }));
    // The controller makes a plain source, not the held one, so the real disconnect runs when the
    // queue is empty.
    EXPECT_EQ(source->ldapConnection(), nullptr);
    EXPECT_FALSE(source->dataSourceConnected());
    EXPECT_TRUE(waitUntil([] { return ContactDataSource::waitForBackgroundSearches(0); }));
}

TEST_F(LDAPSourceTest, TypedFilterCharactersListWhatLdapsearchFindsWithTheSameFilter)
{
    set(QStringLiteral("LDAPEnabled"), true);
    const auto controller = controllerWithSources();
    const auto source = std::dynamic_pointer_cast<ContactDataSourceLDAP>(controller->theSingleLDAPContactDataSource());
    ASSERT_TRUE(source);
    // Lets the first connect end before any text is typed, so the waits in the loop cover searches
    // only.
    ASSERT_TRUE(waitUntil([&] { return !source->dataSourceConnecting(); }));
    const auto listed = [&] {
        QStringList names;
        for (std::size_t i = 1; i < controller->currentUserInputSearchResultsCount(); ++i)
            names.append(controller->currentUserInputSearchResultAtIndex(i)->name().value_or(QString()));
        names.sort();
        return names;
    };
    // Uses the uid, which for directory contacts is the distinguished name. Two people with the
    // same common name would still be told apart.
    const auto listedDNs = [&] {
        QStringList dns;
        for (std::size_t i = 1; i < controller->currentUserInputSearchResultsCount(); ++i)
            dns.append(controller->currentUserInputSearchResultAtIndex(i)->uid().value_or(QString()));
        dns.sort();
        return dns;
    };

    // The characters ( & | have a meaning in LDAP filters but must be searched as text. In "Sales
    // & Co" the lone "&" is too short to be searched, so two words remain and both must match.
    const struct {
        QString typed;
        QStringList searched; // the words long enough to be searched
        QStringList names;
    } cases[] = {
        {QStringLiteral("(Star"), {QStringLiteral("(Star")}, {QStringLiteral("Jürgen (Star*) Ölmann")}},
        {QStringLiteral("Sales & Co"),
         {QStringLiteral("Sales"), QStringLiteral("Co")},
         {QStringLiteral("Mei Huang"), QStringLiteral("Rosa Klee")}},
        {QStringLiteral("AT&T"), {QStringLiteral("AT&T")}, {QStringLiteral("Pipe|Person")}},
        {QStringLiteral("Pipe|Person"), {QStringLiteral("Pipe|Person")}, {QStringLiteral("Pipe|Person")}},
    };
    // Pasted, the text is searched; typed key by key, as the dial window asks, it is mostly
    // answered from the cached answers of shorter text.
    for (const bool keyByKey : {false, true}) {
        // Run before each pass, so the key-by-key pass cannot be answered from what the pasted
        // pass left in the cache.
        m_clock.advance(3600); // nothing cached is fresh any more
        for (const auto& c : cases) {
            SCOPED_TRACE(c.typed.toStdString() + (keyByKey ? " key by key" : " pasted"));
            // Pasted text starts at its full length and runs once. Key by key, "AT&T" runs four
            // times, with 1, 2, 3 and 4 characters.
            for (qsizetype length = keyByKey ? 1 : c.typed.size(); length <= c.typed.size(); ++length) {
                controller->searchForContactsWithUserInput(c.typed.left(length));
                // Each prefix is finished before the next is typed, so that its answer can be
                // cached for the longer text.
                ASSERT_TRUE(waitUntil([&] { return source->searchQueue().isEmpty() && !source->activeSearchInProgress(); }, 20));
            }
            // Waits a little more, since the list may be updated after the source has gone quiet.
            EXPECT_TRUE(waitUntil([&] { return listed() == c.names; }, 2)) << listed().join(u',').toStdString();
            // Built from the searched words and not from the typed text, because words that are
            // too short never reach the server.
            const QString filter = ldapSubstringFilter(c.searched, {QStringLiteral("cn"), QStringLiteral("o")});
            // Without the tool this comparison is skipped, but the names have already been
            // checked.
            if (const auto dns = ldapsearchDNs(filter)) {
                EXPECT_EQ(listedDNs(), *dns) << filter.toStdString();
            }
        }
    }
}

// ---- Searches

TEST_F(LDAPSourceTest, TypedWordsFindThePeople)
{
    const auto source = connectedSource();
    ASSERT_NE(source->ldapConnection(), nullptr);
    // Each word must occur in the name or the organisation, and all words must match: "mei" and
    // "Sales" find Mei Huang, while "Ortiz" and "Sales" find nobody. Nobody Numbers appears here
    // because these are raw entries; the completion list leaves out people without a number.
    const struct {
        QStringList words;
        QStringList names;
        bool complete;
    } cases[] = {
        {{QStringLiteral("Mei")}, {QStringLiteral("Mei Huang")}, true},
        {{QStringLiteral("mei"), QStringLiteral("Sales")}, {QStringLiteral("Mei Huang")}, true},
        {{QStringLiteral("Ortiz"), QStringLiteral("Sales")}, {}, true},
        {{QStringLiteral("Trading")},
         {QStringLiteral("Ann Ortiz"), QStringLiteral("Jürgen (Star*) Ölmann"), QStringLiteral("Li Wei"), QStringLiteral("Nobody Numbers")},
         true},
        // A typed star is a star, not a wildcard; so are the other filter characters.
        {{QStringLiteral("r*)")}, {QStringLiteral("Jürgen (Star*) Ölmann")}, true},
        {{QStringLiteral("n*")}, {}, true},
        {{QStringLiteral("(Star")}, {QStringLiteral("Jürgen (Star*) Ölmann")}, true},
        {{QStringLiteral("ölmann")}, {QStringLiteral("Jürgen (Star*) Ölmann")}, true},
        // The other filter characters are searched as they are written.
        {{QStringLiteral("AT&T")}, {QStringLiteral("Pipe|Person")}, true},
        {{QStringLiteral("e|P")}, {QStringLiteral("Pipe|Person")}, true},
        // Too short: nothing is sent.
        {{QStringLiteral("M")}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.join(u'+').toStdString());
        // Starts as the opposite of the expected value, so the check fails if the search never
        // writes the flag.
        bool complete = !c.complete;
        const auto entries = source->searchForSubstrings(c.words, {QStringLiteral("cn"), QStringLiteral("o")}, kBase, -1, complete);
        // A word that is too short gives an empty list marked incomplete, not a missing one. A
        // missing list is kept for requests that cannot be made, such as the one without
        // attributes below.
        ASSERT_TRUE(entries.has_value());
        EXPECT_EQ(namesOf(*entries), c.names);
        EXPECT_EQ(complete, c.complete);
    }
    bool complete = true;
    EXPECT_FALSE(source->searchForSubstrings(QStringList{QStringLiteral("Mei")}, {}, kBase, -1, complete).has_value());
    EXPECT_FALSE(complete);
}

TEST_F(LDAPSourceTest, EachNumberVariantFindsItsPeople)
{
    const auto source = connectedSource();
    ASSERT_NE(source->ldapConnection(), nullptr);
    // Some attributes are listed in two spellings. LDAP compares attribute names without regard to
    // case, so this widens the filter but not the answer.
    const QStringList attributes{QStringLiteral("homephone"),
                                 QStringLiteral("homePhone"),
                                 QStringLiteral("telephonenumber"),
                                 QStringLiteral("telephoneNumber"),
                                 QStringLiteral("mobiletelephonenumber"),
                                 QStringLiteral("mobile")};
    // With no setting the search behaves as with "Suffix". The other two variants find more
    // people, the full wildcards the most. The lower-case "wildcards" shows that the value is read
    // without regard to case.
    const struct {
        std::optional<QString> variant;
        QStringList names;
    } cases[] = {
        {std::nullopt, {QStringLiteral("Mei Huang")}},
        {QStringLiteral("Suffix"), {QStringLiteral("Mei Huang")}},
        {QStringLiteral("WildcardsMinusThree"), {QStringLiteral("Li Wei"), QStringLiteral("Mei Huang")}},
        {QStringLiteral("wildcards"), {QStringLiteral("Ann Ortiz"), QStringLiteral("Li Wei"), QStringLiteral("Mei Huang")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant.value_or(QStringLiteral("absent")).toStdString());
        set(QStringLiteral("LDAPPhoneNumberSearchVersion"), c.variant ? Value(*c.variant) : Value());
        bool complete = false;
        const auto entries = source->searchForPhoneNumber(QStringLiteral("301234567"), attributes, kBase, -1, complete);
        ASSERT_TRUE(entries.has_value());
        EXPECT_EQ(namesOf(*entries), c.names);
        EXPECT_TRUE(complete);
    }
    set(QStringLiteral("LDAPPhoneNumberSearchVersion"), QStringLiteral("Prefix"));
    // An unknown variant such as "Prefix" fails the search; it does not fall back to the default.
    // The flag starts true so that the reset to false can be seen.
    bool complete = true;
    EXPECT_FALSE(source->searchForPhoneNumber(QStringLiteral("301234567"), attributes, kBase, -1, complete).has_value());
    EXPECT_FALSE(complete);
    // Nothing is left of "()" once the punctuation is dropped. The answer is an empty list
    // although the unknown variant is still set, so the empty number is dealt with before the
    // variant matters.
    const auto nothingLeft = source->searchForPhoneNumber(QStringLiteral("()"), attributes, kBase, -1, complete);
    ASSERT_TRUE(nothingLeft.has_value());
    EXPECT_TRUE(nothingLeft->isEmpty());
}

TEST_F(LDAPSourceTest, EntriesBecomeContacts)
{
    const auto source = connectedSource();
    ASSERT_NE(source->ldapConnection(), nullptr);
    const QList<LDAPEntry> entries = search(*source, QStringLiteral("(cn=Mei Huang)"));
    ASSERT_EQ(entries.size(), 1);
    const LDAPEntry& entry = entries.first();
    EXPECT_FALSE(entry.contains(QStringLiteral("jpegphoto"))); // never asked for
    // The keys are asked for in lower case, and the password attribute must not be part of what
    // the source keeps.
    EXPECT_FALSE(entry.contains(QStringLiteral("userpassword")));
    const auto contact = source->contactFromLDAPEntry(entry, false);
    EXPECT_EQ(contact->name(), QStringLiteral("Mei Huang"));
    EXPECT_EQ(contact->organisation(), QStringLiteral("Sales Corp"));
    EXPECT_EQ(contact->uid(), kMeiDN);
    EXPECT_EQ(contact->sourceType(), ContactSourceLDAP);
    EXPECT_EQ(contact->numbersCount(), 1u); // the two spellings of one attribute merge
    EXPECT_EQ(contact->emailAdresses(), (QStringList{QStringLiteral("mei.huang@example.com"), QStringLiteral("mei@example.org")}));
    // Case does not count, mail addresses are searched too, and every string has to match: "Huang"
    // with "Trading" fails on the second. An empty string matches nothing.
    EXPECT_TRUE(source->contactMatchesSearchStrings(*contact, {QStringLiteral("HUANG"), QStringLiteral("example.org")}));
    EXPECT_FALSE(source->contactMatchesSearchStrings(*contact, {QStringLiteral("Huang"), QStringLiteral("Trading")}));
    EXPECT_FALSE(source->contactMatchesSearchString(*contact, QString()));

    // The test writes this filter itself, so the star is a real wildcard here, unlike a star typed
    // by the user. The name also shows that the server's UTF-8 is decoded.
    const QList<LDAPEntry> star = search(*source, QStringLiteral("(sn=*mann)"));
    ASSERT_EQ(star.size(), 1);
    EXPECT_EQ(source->contactFromLDAPEntry(star.first(), false)->name(), QStringLiteral("Jürgen (Star*) Ölmann"));
}

TEST_F(LDAPSourceTest, JoinedNamesSkipMissingParts)
{
    set(QStringLiteral("LDAPResultAttributeNames"), Value(Array{Value(QStringLiteral("givenName")), Value(QStringLiteral("sn"))}));
    set(QStringLiteral("LDAPResultAttributeNamesSeparator"), QStringLiteral(" "));
    // Made after both settings are stored, since the attribute list checked below is expected to
    // start with the two name attributes in the order they are joined.
    const auto source = connectedSource();
    ASSERT_NE(source->ldapConnection(), nullptr);
    EXPECT_EQ(source->ldapSearchResultAttributes().mid(0, 2), (QStringList{QStringLiteral("givenName"), QStringLiteral("sn")}));
    const auto mei = search(*source, QStringLiteral("(cn=Mei Huang)"));
    const auto li = search(*source, QStringLiteral("(cn=Li Wei)"));
    ASSERT_EQ(mei.size(), 1);
    ASSERT_EQ(li.size(), 1);
    EXPECT_EQ(source->contactFromLDAPEntry(mei.first(), false)->name(), QStringLiteral("Mei Huang"));
    // Li Wei's entry gives no first part, and the result is "Wei" with no leading separator.
    EXPECT_EQ(source->contactFromLDAPEntry(li.first(), false)->name(), QStringLiteral("Wei"));
}

TEST_F(LDAPSourceTest, TheResultLimitEndsASearchIncomplete)
{
    const auto source = connectedSource();
    ASSERT_NE(source->ldapConnection(), nullptr);
    bool complete = false;
    EXPECT_EQ(search(*source, QStringLiteral("(o=*Trading*)"), -1, &complete).size(), 4);
    EXPECT_TRUE(complete);
    // Four entries match but only two are wanted: those two are delivered and the flag says that
    // there are more.
    EXPECT_EQ(search(*source, QStringLiteral("(o=*Trading*)"), 2, &complete).size(), 2);
    EXPECT_FALSE(complete);
    EXPECT_NE(source->ldapConnection(), nullptr); // a size limit is no failure
}

TEST_F(LDAPSourceTest, ASearchPastItsTimeLimitGivesTheConnectionUp)
{
    const auto source = connectedSource();
    ASSERT_NE(source->ldapConnection(), nullptr);
    set(QStringLiteral("LDAPSearchTimeoutDuration"), Value(std::int64_t{1}));
    const CapturedStderr captured;
    // A paused server keeps its connections open but answers nothing, so the search can end only
    // by its own limit of one second. That limit was set after the connect, so it has to be read
    // when the search starts.
    s_slapd->pause();
    bool complete = true;
    const auto entries = source->searchWithLDAPQueryString(QStringLiteral("(cn=*)"), kBase, -1, complete);
    // Resumed before anything is checked, so that no failed check can leave the server paused for
    // the tests after this one.
    s_slapd->resume();
    EXPECT_FALSE(entries.has_value());
    // A timed-out search drops the connection, since a late answer could still arrive on it. A
    // result limit, in contrast, keeps it open.
    EXPECT_EQ(source->ldapConnection(), nullptr);
    EXPECT_FALSE(source->dataSourceConnected());
    EXPECT_EQ(captured.linesContaining(QStringLiteral("LDAP search failed: Timed out (-5)")).size(), 1);
    EXPECT_TRUE(reconnect(*source));
}

TEST_F(LDAPSourceTest, AnswersAreCutToTheirLimitsAndTheConnectionStaysUsable)
{
    const auto source = connectedSource();
    ASSERT_NE(source->ldapConnection(), nullptr);

    // Values of one attribute.
    source->setAnswerLimits({5, LDAPAnswerLimits().bytesPerAnswer});
    {
        const CapturedStderr captured;
        bool complete = false;
        const QList<LDAPEntry> entries = search(*source, QStringLiteral("(cn=Many Numbers)"), -1, &complete);
        // The entry has 12 values and the limit is 5. The flag speaks about entries, not values,
        // so it stays true although seven values are left out.
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries.first().value(QStringLiteral("telephonenumber")).size(), 5);
        EXPECT_TRUE(complete) << "every entry was read";
        EXPECT_EQ(captured.linesContaining(QStringLiteral("attr = 'telephonenumber': 12 values, keeping the first 5")).size(), 1);
        EXPECT_EQ(source->contactFromLDAPEntry(entries.first(), false)->numbersCount(), 5u);
    }

    // The data of one answer: the entries beyond it are left out, the rest delivered.
    const QString everybody = QStringLiteral("(objectClass=inetOrgPerson)");
    source->setAnswerLimits({100, LDAPAnswerLimits().bytesPerAnswer});
    // Counted with the usual byte limit, to show below that 700 bytes really cut something off.
    const qsizetype all = search(*source, everybody).size();
    source->setAnswerLimits({100, 700});
    {
        const CapturedStderr captured;
        bool complete = true;
        const QList<LDAPEntry> entries = search(*source, everybody, -1, &complete);
        // Some entries but not all: what fits is delivered and the flag turns false, where
        // throwing the whole answer away would give none.
        EXPECT_GT(entries.size(), 0);
        EXPECT_LT(entries.size(), all);
        EXPECT_FALSE(complete);
        EXPECT_EQ(captured.linesContaining(QStringLiteral("is larger than 700 bytes: keeping its first")).size(), 1);
    }
    EXPECT_NE(source->ldapConnection(), nullptr);
    // Finds the right entry only if nothing from the cut search is taken for the answer to this
    // one.
    EXPECT_EQ(search(*source, QStringLiteral("(cn=Mei Huang)")).size(), 1) << "the cut search left the session usable";

    // A single message larger than a whole answer may be fails the search.
    source->setAnswerLimits({100, 40});
    bool complete = true;
    // Here even the first message is above the limit of 40 bytes. Nothing can be delivered, so the
    // search fails and the connection is given up, unlike the cut at 700 bytes.
    EXPECT_FALSE(source->searchWithLDAPQueryString(QStringLiteral("(cn=Mei Huang)"), kBase, -1, complete).has_value());
    EXPECT_EQ(source->ldapConnection(), nullptr);
    // Puts the built-in limits back before the reconnect, so that its messages are not measured
    // against 40 bytes.
    source->setAnswerLimits({});
    EXPECT_TRUE(reconnect(*source));
}

// ---- The command-line tool agrees

TEST_F(LDAPSourceTest, LdapsearchFindsTheSameEntriesWithTheSameFilters)
{
    const QString ldapsearch = QStandardPaths::findExecutable(QStringLiteral("ldapsearch"));
    if (ldapsearch.isEmpty())
        GTEST_SKIP() << "ldapsearch is not installed (ldap-utils)";
    const auto source = connectedSource();
    ASSERT_NE(source->ldapConnection(), nullptr);
    // The filters come from the same functions the source uses. The tool then shows whether a
    // server reads them as intended, with the typed star in "r*" taken as a plain character.
    const QStringList filters{
        ldapSubstringFilter({QStringLiteral("r*")}, {QStringLiteral("cn"), QStringLiteral("o")}),
        ldapSubstringFilter({QStringLiteral("Example"), QStringLiteral("Ortiz")}, {QStringLiteral("cn"), QStringLiteral("o")}),
        ldapPhoneNumberFilter(ldapPhoneNumberFilterValue(QStringLiteral("301234567"), LDAPPhoneNumberSearchVersion::Wildcards),
                              {QStringLiteral("telephoneNumber"), QStringLiteral("homePhone"), QStringLiteral("mobile")}),
        ldapPhoneNumberFilter(ldapPhoneNumberFilterValue(QStringLiteral("301234567"), LDAPPhoneNumberSearchVersion::WildcardsMinusThree),
                              {QStringLiteral("telephoneNumber"), QStringLiteral("homePhone"), QStringLiteral("mobile")}),
    };
    for (const QString& filter : filters) {
        SCOPED_TRACE(filter.toStdString());
        const std::optional<QStringList> toolDNs = ldapsearchDNs(filter);
        // The tool was found above, so an empty result here is an error and no reason to skip.
        ASSERT_TRUE(toolDNs);
        QStringList sourceDNs;
        for (const LDAPEntry& entry : search(*source, filter))
            sourceDNs.append(entry.value(QStringLiteral("dn")).value(0));
        sourceDNs.sort();
        // Two empty lists would also be equal, so each filter has to find at least one entry for
        // the comparison to mean something.
        EXPECT_FALSE(sourceDNs.isEmpty());
        EXPECT_EQ(sourceDNs, *toolDNs);
    }
}

} // namespace
} // namespace velmor::test
