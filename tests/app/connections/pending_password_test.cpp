// A secret store that keeps its callers waiting (a desktop prompt nobody has answered):
// nothing waits for it, a line whose password is being read connects once the store
// answers, and quitting gives up what is still open without losing a password.

#include "connection_manager_fixture.h"

#include "connections/ConnectionPasswords.h"

#include "wait_until.h"

#include <QUuid>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace Qt::StringLiterals;

namespace velmor::test {
namespace {

const SecretAttributes kLineSecret{{u"kind"_s, u"connection"_s}, {u"connectionID"_s, u"desk"_s}};

// Lets the test's thread know when a store has returned on the thread that asked: its
// answer has not reached the main thread then, as long as the test runs no events.
class StoreWatch final : public SecretStore {
public:
    explicit StoreWatch(std::shared_ptr<SecretStore> inner)
        : m_inner(std::move(inner))
    {}

    bool store(const SecretAttributes& attributes, const QString& secret, SecretStoreError* error = nullptr) override
    {
        const bool done = m_inner->store(attributes, secret, error);
        const std::lock_guard lock(m_mutex);
        ++m_stores;
        m_changed.notify_all();
        return done;
    }
    std::optional<QString> lookup(const SecretAttributes& attributes, SecretStoreError* error = nullptr) override
    {
        return m_inner->lookup(attributes, error);
    }
    bool remove(const SecretAttributes& attributes, SecretStoreError* error = nullptr) override
    {
        return m_inner->remove(attributes, error);
    }
    void cancel() override { m_inner->cancel(); }

    // Blocks without running events until a store has returned.
    bool waitForAStore()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_stores > 0; });
    }

private:
    const std::shared_ptr<SecretStore> m_inner;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_stores = 0;
};

// Lets the first store through and keeps the later ones waiting until the test opens it
// (a second prompt the user has not answered yet).
class LaterStoresWait final : public SecretStore {
public:
    explicit LaterStoresWait(std::shared_ptr<SecretStore> inner)
        : m_inner(std::move(inner))
    {}

    bool store(const SecretAttributes& attributes, const QString& secret, SecretStoreError* error = nullptr) override
    {
        {
            std::unique_lock lock(m_mutex);
            if (m_stores++ > 0)
                m_changed.wait(lock, [this] { return m_open; });
        }
        return m_inner->store(attributes, secret, error);
    }
    std::optional<QString> lookup(const SecretAttributes& attributes, SecretStoreError* error = nullptr) override
    {
        return m_inner->lookup(attributes, error);
    }
    bool remove(const SecretAttributes& attributes, SecretStoreError* error = nullptr) override
    {
        return m_inner->remove(attributes, error);
    }
    void cancel() override
    {
        open();
        m_inner->cancel();
    }

    void open()
    {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    const std::shared_ptr<SecretStore> m_inner;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_stores = 0;
    bool m_open = false;
};

class PendingPasswordTest : public ConnectionManagerFixture {
protected:
    PendingPasswordTest()
    {
        installPlugins(Bundle::mainBundle()->builtInPlugInsPath(), {u"TestLine"_s});
        manager->registerPlugins();
        defaults().setObject(u"ConnectionDescription"_s,
                             Value(Array{Dictionary{{u"pluginIdentifier"_s, u"org.velmor.test.TestLine"_s},
                                                    {u"configuration"_s, Dictionary{{u"name"_s, u"Desk"_s},
                                                                                    {u"server"_s, u"pbx.example.org"_s},
                                                                                    {u"username"_s, u"alice"_s},
                                                                                    {u"Zone"_s, u"1"_s},
                                                                                    {u"isActive"_s, true},
                                                                                    {u"connectionID"_s, u"desk"_s}}}}}));
        secrets->store(kLineSecret, u"hunter2"_s);
    }

    // A new run whose secret store keeps its callers waiting.
    void startWithAPromptOpen(std::shared_ptr<SecretStore> store = nullptr)
    {
        secrets->hold();
        running = std::make_shared<PreferencesManager>();
        running->setSecretStore(store ? std::move(store) : secrets);
        ASSERT_TRUE(running->init()); // returns although the store does not answer
        manager->setPreferencesManager(running);
        manager->initiateConfiguredConnections();
        ASSERT_TRUE(waitUntil([this] { return secrets->waitingCount() == 1; }));
    }

    std::shared_ptr<QKTelephonyConnection> line() const { return manager->connectionList().connections().value(0); }

    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    std::shared_ptr<PreferencesManager> running;
};

TEST_F(PendingPasswordTest, ALineWhosePasswordIsBeingReadConnectsWhenTheAnswerComes)
{
    startWithAPromptOpen();
    ASSERT_TRUE(line());
    EXPECT_FALSE(line()->isConnected());
    EXPECT_TRUE(running->isConnectionPasswordPending(u"desk"_s));
    // Saving the settings meanwhile does not take the unread password for a cleared one.
    running->setConnectionConfigurations(Array{line()->configuration()->snapshot()});

    secrets->release();
    ASSERT_TRUE(waitUntil([this] { return line()->isConnected(); }));
    EXPECT_EQ(line()->configuration()->value(u"password"_s), Value(u"hunter2"_s));
    EXPECT_EQ(secrets->lookup(kLineSecret), u"hunter2"_s);
}

TEST_F(PendingPasswordTest, ALineWhoseReadFailsConnectsWithoutAPassword)
{
    startWithAPromptOpen();
    secrets->cancel(); // the user dismissed the prompt
    ASSERT_TRUE(waitUntil([this] { return line()->isConnected(); }));
    EXPECT_TRUE(line()->configuration()->value(u"password"_s).isNull());
    secrets->release();
}

TEST_F(PendingPasswordTest, QuittingGivesUpTheOpenRequestsAndKeepsAnUntakenPasswordInTheSettings)
{
    startWithAPromptOpen();
    running->updateDescriptionOfConnectionWithID(u"desk"_s, Dictionary{{u"password"_s, u"typed while waiting"_s}});
    EXPECT_EQ(running->pendingSecretRequests(), 2);

    running->abandonSecretRequests(); // returns although the store still holds its callers
    EXPECT_EQ(running->pendingSecretRequests(), 0);
    EXPECT_TRUE(readFile(defaults().persistentDomainPath()).contains("typed while waiting"))
        << "a password the store has not taken must not be lost";
    EXPECT_FALSE(line()->isConnected());
    secrets->release();
}

TEST_F(PendingPasswordTest, QuittingAfterTheStoreTookAPasswordBeforeItsAnswerArrivedLeavesNoCopyInTheSettings)
{
    const auto watch = std::make_shared<StoreWatch>(secrets);
    startWithAPromptOpen(watch);
    running->updateDescriptionOfConnectionWithID(u"desk"_s, Dictionary{{u"password"_s, u"typed while waiting"_s}});

    secrets->release(); // the user answers the prompt, and the program quits before it hears so
    ASSERT_TRUE(watch->waitForAStore());
    running->abandonSecretRequests();
    EXPECT_EQ(secrets->lookup(kLineSecret), u"typed while waiting"_s);
    EXPECT_FALSE(readFile(defaults().persistentDomainPath()).contains("typed while waiting")) << "the store keeps it";
}

TEST_F(PendingPasswordTest, AnEarlierStoreTakenDoesNotDropTheCopyOfALaterOneStillPending)
{
    const auto gate = std::make_shared<LaterStoresWait>(secrets);
    startWithAPromptOpen(gate);
    running->updateDescriptionOfConnectionWithID(u"desk"_s, Dictionary{{u"password"_s, u"first typed"_s}});
    running->updateDescriptionOfConnectionWithID(u"desk"_s, Dictionary{{u"password"_s, u"second typed"_s}});

    secrets->release(); // the first store is taken; the second waits
    ASSERT_TRUE(waitUntil([this] { return running->pendingSecretRequests() == 1; }));
    EXPECT_EQ(secrets->lookup(kLineSecret), u"first typed"_s);
    ASSERT_TRUE(defaults().synchronize());
    EXPECT_TRUE(readFile(defaults().persistentDomainPath()).contains("second typed")) << "not taken yet";

    gate->open();
    ASSERT_TRUE(waitUntil([this] { return running->pendingSecretRequests() == 0; }));
    EXPECT_EQ(secrets->lookup(kLineSecret), u"second typed"_s);
    ASSERT_TRUE(defaults().synchronize());
    const QByteArray settings = readFile(defaults().persistentDomainPath());
    EXPECT_FALSE(settings.contains("first typed"));
    EXPECT_FALSE(settings.contains("second typed"));
}

// Where the password is when the keyring is asked to take it: in clear in the settings
// file at launch (kept there by an earlier run without a keyring), or typed by the user
// while the keyring's prompt is open.
struct PasswordOrigin {
    const char* name;
    bool clearAtLaunch;
    const char* password;

    friend void PrintTo(const PasswordOrigin& origin, std::ostream* out) { *out << origin.name; }
};

class PasswordTheStoreHasNotTakenTest : public PendingPasswordTest, public testing::WithParamInterface<PasswordOrigin> {};

TEST_P(PasswordTheStoreHasNotTakenTest, StaysInTheSettingsFileUntilTheStoreHasIt)
{
    const QString password = QString::fromUtf8(GetParam().password);
    if (GetParam().clearAtLaunch) {
        secrets->remove(kLineSecret);
        Array descriptions = defaults().objectForKey(u"ConnectionDescription"_s).array();
        descriptions[0] = descriptions[0].inserting(u"configuration"_s,
                                                    descriptions[0].value(u"configuration"_s).inserting(u"password"_s, Value(password)));
        defaults().setObject(u"ConnectionDescription"_s, Value(descriptions));
    }
    startWithAPromptOpen();
    if (!GetParam().clearAtLaunch)
        running->updateDescriptionOfConnectionWithID(u"desk"_s, Dictionary{{u"password"_s, password}});
    ASSERT_TRUE(defaults().synchronize());
    EXPECT_TRUE(readFile(defaults().persistentDomainPath()).contains(password.toUtf8()))
        << "a crash while the store is pending must not lose the password";

    secrets->release();
    ASSERT_TRUE(waitUntil([this] { return running->pendingSecretRequests() == 0; }));
    EXPECT_EQ(secrets->lookup(kLineSecret), password);
    ASSERT_TRUE(defaults().synchronize());
    EXPECT_FALSE(readFile(defaults().persistentDomainPath()).contains(password.toUtf8())) << "the store keeps it";
}

INSTANTIATE_TEST_SUITE_P(Origins, PasswordTheStoreHasNotTakenTest,
                         testing::Values(PasswordOrigin{"InClearAtLaunch", true, "hunter2"},
                                         PasswordOrigin{"Typed", false, "typed while waiting"}),
                         [](const testing::TestParamInfo<PasswordOrigin>& origin) { return std::string(origin.param.name); });

} // namespace
} // namespace velmor::test
