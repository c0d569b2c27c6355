// The connection list: unique names as connections are added, the name set after
// removals and renames, look-up by name, and the status rebuild after every change.

#include "connection_manager_fixture.h"

#include "connections/ConnectionList.h"

#include "QKTelephony/QKTelephonyConnectionManager.h"
#include "QKTelephony/QKVelmorPlugin.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace velmor::test {
namespace {

// Counts the status rebuilds the list asks for, so the list can be tested without a real manager.
class CountingManager final : public QKTelephonyConnectionManager {
public:
    int updates = 0;
    void updateConnectionsState() override { ++updates; }
    bool systemIsAwake() override { return true; }
    void systemWillSleep() override {}
    void systemWokeUp() override {}
};

class ConnectionListTest : public testing::Test {
protected:
    // Without a name the key is left out altogether. That differs from an empty name, which is
    // kept and numbered like any other.
    std::shared_ptr<ScriptedConnection> connection(const std::optional<QString>& name, std::shared_ptr<QKVelmorPlugin> plugin = nullptr)
    {
        Dictionary settings;
        if (name)
            settings.insert(QStringLiteral("name"), *name);
        auto made = std::make_shared<ScriptedConnection>();
        made->initWithConfiguration(MutableDictionary::create(settings), plugin);
        return made;
    }
    std::shared_ptr<ScriptedConnection> add(const std::optional<QString>& name, std::shared_ptr<QKVelmorPlugin> plugin = nullptr)
    {
        auto made = connection(name, std::move(plugin));
        list.addConnection(made);
        return made;
    }
    QStringList names() const
    {
        QStringList result;
        for (const auto& listed : list.connections())
            result.append(listed->name().value_or(QStringLiteral("<none>")));
        return result;
    }

    // Declared before the list, which holds a pointer to it: members are constructed in this order
    // and destroyed in reverse, so the manager outlives the list.
    CountingManager manager;
    ConnectionList list{&manager};
};

TEST_F(ConnectionListTest, NamesAreMadeUniqueAsConnectionsAreAdded)
{
    struct Case {
        const char* title;
        QList<std::optional<QString>> added;
        QStringList expected;
    };
    // The first user of a name keeps it, and later ones get a blank and the lowest free number
    // from 1. With "Office 1" listed already, the first "Office" is free as it stands, and the
    // next one skips 1 and becomes "Office 2". The empty name follows the same rule and gives "
    // 1".
    const Case cases[] = {
        {"three of one name", {u"Office"_s, u"Office"_s, u"Office"_s}, {"Office", "Office 1", "Office 2"}},
        {"letter case counts", {u"office"_s, u"Office"_s}, {"office", "Office"}},
        {"blanks count", {u"Office "_s, u"Office"_s}, {"Office ", "Office"}},
        {"a numbered form taken already", {u"Office 1"_s, u"Office"_s, u"Office"_s}, {"Office 1", "Office", "Office 2"}},
        {"the empty name", {u""_s, u""_s}, {"", " 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // A new list for each case, since names from an earlier case would otherwise count as
        // taken.
        ConnectionList fresh(&manager);
        for (const auto& name : c.added) {
            auto made = connection(name);
            fresh.addConnection(made);
        }
        QStringList listed;
        for (const auto& made : fresh.connections())
            listed.append(made->name().value_or(QString()));
        EXPECT_EQ(listed, c.expected);
        // The separate set of names must match the names the connections carry, because uniqueness
        // is decided by it.
        EXPECT_EQ(fresh.connectionNames(), QSet<QString>(c.expected.begin(), c.expected.end()));
    }
}

TEST_F(ConnectionListTest, AConnectionWithoutANameTakesItsPluginsName)
{
    const auto plugin = std::make_shared<QKVelmorPlugin>(); // "Generic Plugin"
    const auto first = add(std::nullopt, plugin);
    const auto second = add(std::nullopt, plugin);

    EXPECT_EQ(names(), (QStringList{"Generic Plugin", "Generic Plugin 1"}));
    // Written into the settings, so that it is stored with them.
    EXPECT_EQ(first->configuration()->value(u"name"_s), Value("Generic Plugin"));
    EXPECT_EQ(second->configuration()->value(u"name"_s), Value("Generic Plugin 1"));
}

TEST_F(ConnectionListTest, TheLowestFreeNumberIsGivenAgainAfterARemoval)
{
    add(u"Office"_s);
    const auto numbered = add(u"Office"_s);
    add(u"Office"_s);
    // Takes "Office 1" away and leaves a gap between "Office" and "Office 2". The next connection
    // fills the gap in numbering but goes to the end of the list.
    list.removeConnection(numbered);

    add(u"Office"_s);

    EXPECT_EQ(names(), (QStringList{"Office", "Office 2", "Office 1"}));
}

TEST_F(ConnectionListTest, AllNumberedFormsTakenGiveTheNameABlankAndAUuid)
{
    add(u"Office"_s);
    // A rename without an old name just marks the new one as taken, which fills the numbers 1 to
    // 100000 without creating that many connections.
    for (int n = 1; n <= 100000; ++n)
        list.connectionWasRenamed(std::nullopt, QStringLiteral("Office %1").arg(n));

    const QString unique = list.uniqueConnectionNameForConnectionName(u"Office"_s, u" "_s);

    // The UUID is in upper case and without braces, after the separator passed in.
    static const QRegularExpression uuid(u"^Office [0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s);
    EXPECT_TRUE(uuid.match(unique).hasMatch()) << unique.toStdString();
}

TEST_F(ConnectionListTest, IndexOfConnectionWithName)
{
    add(u"Office"_s);
    add(u"Home"_s);

    EXPECT_EQ(list.indexOfConnectionWithName(u"Office"_s), 0);
    EXPECT_EQ(list.indexOfConnectionWithName(u"Home"_s), 1);
    EXPECT_EQ(list.indexOfConnectionWithName(u"home"_s), ConnectionList::NotFound);
    // NotFound is the largest qint64 and not -1, so a test for a negative index would miss it.
    EXPECT_EQ(ConnectionList::NotFound, std::numeric_limits<qint64>::max());
}

TEST_F(ConnectionListTest, ARenamedConnectionFreesItsOldName)
{
    const auto office = add(u"Office"_s);
    // Changing the setting does not tell the list. The call after it has to follow, or "Office"
    // would stay taken and "Desk" unknown to the name set.
    office->configuration()->setValue(u"name"_s, u"Desk"_s);
    list.connectionWasRenamed(u"Office"_s, u"Desk"_s);

    add(u"Office"_s);

    EXPECT_EQ(names(), (QStringList{"Desk", "Office"}));
    EXPECT_EQ(list.indexOfConnectionWithName(u"Desk"_s), 0);
    EXPECT_EQ(list.indexOfConnectionWithName(u"Office"_s), 1);
}

TEST_F(ConnectionListTest, ANameSharedByTwoConnectionsStaysWhileOneStillHasIt)
{
    const auto office = add(u"Office"_s);
    const auto home = add(u"Home"_s);
    // Edited names meet before they are made unique again.
    office->configuration()->setValue(u"name"_s, u"Home"_s);
    // Now both connections are called Home, while a set holds the name once. Removing one must not
    // free it while the other still uses it.
    list.connectionWasRenamed(u"Office"_s, u"Home"_s);

    list.removeConnection(home);

    EXPECT_TRUE(list.connectionNames().contains(u"Home"_s));
    // Index 0 is office, which carries the name after its edit.
    EXPECT_EQ(list.indexOfConnectionWithName(u"Home"_s), 0);
}

TEST_F(ConnectionListTest, EveryChangeRebuildsTheStatusButANullConnectionChangesNothing)
{
    const auto office = add(u"Office"_s);
    EXPECT_EQ(manager.updates, 1);

    // A null connection is ignored before anything changes, so there is neither an entry nor a
    // status rebuild.
    list.addConnection(nullptr);
    EXPECT_EQ(manager.updates, 1);
    EXPECT_EQ(list.connections().size(), 1);

    list.removeConnection(office);
    // The count goes from 1 to 2: one rebuild for the addition and one for the removal.
    EXPECT_EQ(manager.updates, 2);
    EXPECT_TRUE(list.connections().isEmpty());
    EXPECT_TRUE(list.connectionNames().isEmpty());
}

} // namespace
} // namespace velmor::test
