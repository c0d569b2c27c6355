/*
 * Runs the store under test against a real secret service on a private bus, and against a bus that
 * has no such service. The fixture's cases write through the store and read back through it; where
 * the number or attributes of items matter, they also ask the service helper, which does not go
 * through the store. One process can have only one kind of bus, so when all cases run in one
 * process, the kind asked for second is skipped.
 */
#include "system/libsecret_store.h"

#include "private_secret_service.h"

#include <gtest/gtest.h>

namespace {

using velmor::LibsecretStore;
using velmor::SecretAttributes;
using velmor::SecretStoreError;
using velmor::test::PrivateSecretService;

// Every case talks to the Secret Service of its own private bus; none runs without it.
class LibsecretStoreTest : public testing::Test {
protected:
    // The first call of service() starts the bus and the keyring and sets the bus address in the
    // environment, so it has to come before a test uses the store. A skip here also keeps the test
    // body from running.
    void SetUp() override
    {
        if (!service().isRunning())
            GTEST_SKIP() << "No private Secret Service could be started: " << service().failure().toStdString();
    }
    static PrivateSecretService& service() { return PrivateSecretService::shared(); }

    // The service helper compares raw attributes, and libsecret records the schema's name as one
    // more of them. Adding it limits a search to items of this schema; the map is taken by value,
    // so the caller's stays without it.
    static SecretAttributes withSchema(SecretAttributes attributes)
    {
        attributes.insert(QStringLiteral("xdg:schema"), LibsecretStore::schemaName());
        return attributes;
    }

    // New for each test, while the items stay in the service for as long as the process runs. A
    // test that counts items therefore needs attributes that no other test leaves behind.
    LibsecretStore store;
};

TEST_F(LibsecretStoreTest, StoringReplacesTheItemInOneStep)
{
    const SecretAttributes ldap{{"kind", "ldap"}, {"server", "ldap.bücher.example:636"}, {"user", "cn=Jürgen Groß,dc=example,dc=org"}};
    SecretStoreError error;
    ASSERT_TRUE(store.store(ldap, QStringLiteral("first"), &error)) << error.message.toStdString();
    EXPECT_EQ(error.kind, SecretStoreError::Kind::None);
    ASSERT_TRUE(store.store(ldap, QStringLiteral("pässwörd"), &error)) << error.message.toStdString();

    EXPECT_EQ(store.lookup(ldap, &error), QStringLiteral("pässwörd"));
    // The helper answers -1 when its search fails, so this also tells a failed search from a good
    // one.
    EXPECT_EQ(service().itemCount(withSchema(ldap)), 1); // replaced, not added beside

    ASSERT_TRUE(store.remove(ldap, &error)) << error.message.toStdString();
    // An empty answer alone could also mean a failed call; only the kind tells that the item is
    // missing.
    EXPECT_FALSE(store.lookup(ldap, &error));
    EXPECT_EQ(error.kind, SecretStoreError::Kind::NotFound);
    EXPECT_TRUE(store.remove(ldap, &error)); // nothing left to remove is no failure
}

// Another program's item with our attributes and some of its own: storing changes its
// secret and keeps what it has besides.
TEST_F(LibsecretStoreTest, StoringOverAnotherProgramsItemKeepsItsOtherAttributes)
{
    const SecretAttributes line{{"kind", "connection"}, {"connectionID", "0B5E1D8A-0000-4000-8000-00000000F00D"}};
    // Four attributes in all: the two of `line`, the schema's name and one that the store knows
    // nothing of.
    SecretAttributes theirs = withSchema(line);
    theirs.insert(QStringLiteral("application"), QStringLiteral("another program"));
    ASSERT_TRUE(service().createItem(QStringLiteral("Their item"), theirs, "theirs"));

    SecretStoreError error;
    ASSERT_TRUE(store.store(line, QStringLiteral("ours"), &error)) << error.message.toStdString();
    EXPECT_EQ(store.lookup(line), QStringLiteral("ours"));
    // The search matches items that have at least these three attributes, so a second item stored
    // beside theirs would make the count 2.
    EXPECT_EQ(service().itemCount(withSchema(line)), 1);
    EXPECT_EQ(service().itemAttributes(withSchema(line)), theirs);
    ASSERT_TRUE(store.remove(line));
}

TEST_F(LibsecretStoreTest, AttributesMatchWithTheirWholeText)
{
    const SecretAttributes full{{"kind", "ldap"}, {"server", "ldap.example.org"}, {"user", "cn=Jürgen Groß,ou=Sales,dc=example"}};
    ASSERT_TRUE(store.store(full, QStringLiteral("secret")));

    // Each entry differs from `full` in just one attribute, so a match would show that this
    // attribute was compared in part or not at all.
    const std::pair<const char*, SecretAttributes> others[] = {
        {"a leading part of the user", {{"kind", "ldap"}, {"server", "ldap.example.org"}, {"user", "cn=Jürgen Groß"}}},
        {"a leading part of the server", {{"kind", "ldap"}, {"server", "ldap.example"}, {"user", "cn=Jürgen Groß,ou=Sales,dc=example"}}},
        {"another kind", {{"kind", "connection"}, {"server", "ldap.example.org"}, {"user", "cn=Jürgen Groß,ou=Sales,dc=example"}}},
    };
    for (const auto& [what, attributes] : others) {
        SCOPED_TRACE(what);
        SecretStoreError error;
        EXPECT_FALSE(store.lookup(attributes, &error));
        EXPECT_EQ(error.kind, SecretStoreError::Kind::NotFound);
    }
    // Shows that the misses above came from the comparison and not from a lost item.
    EXPECT_EQ(store.lookup(full), QStringLiteral("secret"));
}

TEST_F(LibsecretStoreTest, ConnectionAndLdapItemsStayApart)
{
    const SecretAttributes ldap{{"kind", "ldap"}, {"server", "s"}, {"user", "u"}};
    const SecretAttributes connection{{"kind", "connection"}, {"connectionID", "5F1C6A2E-0000-4000-8000-000000000001"}};
    ASSERT_TRUE(store.store(ldap, QStringLiteral("ldap secret")));
    ASSERT_TRUE(store.store(connection, QStringLiteral("line secret")));
    EXPECT_EQ(store.lookup(ldap), QStringLiteral("ldap secret"));
    EXPECT_EQ(store.lookup(connection), QStringLiteral("line secret"));
    // Removing one kind must leave the item of the other kind in place.
    ASSERT_TRUE(store.remove(connection));
    EXPECT_EQ(store.lookup(ldap), QStringLiteral("ldap secret"));
}

TEST_F(LibsecretStoreTest, AttributesOutsideTheSchemaAreRefused)
{
    SecretStoreError error;
    EXPECT_FALSE(store.store({{"kind", "ldap"}, {"host", "x"}}, QStringLiteral("secret"), &error));
    EXPECT_EQ(error.kind, SecretStoreError::Kind::Failed);
    EXPECT_TRUE(error.message.contains(QStringLiteral("host")));
    // Failed rather than NotFound, so that a wrong attribute name is not taken for a secret that
    // was never stored.
    EXPECT_FALSE(store.lookup({{"port", "389"}}, &error));
    EXPECT_EQ(error.kind, SecretStoreError::Kind::Failed);
}

// Does without the fixture, whose SetUp would start the bus with a keyring and so rule out the one
// needed here.
TEST(LibsecretStoreWithoutService, ABusWithoutSecretServiceIsReportedAsUnavailable)
{
    PrivateSecretService& bus = PrivateSecretService::busWithoutSecretService();
    if (!bus.isRunning())
        GTEST_SKIP() << "No private bus could be started: " << bus.failure().toStdString();
    LibsecretStore store;
    SecretStoreError error;
    EXPECT_FALSE(store.store({{"kind", "ldap"}, {"server", "s"}, {"user", "u"}}, QStringLiteral("secret"), &error));
    EXPECT_EQ(error.kind, SecretStoreError::Kind::ServiceUnavailable) << error.message.toStdString();
    EXPECT_FALSE(store.lookup({{"kind", "ldap"}, {"server", "s"}, {"user", "u"}}, &error));
    EXPECT_EQ(error.kind, SecretStoreError::Kind::ServiceUnavailable) << error.message.toStdString();
}

} // namespace
