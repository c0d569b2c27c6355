// Registering the telephony plug-ins of the four PlugIns folders: real bundles, linked
// into folders of the test's own.

#include "connection_manager_fixture.h"

#include "QKTelephony/QKVelmorPlugin.h"

#include "core/bundle.h"

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace velmor::test {
namespace {

// Each case puts bundles into plug-in folders, calls registerPlugins() on the fixture's manager
// and reads back the plug-ins it holds, often with the log as well. Trace keys, bundles and folder
// modes have to be in place before that call, and a CapturedStderr has to exist by then to catch
// its messages. The path helpers build both the install folders and the paths expected in the log,
// so the two agree.
class PluginRegistrationTest : public ConnectionManagerFixture {
protected:
    static QString appPlugIns() { return Bundle::mainBundle()->builtInPlugInsPath(); }
    static QString userPlugIns() { return userApplicationSupport() + u"/PlugIns"_s; }
    static QString localPlugIns() { return localApplicationSupport() + u"/PlugIns"_s; }
    static QString networkPlugIns() { return networkApplicationSupport() + u"/PlugIns"_s; }
    static QString bundleIn(const QString& folder, const QString& name) { return folder + u'/' + name + u".velmorconnection"_s; }

    QStringList pluginIdentifiers() const
    {
        QStringList identifiers;
        for (const auto& plugin : manager->plugins())
            identifiers.append(plugin->pluginIdentifier().value_or(u"<none>"_s));
        return identifiers;
    }
};

TEST_F(PluginRegistrationTest, FoldersAreSearchedInOrderAndTheFirstBundleOfAnIdentifierWins)
{
    enableTraceKeys({u"TraceTelephonyPlugins"_s});
    // TestLine lies in three folders and NoOverride in one. The local folder gets no bundle, yet
    // its search line is still expected below.
    installPlugins(appPlugIns(), {u"TestLine"_s});
    installPlugins(userPlugIns(), {u"TestLine"_s, u"NoOverride"_s});
    installPlugins(networkPlugIns(), {u"TestLine"_s});
    CapturedStderr log;

    manager->registerPlugins();

    // Four installed bundles give two plug-ins: TestLine from the application's folder, then
    // NoOverride from the user's.
    EXPECT_EQ(pluginIdentifiers(), (QStringList{u"org.velmor.test.TestLine"_s, u"org.velmor.test.NoOverride"_s}));
    EXPECT_EQ(manager->availableConnectionTypeNames(), (QStringList{u"Test Line"_s, u"Generic Plugin"_s}));

    const QString text = log.text();
    // indexOf() gives -1 for a missing line, so starting at -1 with a strict comparison makes even
    // the first folder fail when its line is absent.
    qsizetype previous = -1;
    for (const QString& folder : {appPlugIns(), userPlugIns(), localPlugIns(), networkPlugIns()}) {
        const qsizetype at = text.indexOf(u"Looking for telephony plugins in '"_s + folder + u'\'');
        EXPECT_GT(at, previous) << folder.toStdString();
        previous = at;
    }
    // The identifiers alone cannot tell which of the three TestLine bundles was taken; the path in
    // this line does.
    EXPECT_TRUE(text.contains(u"Loading telephony plugin from '"_s + bundleIn(appPlugIns(), u"TestLine"_s) + u'\''));
    // The later bundles of the same identifier are not even loaded, and not logged.
    EXPECT_FALSE(text.contains(bundleIn(userPlugIns(), u"TestLine"_s)));
    EXPECT_FALSE(text.contains(bundleIn(networkPlugIns(), u"TestLine"_s)));
    EXPECT_TRUE(text.contains(u"Registered TestLine 2.4.1 v241"_s));
}

TEST_F(PluginRegistrationTest, BrokenBundlesAreLoggedAndSkippedWhileTheOthersLoad)
{
    enableTraceKeys({u"TraceTelephonyPlugins"_s});
    // Three bundles fail, each in its own way, beside one sound bundle in the same folder, so a
    // failure that ended the search could not go unnoticed.
    installPlugins(localPlugIns(), {u"MissingPrincipal"_s, u"RaisingInit"_s, u"TestLine"_s, u"WrongContract"_s});
    CapturedStderr log;

    manager->registerPlugins();

    EXPECT_EQ(pluginIdentifiers(), QStringList{u"org.velmor.test.TestLine"_s});
    const QString text = log.text();
    // RaisingInit accounts for two of these messages: the caught exception and then the failed
    // allocation. The check below looks only for presence, not for order.
    const QStringList expected{
        u"Could not get principal class for telephony plugin at '"_s + bundleIn(localPlugIns(), u"MissingPrincipal"_s) + u'\'',
        u"Plugin class RaisingInitPlugin does not support the initWithBundle: API. Caught exception: "
        u"NSInvalidArgumentException / this plugin cannot be initialized"_s,
        u"Could not allocate telephony plugin from bundle at '"_s + bundleIn(localPlugIns(), u"RaisingInit"_s) + u'\'',
        u"Loading telephony plugin from '"_s + bundleIn(localPlugIns(), u"WrongContract"_s) + u"' failed"_s,
    };
    for (const QString& line : expected)
        EXPECT_TRUE(text.contains(line)) << line.toStdString() << "\n---\n" << text.toStdString();
}

TEST_F(PluginRegistrationTest, WithoutTraceKeysOnlyTheFailuresThatAlwaysCountAreLogged)
{
    installPlugins(localPlugIns(), {u"MissingPrincipal"_s, u"RaisingInit"_s, u"TestLine"_s});
    CapturedStderr log;

    manager->registerPlugins();

    EXPECT_EQ(pluginIdentifiers(), QStringList{u"org.velmor.test.TestLine"_s});
    const QString text = log.text();
    // The raising initializer is reported even without the trace key. The next two messages come
    // from the same bundles but appear only with the key, as the case above shows.
    EXPECT_TRUE(text.contains(u"Plugin class RaisingInitPlugin does not support the initWithBundle: API."_s));
    EXPECT_FALSE(text.contains(u"Could not get principal class"_s));
    EXPECT_FALSE(text.contains(u"Could not allocate telephony plugin"_s));
    EXPECT_FALSE(text.contains(u"Registered"_s));
}

TEST_F(PluginRegistrationTest, OnlyTheExactBundleExtensionCounts)
{
    // QFile::link() does not create parent folders, so the folder has to be made first.
    ASSERT_TRUE(QDir().mkpath(userPlugIns()));
    // The link points at a real bundle that loads in other cases; only the letter case of the
    // link's extension differs, so nothing else can explain the empty list.
    ASSERT_TRUE(QFile::link(QDir(QStringLiteral(VELMOR_TEST_PLUGIN_BUNDLES)).filePath(u"TestLine.velmorconnection"_s),
                            userPlugIns() + u"/TestLine.VelmorConnection"_s));

    manager->registerPlugins();

    EXPECT_TRUE(manager->plugins().isEmpty());
}

TEST_F(PluginRegistrationTest, AFolderThatOthersMayWriteIsSkipped)
{
    installPlugins(userPlugIns(), {u"TestLine"_s});
    // The mode is changed after the bundle is linked in; 0777 includes the write bit for others.
    setMode(userPlugIns(), 0777);
    // A second folder with ordinary permissions shows that the skipped one does not stop the
    // search.
    installPlugins(localPlugIns(), {u"NoOverride"_s});
    CapturedStderr log;

    manager->registerPlugins();

    EXPECT_EQ(pluginIdentifiers(), QStringList{u"org.velmor.test.NoOverride"_s});
    EXPECT_TRUE(log.text().contains(u"Telephony plugins in '"_s + userPlugIns() + u"' are not loaded: the folder is writable by others"_s))
        << log.text().toStdString();
}

TEST_F(PluginRegistrationTest, PluginQueries)
{
    installPlugins(appPlugIns(), {u"TestLine"_s, u"NoOverride"_s});
    manager->registerPlugins();

    EXPECT_EQ(manager->connectionIdentifierForName(u"Test Line"_s), u"org.velmor.test.TestLine"_s);
    EXPECT_EQ(manager->connectionIdentifierForName(u"Generic Plugin"_s), u"org.velmor.test.NoOverride"_s);
    // Names are matched with their letter case: "Test Line" is found, "test line" gives no value.
    EXPECT_EQ(manager->connectionIdentifierForName(u"test line"_s), std::nullopt);
    // ASSERT rather than EXPECT, because the next line dereferences the result.
    ASSERT_TRUE(manager->pluginWithBundleIdentifier(u"org.velmor.test.NoOverride"_s));
    EXPECT_EQ(manager->pluginWithBundleIdentifier(u"org.velmor.test.NoOverride"_s)->pluginName(), u"Generic Plugin"_s);
    EXPECT_FALSE(manager->pluginWithBundleIdentifier(u"org.velmor.test.Unknown"_s));
}

} // namespace
} // namespace velmor::test
