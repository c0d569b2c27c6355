// Start-up of the application delegate, stage by stage, with stand-ins for its neighbours
// and the test plug-in's lines stored in the settings.

#include "shell_fixture.h"

#include "qt_printers.h"

#include <QAction>
#include <QMenu>
#include <QTextBrowser>

namespace velmor::test {
namespace {

class StartupTest : public ShellFixture {};

TEST_F(StartupTest, StagesBuildTheStoredConnectionsAndShowTheApplicationReady)
{
    storeTestLine(QStringLiteral("Office"));
    storeTestLine(QStringLiteral("Home"));

    ASSERT_TRUE(initController());
    // Until the settings are validated and a line is connected, the icon is grey.
    EXPECT_FALSE(controller->isInitializedAndActive());
    EXPECT_EQ(controller->applicationIconName(), QStringLiteral("Velmor grey"));
    EXPECT_EQ(application.terminations, 0);

    controller->setMainMenu(loadMainMenu());
    EXPECT_EQ(dialWindow->title(), QStringLiteral("Velmor")) << "no plug-in registered yet, so no default connection";
    // Setting the menu titles the dial window but does not touch the connection list; the zero
    // here gives the single update counted after launch its meaning.
    EXPECT_EQ(preferencesWindow->connectionListUpdates(), 0);

    controller->applicationWillFinishLaunching();
    controller->applicationDidFinishLaunching();

    const auto connections = QKConnectionManager::sharedInstance()->connectionList().connections();
    // Asserted, not just expected, because at(0) and at(1) below may not be called on a shorter
    // list. The connections keep the order in which the lines were stored.
    ASSERT_EQ(connections.size(), 2);
    EXPECT_EQ(connections.at(0)->name(), QStringLiteral("Office"));
    EXPECT_TRUE(connections.at(0)->isConnected());
    EXPECT_EQ(connections.at(1)->name(), QStringLiteral("Home"));
    EXPECT_EQ(contactSearch->setupCount(), 1);
    // One update covers both lines; the list is not announced line by line.
    EXPECT_EQ(preferencesWindow->connectionListUpdates(), 1);
    EXPECT_EQ(dialWindow->showCount(), 1);
    EXPECT_TRUE(localUsers->isRunning()) << "BonjourEnabled is on by default";
    // The arbiter's dictionaries are keyed by connection id, which for a stored test line is "id-"
    // followed by its name.
    EXPECT_EQ(arbiter->connectionDicts().value(QStringLiteral("id-Office")).currentConnectionStateDisplayType,
              QKGhostWindowArbiter::ConnectionStateConnected);

    // The default connection's announcement has titled the dial window.
    EXPECT_EQ(dialWindow->title(), QStringLiteral("Velmor (Office)"));
    EXPECT_TRUE(controller->isInitializedAndActive());
    EXPECT_EQ(controller->applicationIconName(), QStringLiteral("Velmor"));
    const QString status = controller->mainMenu()->statusTextView->toPlainText();
    // The status line, the blank line and the heading are compared exactly; of the lines listed
    // below them only the name is checked.
    EXPECT_TRUE(status.startsWith(QStringLiteral("Velmor status: active\n\nTelephone connections:\n"))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("Office"))) << status.toStdString();
    EXPECT_TRUE(alerts->shown.isEmpty());
}

TEST_F(StartupTest, ACallerFoundByTheSearchIsShownOnTheLinesCard)
{
    storeTestLine(QStringLiteral("Office"));
    startUp();
    const auto connection = QKConnectionManager::sharedInstance()->connectionList().connections().at(0);
    PhoneNumberSearchResults results;
    results.callID = QStringLiteral("1");
    results.connection = connection;
    results.phoneNumber = QStringLiteral("0301234");
    // Posted by the test itself, since the fixture's search never finds anybody. With
    // foundContacts still empty, the arbiter must stay without a card for this line.
    results.post();
    EXPECT_FALSE(arbiter->callerIDGhostWindowDisplaysInformationForUid(connection->connectionNumber())) << "nobody found, no card";

    results.foundContacts = {Contact::contactWithNameNumberUidSourceTypeDataSource(QStringLiteral("Ann Example"), QStringLiteral("0301234"),
                                                                                   QStringLiteral("ann"), 4, nullptr)};
    // The same results go out again with one contact added, so the contact alone accounts for the
    // card.
    results.post();
    EXPECT_TRUE(arbiter->callerIDGhostWindowDisplaysInformationForUid(connection->connectionNumber()));
}

TEST_F(StartupTest, ALineThatCannotConnectLeavesTheIconGrey)
{
    storeTestLine(QStringLiteral("Office"), QStringLiteral("fail"));
    // The launch runs to its end although the only line fails; what remains is the grey icon and
    // the "not active" status.
    startUp();
    EXPECT_FALSE(controller->isInitializedAndActive());
    EXPECT_EQ(controller->applicationIconName(), QStringLiteral("Velmor grey"));
    EXPECT_TRUE(controller->mainMenu()->statusTextView->toPlainText().startsWith(
        QStringLiteral("Velmor status: not active\n\nTelephone connections:\n")));
}

TEST_F(StartupTest, ALineRefusedWithItsSettingsIsShownInAnAlert)
{
    storeTestLine(QStringLiteral("Office"), QStringLiteral("refuse"));
    startUp();
    // Exactly one alert, headed by the line's name, so that the user can tell which of several
    // lines was refused.
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown.at(0).messageText, QStringLiteral("Office: Connection failed"));
}

TEST_F(StartupTest, MenuTitlesNameTheProgramAndTheDebugMenuFollowsTheSetting)
{
    startUp();
    const MainMenu& menu = *controller->mainMenu();
    EXPECT_EQ(menu.applicationMenu->menuAction()->text(), QStringLiteral("Velmor"));
    EXPECT_EQ(menu.applicationMenuItemWithTag(1)->text(), QStringLiteral("About Velmor"));
    EXPECT_EQ(menu.applicationMenuItemWithTag(3)->text(), QStringLiteral("Quit Velmor"));
    EXPECT_EQ(menu.helpMenuItem->text(), QStringLiteral("Velmor Help"));
    EXPECT_EQ(menu.statusPanel->windowTitle(), QStringLiteral("Velmor Status"));
    EXPECT_FALSE(menu.debugMenu->menuAction()->isVisible());

    // trigger() runs the action as a click would. The request to quit is only counted, so the test
    // process goes on.
    menu.quitMenuItem->trigger();
    EXPECT_EQ(application.terminations, 1);
}

TEST_F(StartupTest, DebugModeKeepsTheDebugMenu)
{
    // Stored as the string "YES", not as a boolean: the setting has to be understood in this form
    // too.
    defaults().setObject(QStringLiteral("DebugMode"), Value(QStringLiteral("YES")));
    startUp();
    EXPECT_TRUE(controller->mainMenu()->debugMenu->menuAction()->isVisible());
}

TEST_F(StartupTest, MissingMandatorySettingsAreListedInOneAlert)
{
    // Office lacks one setting; Home lacks three.
    Array descriptions;
    // Builds one stored line. The extra settings are inserted last, so they would replace a basic
    // one of the same key.
    const auto description = [](const QString& name, const Dictionary& extra) {
        Dictionary configuration{{QStringLiteral("name"), Value(name)},
                                 {QStringLiteral("isActive"), Value(true)},
                                 {QStringLiteral("connectionID"), Value(name)}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            configuration.insert(it.key(), it.value());
        return Value(Dictionary{{QStringLiteral("pluginIdentifier"), Value(QStringLiteral("org.velmor.test.TestLine"))},
                                {QStringLiteral("configuration"), Value(configuration)}});
    };
    // With server and Zone given, only username is missing. Home below gets no extras and so lacks
    // all three.
    descriptions.append(description(QStringLiteral("Office"), {{QStringLiteral("server"), Value(QStringLiteral("pbx"))},
                                                               {QStringLiteral("Zone"), Value(QStringLiteral("1"))}}));
    descriptions.append(description(QStringLiteral("Home"), {}));
    defaults().setObject(QStringLiteral("ConnectionDescription"), Value(descriptions));
    startUp();
    // The launch may already have shown alerts about these lines; clearing them leaves only those
    // of the explicit validation.
    alerts->shown.clear();

    controller->validateSettingsAndConnections();

    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown.at(0).messageText, QStringLiteral("Missing connection configuration"));
    // Each connection gets one row. A single missing name follows "setting", several follow
    // "settings", in the order server, username, Zone whatever the order of storing.
    EXPECT_EQ(alerts->shown.at(0).informativeText, QStringLiteral("Office: Missing mandatory connection setting (username)\n"
                                                                  "Home: Missing mandatory connection settings (server, username, Zone)"));
}

TEST_F(StartupTest, StatusPanelStateIsRememberedAcrossLaunches)
{
    startUp();
    const MainMenu& menu = *controller->mainMenu();
    EXPECT_FALSE(menu.statusPanel->isVisible()) << "StatusWindowState is off at first";

    menu.statusMenuItem->trigger();
    EXPECT_TRUE(menu.statusPanel->isVisible());
    // The setting is written as soon as the panel opens, not at quit.
    EXPECT_TRUE(defaults().boolForKey(QStringLiteral("StatusWindowState")));

    // Closes the window directly and not through the menu item, so the setting has to follow the
    // window itself.
    menu.statusPanel->close();
    EXPECT_FALSE(defaults().boolForKey(QStringLiteral("StatusWindowState")));
}

TEST_F(StartupTest, TheStatusPanelOpensAtLaunchWhenItWasOpenAtQuit)
{
    // Stored before startUp(), because the launch decides from it whether to open the panel.
    defaults().setObject(QStringLiteral("StatusWindowState"), Value(true));
    startUp();
    EXPECT_TRUE(controller->mainMenu()->statusPanel->isVisible());
}

TEST_F(StartupTest, MainMenuFileWithoutAnOutletIsRefused)
{
    QFile file(resourcesFolder() + QStringLiteral("/MainMenu.ui"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray content = file.readAll();
    // Renames one object in a copy of the real menu file and leaves the rest valid, so only the
    // missing outlet can cause the refusal. If the name were no longer in the file, nothing would
    // be replaced and the test would fail, since the load would succeed.
    content.replace("name=\"statusTextView\"", "name=\"somethingElse\"");
    const QString broken = rootFolder() + QStringLiteral("/Broken.ui");
    writeFile(broken, content);
    QString error;
    EXPECT_FALSE(MainMenu::load(broken, &error));
    // The message must name the outlet, or a broken file would be hard to mend.
    EXPECT_TRUE(error.contains(QStringLiteral("statusTextView"))) << error.toStdString();
}

} // namespace
} // namespace velmor::test
