// Plug-in bundles loaded from a folder as the application loads them: the plug-in object
// and what it reads from its bundle, and the bundles that must be refused.

#include "telephony_test_support.h"

#include "core/bundle.h"
#include "core/exception.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace velmor;
using namespace velmor::test;
using namespace Qt::StringLiterals;

namespace {

// Runs bundle folders through QKTelephonyPluginLoader and checks both outcomes. A bundle that is
// accepted yields a plug-in object whose identity, defaults and capabilities are compared with
// what its bundle holds. A refused one yields null and one log line, so those tests start
// capturing standard error before the load. They then ask ClassRegistry::shared() whether a class
// of the bundle became known; that registry outlives a single test, so the answer also depends on
// what ran earlier in the process.
TEST(PluginBundle, LoadsThePrincipalClassWithItsIdentityAndDefaults)
{
    const std::shared_ptr<QKVelmorPlugin> plugin = testLinePlugin();
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->className(), u"TestLinePlugin"_s);
    // The expected side is canonical, with symbolic links resolved, so the bundle must report its
    // real folder even if the test path leads through a link.
    EXPECT_EQ(plugin->pluginBundle()->bundlePath(), QFileInfo(installedPluginBundle(u"TestLine"_s)).canonicalFilePath());
    EXPECT_EQ(plugin->pluginIdentifier(), std::optional<QString>(u"org.velmor.test.TestLine"_s));
    EXPECT_EQ(plugin->pluginName(), u"Test Line"_s);
    EXPECT_EQ(plugin->pluginVersionString(), std::optional<QString>(u"2.4.1"_s));
    // Put together from the two values above: the name "Test Line", then the version 2.4.1 in
    // brackets.
    EXPECT_EQ(plugin->pluginTypeAndVersionString(), u"Test Line (plugin: 2.4.1)"_s);
    EXPECT_EQ(plugin->connectionClassName(), u"TestLineConnection"_s);
    EXPECT_FALSE(plugin->needsAuthorization());

    const MutableDictionary::Ptr defaults = plugin->defaultConfiguration();
    EXPECT_EQ(defaults->value(u"server"_s), Value(u"pbx.example.org"_s));
    EXPECT_EQ(defaults->value(u"port"_s), Value(5060));
    EXPECT_EQ(defaults->value(u"isActive"_s), Value(true));

    EXPECT_EQ(plugin->capabilities().value(u"usesServer"_s), Value(true));
    // This capability comes through as the string "YES" while usesServer is a boolean: the
    // dictionary hands values on without bringing them to one type.
    EXPECT_EQ(plugin->capabilities().value(u"usesPort"_s), Value(u"YES"_s));
}

TEST(PluginBundle, EveryDefaultConfigurationIsAFreshCopy)
{
    const std::shared_ptr<QKVelmorPlugin> plugin = testLinePlugin();
    ASSERT_TRUE(plugin);
    const MutableDictionary::Ptr first = plugin->defaultConfiguration();
    const MutableDictionary::Ptr second = plugin->defaultConfiguration();
    // Compares the pointers, not the contents: two equal dictionaries must still be two objects.
    ASSERT_NE(first, second);

    // A change to one copy could leak to three places, checked in turn: the copy made before it, a
    // copy made after it, and the bundle's own info dictionary.
    first->setValue(u"server"_s, u"changed"_s);
    EXPECT_EQ(second->value(u"server"_s), Value(u"pbx.example.org"_s));
    EXPECT_EQ(plugin->defaultConfiguration()->value(u"server"_s), Value(u"pbx.example.org"_s));
    EXPECT_EQ(plugin->pluginBundle()->infoDictionary().value(u"QKConnectionDefaults"_s).value(u"server"_s), Value(u"pbx.example.org"_s));
}

TEST(PluginBundle, LoadingTheSameFolderAgainGivesTheSameBundle)
{
    const auto first = QKTelephonyPluginLoader::loadBundle(installedPluginBundle(u"TestLine"_s));
    // The trailing slash makes a different path string for the same folder, so the bundle cannot
    // be recognised by comparing the raw text.
    const auto second = QKTelephonyPluginLoader::loadBundle(installedPluginBundle(u"TestLine"_s) + u"/"_s);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->bundle, second->bundle);
    EXPECT_EQ(second->principalClassName, u"TestLinePlugin"_s);
}

TEST(PluginBundle, ConnectionErrorTextNamesTheConnectionBetweenQuotes)
{
    const std::shared_ptr<QKVelmorPlugin> plugin = testLinePlugin();
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->pluginConnectionErrorStringWithConnectionName(u"Office"_s),
              u"Could not connect to telephony server or device. Please check the settings of the connection 'Office'."_s);
}

TEST(PluginBundle, APluginThatOverridesNothingIsAGenericPluginThatCannotNameItsConnectionClass)
{
    const std::shared_ptr<QKVelmorPlugin> plugin = QKTelephonyPluginLoader::loadPlugin(installedPluginBundle(u"NoOverride"_s));
    ASSERT_TRUE(plugin);
    EXPECT_EQ(plugin->pluginName(), u"Generic Plugin"_s);
    EXPECT_EQ(plugin->pluginTypeAndVersionString(), u"Generic Plugin (plugin: 1.0)"_s);
    // Without QKConnectionDefaults and QKPluginCapabilities.
    EXPECT_EQ(plugin->defaultConfiguration()->count(), 0);
    // The two missing entries look different to a caller: the defaults are still a dictionary
    // object with no entries, the capabilities are a null value.
    EXPECT_TRUE(plugin->capabilities().isNull());

    // Starts after the load, so that only the lines of the failing call are counted.
    CapturedStderr log;
    try {
        (void)plugin->connectionClassName();
        // FAIL leaves the test at once, so the log is examined only when the exception was really
        // thrown.
        FAIL() << "connectionClassName returned";
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), u"QKMustOverrideMethodException"_s);
        EXPECT_EQ(e.reason(), u"You must overwrite connectionClassName in your plugin subclass."_s);
    }
    const QStringList lines = log.linesContaining(u"*** Assertion failure in"_s);
    ASSERT_EQ(lines.size(), 1) << log.text().toStdString();
    // The line names the class of the object, NoOverridePlugin, although the check sits in
    // QKVelmorPlugin.cpp.
    EXPECT_TRUE(lines.first().contains(u"-[NoOverridePlugin connectionClassName]"_s)) << lines.first().toStdString();
    // Tied to the place of the check in the source: adding or removing lines above it in
    // QKVelmorPlugin.cpp means changing the 109 here.
    EXPECT_TRUE(lines.first().contains(u"QKVelmorPlugin.cpp:109"_s)) << lines.first().toStdString();
}

// A bundle that must not be used: refused with a log line that names it, and nothing of
// its code made part of the process.
struct RefusedBundle {
    // Folder name without its extension. It also becomes part of the test's name, so it may hold
    // only letters, digits and underscores.
    const char* bundle;
    const char* logged;           // part of the refusal line
    const char* classNeverLoaded; // a class of its shared object that must stay unknown, or null
};

// GoogleTest finds this by the argument's type and uses it in its messages; without it a case
// would be shown as raw bytes. It has to stay in the namespace of RefusedBundle.
void PrintTo(const RefusedBundle& c, std::ostream* out)
{
    *out << c.bundle;
}

class RefusedPluginBundle : public testing::TestWithParam<RefusedBundle> {};

TEST_P(RefusedPluginBundle, IsRefusedWithALogLine)
{
    const RefusedBundle& c = GetParam();
    CapturedStderr log;
    EXPECT_EQ(QKTelephonyPluginLoader::loadPlugin(installedPluginBundle(QString::fromUtf8(c.bundle))), nullptr);
    const QStringList lines = log.linesContaining(QString::fromUtf8(c.logged));
    ASSERT_EQ(lines.size(), 1) << log.text().toStdString();
    // The folder name must be on the same line as the reason, so that the log tells which bundle
    // was refused.
    EXPECT_TRUE(lines.first().contains(QString::fromUtf8(c.bundle) + u".velmorconnection"_s));
    if (c.classNeverLoaded) {
        EXPECT_FALSE(ClassRegistry::shared().contains(QString::fromUtf8(c.classNeverLoaded)));
    }
}

// The last argument names each case after its bundle, as in
// Bundles/RefusedPluginBundle.IsRefusedWithALogLine/WrongContract, instead of by its index.
INSTANTIATE_TEST_SUITE_P(Bundles, RefusedPluginBundle,
                         testing::Values(RefusedBundle{"WrongContract", "was built for plugin contract version 99", "WrongContractPlugin"},
                                         RefusedBundle{"MissingPrincipal", "its principal class MissingPrincipalPlugin does not exist",
                                                       nullptr},
                                         RefusedBundle{"NoSuchBundle", "does not exist", nullptr}),
                         [](const testing::TestParamInfo<RefusedBundle>& param) { return std::string(param.param.bundle); });

TEST(PluginBundle, ASharedObjectThatOthersMayWriteIsNotLoaded)
{
    // A copy of the working bundle whose shared object anybody could have replaced.
    QTemporaryDir folder;
    const QString bundle = folder.filePath(u"Writable.velmorconnection"_s);
    QDir().mkpath(bundle);
    // The shared object is the one of WrongContract under a new file name, which is why the last
    // check looks for WrongContractPlugin.
    QFile::copy(installedPluginBundle(u"WrongContract"_s) + u"/WrongContract.so"_s, bundle + u"/Writable.so"_s);
    QFile info(installedPluginBundle(u"NoOverride"_s) + u"/Info.plist"_s);
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    QByteArray plist = info.readAll();
    // Replaces every occurrence, so a longer name such as NoOverridePlugin would become
    // WritablePlugin.
    plist.replace("NoOverride", "Writable");
    QFile out(bundle + u"/Info.plist"_s);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(plist);
    // Closing flushes the buffered text; the loader reads the file while `out` still exists.
    out.close();
    // Adds one bit to the permissions the copy already has, so the extra write permission is the
    // only thing changed about them.
    QFile::setPermissions(bundle + u"/Writable.so"_s, QFile::permissions(bundle + u"/Writable.so"_s) | QFileDevice::WriteOther);

    CapturedStderr log;
    EXPECT_EQ(QKTelephonyPluginLoader::loadPlugin(bundle), nullptr);
    EXPECT_EQ(log.linesContaining(u"is writable by others - not loaded"_s).size(), 1) << log.text().toStdString();
    // Its shared object was never opened, so its class is unknown.
    EXPECT_FALSE(ClassRegistry::shared().contains(u"WrongContractPlugin"_s));
}

} // namespace
