// The update manager's version order and bookkeeping, and the update check's delegate:
// its version comparator and the connection-types parameter.

#include "connection_manager_fixture.h"

#include "update/UpdateManager.h"
#include "update/UpdaterDelegate.h"
#include "update/Updater.h"
#include "update/settings_keys.h"

#include "QKTelephony/QKIPPhoneTypeDescription.h"
#include "QKTelephony/QKVelmorPlugin.h"

#include "core/class_registry.h"

#include "captured_stderr.h"
#include "file_contents.h"

#include <gmock/gmock.h>

#include <optional>

using namespace velmor::settings;

using namespace Qt::StringLiterals;

namespace velmor::test {
namespace {

// Covers two different version orders and what is built on them. UpdateManager splits a version
// into runs and compares these as strings; init() uses that order to keep the highest version that
// ran in PreviousVersion. UpdaterDelegate serves an Updater: it orders versions by number, with a
// rule for a trailing "+", and builds the ConnectionTypes parameter from the connection manager's
// active lines. It needs its connection manager and init() before it is asked. The value none
// stands for an absent string, which is not the same as an empty one.
std::optional<QString> none = std::nullopt;

// A run lasts as long as the characters keep their type. Separators end it and are dropped, and
// each "+" is a run of its own: "126a1" gives 126, a, 1, and "126++2" gives four runs.
// Neighbouring separators add no empty run between them.
TEST(UpdateManagerVersions, SplitsVersionsIntoRuns)
{
    const struct {
        std::optional<QString> version;
        QStringList runs;
    } cases[] = {
        {u"126"_s, {u"126"_s}},
        {u"126+"_s, {u"126"_s, u"+"_s}},
        {u"126.1"_s, {u"126"_s, u"1"_s}},
        {u"126.1+"_s, {u"126"_s, u"1"_s, u"+"_s}},
        {u"126a"_s, {u"126"_s, u"a"_s}},
        {u"126a+"_s, {u"126"_s, u"a"_s, u"+"_s}},
        {u"126a1"_s, {u"126"_s, u"a"_s, u"1"_s}},
        {u"126,1,4"_s, {u"126"_s, u"1"_s, u"4"_s}},
        {u"126 1 4"_s, {u"126"_s, u"1"_s, u"4"_s}},
        {u"126..2"_s, {u"126"_s, u"2"_s}},
        {u"126++2"_s, {u"126"_s, u"+"_s, u"+"_s, u"2"_s}},
        {u"1.2."_s, {u"1"_s, u"2"_s, u""_s}}, // a final separator leaves an empty run
        {u".5"_s, {u"5"_s}},                  // a leading separator only divides
        {u"beta2"_s, {u"beta"_s, u"2"_s}},
        {u"1\u0663"_s, {u"1\u0663"_s}}, // any decimal digit belongs to a digit run
        {u""_s, {}},
        {none, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version.value_or(u"(null)"_s).toStdString());
        EXPECT_EQ(UpdateManager::splitVersionString(c.version), c.runs);
    }
}

// Digits are 0, the plus sign 1, separators 2 and everything else 3. The hyphen is no separator,
// and a string of more than one character falls into the last type as well.
TEST(UpdateManagerVersions, TypesOfCharacters)
{
    const struct {
        QString character;
        std::int32_t type;
    } cases[] = {
        {u"7"_s, 0}, {u"\u0663"_s, 0}, {u"+"_s, 1}, {u"."_s, 2}, {u","_s, 2}, {u" "_s, 2}, {u"a"_s, 3}, {u"-"_s, 3}, {u"ab"_s, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateManager::typeOfCharacter(c.character), c.type) << c.character.toStdString();
}

// The first run that differs decides; if one version runs out first, it is the lower, as 126 is
// below 126.1. In 3.9 against 3.10 the runs "9" and "1" differ in their first character, so 3.9 is
// higher. An absent version is below any other and equal to another absent one.
TEST(UpdateManagerVersions, ComparesRunByRunAsStrings)
{
    const struct {
        std::optional<QString> version;
        std::optional<QString> other;
        std::int64_t result;
    } cases[] = {
        {u"126"_s, u"127"_s, -1},
        {u"126"_s, u"126.1"_s, -1},
        {u"126.1.9"_s, u"126.1"_s, 1},
        {u"126.1.9++"_s, u"126.1.9++"_s, 0},
        {u"126.0.9"_s, u"126.1.9"_s, -1},
        {u"126+"_s, u"126.1"_s, -1}, // "+" orders before "1"
        {u"3.9"_s, u"3.10"_s, 1},    // runs are strings, not numbers
        {u"2.0"_s, u"2,0"_s, 0},     // separators only divide
        {u"2.0a"_s, u"2.0A"_s, 1},   // letter case counts
        {none, u"1"_s, -1},
        {u"-101"_s, none, 1},
        {none, none, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version.value_or(u"(null)"_s).toStdString() + " / " + c.other.value_or(u"(null)"_s).toStdString());
        EXPECT_EQ(UpdateManager::compareVersion(c.version, c.other), c.result);
        // Swapping the sides must turn the sign, so each row also checks the opposite order.
        EXPECT_EQ(UpdateManager::compareVersion(c.other, c.version), -c.result);
    }
}

TEST(UpdateManagerVersions, DiagnosticsLogEachSampleWithItsResult)
{
    UpdateManager manager;
    // Capturing has to begin before the diagnostics run, since their output goes to stderr and is
    // read back from there.
    CapturedStderr log;
    manager.testSplitVersionString();
    manager.testCompareVersion();
    const std::string text = log.text().toStdString();
    EXPECT_THAT(text, testing::HasSubstr("testSplitVersionString"));
    // The lists are printed one run per line, with the plus signs in quotes and plain numbers
    // without. The whole block is compared, so spacing and line ends count.
    EXPECT_THAT(text, testing::HasSubstr("input:    126++2\nexpected: (\n    126,\n    \"+\",\n    \"+\",\n    2\n)\n"
                                         "results:  (\n    126,\n    \"+\",\n    \"+\",\n    2\n)"));
    EXPECT_THAT(text, testing::HasSubstr("input: 126+ / 126.1\nexpected: -1\nresults:  -1"));
}

// The bundle's version and the stored PreviousVersion at start, and what start leaves.
class UpdateBookkeeping : public SettingsFixture {
protected:
    void setBundleVersion(const std::optional<QString>& version)
    {
        const QString bundle = applicationsFolder() + u"/Velmor"_s;
        Dictionary info{{u"CFBundleIdentifier"_s, u"org.velmor.test"_s}};
        // Without a version the key is left out altogether, so the bundle is valid but has no
        // version to report.
        if (version)
            info.insert(u"CFBundleShortVersionString"_s, *version);
        writePlist(bundle + u"/Info.plist"_s, info);
        // Set only after the plist is written, and before a test creates its manager, so that
        // init() finds the new version.
        Bundle::setMainBundle(Bundle::bundleWithPath(bundle));
    }
};

TEST_F(UpdateBookkeeping, TheHighestVersionThatRanIsKept)
{
    const struct {
        const char* what;
        std::optional<QString> stored;
        std::optional<QString> running;
        std::optional<QString> storedAfter;
    } cases[] = {
        {"first run", none, u"2.0"_s, u"2.0"_s},
        {"newer version", u"1.9"_s, u"2.0"_s, u"2.0"_s},
        {"same version", u"2.0"_s, u"2.0"_s, u"2.0"_s},
        {"older version", u"2.1"_s, u"2.0"_s, u"2.1"_s},
        {"by the string order", u"3.10"_s, u"3.9"_s, u"3.9"_s},
        {"no version in the bundle", u"2.0"_s, none, u"2.0"_s},
        {"no version at all", none, none, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The settings outlive a pass of the loop, so each case either writes the value or removes
        // it; otherwise the result of the case before would leak in.
        if (c.stored)
            defaults().setObject(PreviousVersion, Value(*c.stored));
        else
            defaults().removeObject(PreviousVersion);
        setBundleVersion(c.running);

        UpdateManager manager;
        ASSERT_TRUE(manager.init());

        EXPECT_EQ(defaults().stringForKey(PreviousVersion), c.storedAfter);
        // Looks at the value in the settings store as well as through defaults(), so a change kept
        // only in memory would not pass.
        EXPECT_EQ(storedSettings().value(PreviousVersion).stringValue(), c.storedAfter);
        EXPECT_EQ(manager.currentApplicationVersion(), c.running);
        EXPECT_EQ(manager.previousHighestApplicationVersion(), c.stored); // as found at start
    }
}

// Asks whether the earlier version is at most the given one. 2.0 against 2.0.1 holds because the
// shorter version is the lower when all its runs match.
TEST_F(UpdateBookkeeping, PreviousReleaseAgainstAVersion)
{
    UpdateManager manager;
    manager.setPreviousHighestApplicationVersion(u"2.0"_s);
    EXPECT_TRUE(manager.previousReleaseWasLessOrEqualToVersion(u"2.0"_s));
    EXPECT_TRUE(manager.previousReleaseWasLessOrEqualToVersion(u"2.0.1"_s));
    EXPECT_FALSE(manager.previousReleaseWasLessOrEqualToVersion(u"1.9"_s));
    manager.setPreviousHighestApplicationVersion(none); // never ran before
    // An absent version is below every other, so a first launch counts as earlier than even "0".
    EXPECT_TRUE(manager.previousReleaseWasLessOrEqualToVersion(u"0"_s));
}

// A plug-in that gives the name a test sets.
class NamedPlugin : public QKVelmorPlugin {
public:
    explicit NamedPlugin(QString name = {})
        : m_name(std::move(name))
    {}
    QString pluginName() const override { return m_name; }

private:
    QString m_name;
};

// The principal class of an IP-phone plug-in, and a connection that names its phone.
class IPPhonePlugin : public NamedPlugin {
public:
    IPPhonePlugin()
        : NamedPlugin(u"IP Phone"_s)
    {}
};
// Joins a connection and the phone-type interface in one object. An empty model stands for a phone
// that has no type to tell.
class PhoneConnection : public ScriptedConnection, public QKIPPhoneTypeDescription {
public:
    QString model;
    QString descriptionOfIPPhoneType() const override { return model; }
};

class UpdaterDelegateTest : public ConnectionManagerFixture {
protected:
    // Both the manager and the updater are in place before a test asks for anything; init() also
    // makes this object the updater's delegate.
    UpdaterDelegateTest()
    {
        delegate.setConnectionManager(manager);
        delegate.init(updater);
    }

    // The connection comes back with its own type, so a test can still set its model after adding
    // it; the parameter is built only when asked for. A null plug-in is allowed.
    template <class Connection = ScriptedConnection>
    std::shared_ptr<Connection> addLine(const QString& name, std::shared_ptr<QKVelmorPlugin> plugin, bool active = true)
    {
        auto connection = std::make_shared<Connection>();
        connection->initWithConfiguration(MutableDictionary::create(Dictionary{
                                              {u"name"_s, name}, {u"isActive"_s, active}, {u"connectionID"_s, QString(u"id-"_s + name)}}),
                                          std::move(plugin));
        connection->setScheduler(&scheduler);
        manager->connectionList().addConnection(connection);
        return connection;
    }

    // Gives the value of the single parameter, or nothing if the delegate returns none. On the way
    // it checks that the key is also the display key and that both values agree.
    std::optional<QString> connectionTypes(bool sendingSystemProfile = true)
    {
        const std::optional<Array> parameters = delegate.feedParametersForUpdater(updater, sendingSystemProfile);
        if (!parameters)
            return std::nullopt;
        // EXPECT and not ASSERT: a fatal assertion returns without a value and so does not compile
        // in a function that has a result.
        EXPECT_EQ(parameters->size(), 1);
        const Value parameter = parameters->value(0);
        EXPECT_EQ(parameter.value(u"key"_s), Value("ConnectionTypes"));
        EXPECT_EQ(parameter.value(u"displayKey"_s), Value("ConnectionTypes"));
        EXPECT_EQ(parameter.value(u"displayValue"_s), parameter.value(u"value"_s));
        return parameter.value(u"value"_s).string();
    }

    // Declared before the delegate and so destroyed after it, because the delegate takes itself
    // off its updater when it goes.
    Updater updater;
    UpdaterDelegate delegate;
};

TEST_F(UpdaterDelegateTest, TheParameterNamesThePlugInsOfTheActiveConnections)
{
    EXPECT_EQ(connectionTypes(), u"No connections"_s);

    // An inactive line does not add its plug-in's name, but it changes the answer from no
    // connections to no active ones.
    addLine(u"Office"_s, std::make_shared<NamedPlugin>(u"A"_s), false);
    EXPECT_EQ(connectionTypes(), u"No active connections"_s);

    addLine(u"Desk"_s, std::make_shared<NamedPlugin>(u"A"_s));
    addLine(u"Home"_s, std::make_shared<NamedPlugin>(u"B"_s));
    addLine(u"Bare"_s, nullptr); // no plug-in: an empty name
    // The names stand in the order of adding, joined by commas. Desk gives A, Home gives B and
    // Bare an empty name, hence the comma at the end; the inactive Office adds no second A.
    EXPECT_EQ(connectionTypes(), u"A,B,"_s);
}

TEST_F(UpdaterDelegateTest, NoParameterWithoutTheSystemProfile)
{
    addLine(u"Desk"_s, std::make_shared<NamedPlugin>(u"A"_s));
    EXPECT_EQ(connectionTypes(false), std::nullopt);

    // The update check asks with the user's setting.
    defaults().setObject(UpdateSendsSystemProfile, Value(false));
    // Here the updater itself reads the setting and asks its delegate; where the delegate gives
    // nothing, the updater returns an empty list.
    EXPECT_TRUE(updater.feedParameters().isEmpty());
    defaults().setObject(UpdateSendsSystemProfile, Value(true));
    EXPECT_EQ(updater.feedParameters().size(), 1);
}

TEST_F(UpdaterDelegateTest, AnIPPhoneLineNamesItsPhone)
{
    // Static, so the type is registered once per process and a repeated run of this test uses the
    // first result.
    static const bool registered = ClassRegistry::shared().registerType<IPPhonePlugin>(u"QKIPPhonePlugin"_s);
    ASSERT_TRUE(registered);
    addLine<PhoneConnection>(u"Desk"_s, std::make_shared<IPPhonePlugin>())->model = u"Desk 300"_s;
    addLine<PhoneConnection>(u"Hall"_s, std::make_shared<IPPhonePlugin>()); // no model: the name alone
    // The same interface on a connection of another plug-in adds nothing.
    addLine<PhoneConnection>(u"Other"_s, std::make_shared<NamedPlugin>(u"C"_s))->model = u"Desk 300"_s;
    // The phone follows in brackets only if the plug-in is the IP-phone one and the model is not
    // empty. Each line has its own entry, even where the plug-in is the same.
    EXPECT_EQ(connectionTypes(), u"IP Phone (Desk 300),IP Phone,C"_s);
}

// A trailing "+" counts like a further ".0": 2.0+ equals 2.0.0, and 5.1+ is below 5.1.1 yet above
// the bare 5.1. Numbers are compared as numbers, so 1.10 is above 1.9, the reverse of the string
// order in UpdateManager. A letter suffix makes a version lower, as 1.0b is below 1.0.
TEST_F(UpdaterDelegateTest, OrdersVersionsWithATrailingPlusAsZero)
{
    const struct {
        QString version;
        QString other;
        int result;
    } cases[] = {
        {u"2.0+"_s, u"2.0.0"_s, 0}, {u"5.1+"_s, u"5.1.1"_s, -1},
        {u"5.1+"_s, u"5.1"_s, 1},   {u"1.10"_s, u"1.9"_s, 1}, // the standard order reads numbers
        {u"1.0b"_s, u"1.0"_s, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString(c.version + u" / "_s + c.other).toStdString());
        EXPECT_EQ(delegate.compareVersion(c.version, c.other), c.result);
        EXPECT_EQ(updater.compareVersion(c.version, c.other), c.result); // the check asks its delegate
    }
}

TEST_F(UpdaterDelegateTest, TheDelegateRegistersItselfUntilItGoes)
{
    // Uses an updater of its own, since the fixture's one already has a delegate. The inner block
    // ends the delegate's life while the updater lives on.
    Updater check;
    {
        UpdaterDelegate temporary;
        temporary.init(check);
        EXPECT_EQ(check.delegate(), &temporary);
        EXPECT_EQ(check.compareVersion(u"2.0+"_s, u"2.0.0"_s), 0);
    }
    // The destructor must clear the pointer, or the two calls below would reach an object that no
    // longer exists.
    EXPECT_EQ(check.delegate(), nullptr);
    EXPECT_TRUE(check.feedParameters().isEmpty());
    // The pair that was equal a moment ago now differs, which shows that the updater has fallen
    // back to its own order.
    EXPECT_NE(check.compareVersion(u"2.0+"_s, u"2.0.0"_s), 0); // the standard order has no "+" rule
}

} // namespace
} // namespace velmor::test
