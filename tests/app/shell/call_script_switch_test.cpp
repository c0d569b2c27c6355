// The call scripts switched on and off where the user does it, end to end: the real
// application delegate with the real preferences window, a line of the TCP test plug-in to
// a server of the test's own, and the real script launcher running the user's script
// (its host records what the script asks for).

#include "shell_fixture.h"

#include "process/tcp_test_line.h"

#include "shell/scripting/QKAppleScriptLauncher.h"
#include "shell/services/PreferencesPanelService.h"

#include "preferences/PreferencesPanelController.h"

#include "QKTelephony/QKTelephonyNotifications.h"

#include "foundation/process_info.h"

#include "core/library_folders.h"

#include "system/script_engine.h"

#include "file_contents.h"
#include "qt_printers.h"
#include "wait_until.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>

using namespace Qt::StringLiterals;

namespace velmor::test {
namespace {

// What the scripts ask the program to run, on the scripts' thread.
class RecordingHost final : public ScriptHost {
public:
    bool run(const QString& program, const QStringList& arguments) override
    {
        QMutexLocker lock(&m_mutex);
        m_runs.append(QStringList{program} + arguments);
        return true;
    }
    bool openUrl(const QString&) override { return true; }
    QList<QStringList> runs() const
    {
        QMutexLocker lock(&m_mutex);
        return m_runs;
    }

private:
    mutable QMutex m_mutex;
    QList<QStringList> m_runs;
};

// Each handler reports its name and parameters as a program it asks to run.
const char* const kRingLog = "function incoming(line, number, callID) { run('incoming', [line, number, callID]); }\n"
                             "function cleared(line) { run('cleared', [line]); }\n";

class CallScriptSwitchTest : public ShellFixture {
protected:
    CallScriptSwitchTest()
    {
        // The scripts run in the program's runner, which the test's own bundle does not hold.
        setScriptRunnerPath(QStringLiteral(VELMOR_PROGRAM_BUNDLE "/velmor-script-runner"));
        for (const QString& file : {u"Preferences.ui"_s, u"PreferencesBindings.plist"_s, u"CallHandlingPane.ui"_s,
                                    u"ContactSourcesPane.ui"_s, u"SoftwareUpdatePane.ui"_s, u"ConnectionsPane.ui"_s})
            EXPECT_TRUE(QFile::copy(QStringLiteral(VELMOR_PROGRAM_BUNDLE "/Resources/") + file, resourcesFolder() + u'/' + file))
                << file.toStdString();
        installTestPlugIn(QStringLiteral(VELMOR_TEST_PLUGIN_BUNDLES "/TestTCPLine.velmorconnection"));
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        // Own number +4930123456.
        const Dictionary configuration{
            {u"name"_s, Value(u"Desk"_s)},
            {u"connectionID"_s, Value(u"desk"_s)},
            {u"isActive"_s, Value(true)},
            {u"server"_s, Value(u"127.0.0.1"_s)},
            {u"port"_s, Value(qint64(server.serverPort()))},
            {u"username"_s, Value(u"alice"_s)},
            {u"countryCode"_s, Value(u"49"_s)},
            {u"areaCode"_s, Value(u"30"_s)},
            {u"companyCode"_s, Value(u"1234"_s)},
            {u"deviceCode"_s, Value(u"56"_s)},
        };
        defaults().setObject(u"ConnectionDescription"_s,
                             Value(Array{Value(Dictionary{{u"pluginIdentifier"_s, Value(u"org.velmor.test.TestTCPLine"_s)},
                                                          {u"configuration"_s, Value(configuration)}})}));
        // The user's own script, in the user's scripts folder, which only the user can write.
        scripts = *LibraryFolders::path(LibraryFolder::ApplicationSupport, LibraryDomain::User, QKFoundation::appSpecificLibrarySubpath()) +
                  u"/Scripts"_s;
        QDir().mkpath(scripts);
        QFile::setPermissions(scripts, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        script = scripts + u"/Ring log.js"_s;
        writeFile(script, kRingLog);
        writeFile(scripts + u"/Other.js"_s, "function cleared(line) {}\n");
        for (const QString& file : QStringList{script, scripts + u"/Other.js"_s})
            QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    ~CallScriptSwitchTest() override
    {
        // The window goes before the controller whose answers it asks for.
        if (preferences && preferences->controller() && preferences->controller()->window())
            preferences->controller()->window()->hide();
        // The line closes while the test's status panel is there to hear it; a line whose
        // server went later would report to a panel that is gone.
        const std::shared_ptr<QKConnectionManager> manager = QKConnectionManager::sharedInstance();
        manager->disconnectAllConnections();
        manager->setArbiter(nullptr);
        setScriptRunnerPath({});
    }

    // The program's four stages with the real preferences window, then the line's log-in.
    void startUpWithTheLine()
    {
        ShellServices s = services();
        PreferencesPanelService::DelegateAnswers answers;
        answers.applicationIsShuttingDown = [this] { return controller->applicationIsShuttingDown(); };
        answers.validateSettingsAndConnections = [this] { controller->validateSettingsAndConnections(); };
        answers.availableScriptFiles = [this] { return std::optional<QStringList>(controller->availableScriptFiles()); };
        preferences = std::make_shared<PreferencesPanelService>(s.callerCards, std::move(answers));
        s.preferencesWindow = preferences;
        AppController::Platform platform = fakePlatform();
        platform.scriptLauncher = launcher;
        ASSERT_TRUE(initController(std::move(s), std::move(platform)));
        controller->setMainMenu(loadMainMenu());
        controller->applicationWillFinishLaunching();
        controller->applicationDidFinishLaunching();
        line = acceptTcpTestLineLogin(server);
        ASSERT_TRUE(line);
        ASSERT_TRUE(waitUntil([] {
            const std::shared_ptr<QKTelephonyConnection> desk = QKConnectionManager::sharedInstance()->defaultConnection();
            return desk && desk->isConnected();
        }));
    }

    PreferencesPanelController& window() { return *preferences->controller(); }
    template <class T>
    T* control(const QString& name)
    {
        T* found = window().window()->findChild<T*>(name);
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }

    // The user opens the preferences from the menu and goes to the Call Handling pane.
    void openCallHandling()
    {
        controller->mainMenu()->preferencesMenuItem->trigger();
        ASSERT_TRUE(window().window()->isVisible());
        window().toolbarItem(PreferencesPanelController::Pane::CallHandling)->trigger();
        ASSERT_EQ(window().selectedPane(), PreferencesPanelController::Pane::CallHandling);
    }
    void chooseScript(const QString& title)
    {
        auto* popup = control<QComboBox>(u"callScriptPopup"_s);
        const int index = popup->findText(title);
        ASSERT_GE(index, 1) << title.toStdString();
        popup->setCurrentIndex(index);
        Q_EMIT popup->activated(index);
    }
    void closePreferences()
    {
        window().window()->close();
        QCoreApplication::sendPostedEvents();
    }

    // A call rings on the line and ends; true once the program has taken both.
    bool ringAndClear(const QString& caller)
    {
        const std::int64_t calls = controller->currentCallID();
        const int ends = clearedEvents;
        line->write(("RING +4930123456 " + caller + " +4930123456\r\nCLEAR +4930123456\r\n").toUtf8());
        line->flush();
        return waitUntil([&] { return clearedEvents == ends + 1; }, 10) && controller->currentCallID() == calls + 1 &&
               controller->lastCallersNumber() == caller;
    }
    bool scriptsIdle()
    {
        return waitUntil([&] { return !launcher->scriptIsRunning() && launcher->queuedCount() == 0; }, 10);
    }

    QTcpServer server;
    QTcpSocket* line = nullptr;
    QString scripts;
    QString script;
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    std::shared_ptr<QKAppleScriptLauncher> launcher = std::make_shared<QKAppleScriptLauncher>(host);
    std::shared_ptr<PreferencesPanelService> preferences;
    int clearedEvents = 0;
    ObserverToken clearedObserver = NotificationCenter::defaultCenter().addObserver(QString(QKConnectionClearedEventNotification), nullptr,
                                                                                    [this](const Notification&) { ++clearedEvents; });
};

TEST_F(CallScriptSwitchTest, TheBoxBesideTheScriptTurnsTheScriptOnAndOff)
{
    startUpWithTheLine();
    // Off as built in: a call runs nothing.
    ASSERT_TRUE(ringAndClear(u"+4930777"_s));
    ASSERT_TRUE(scriptsIdle());
    EXPECT_TRUE(host->runs().isEmpty());

    openCallHandling();
    auto* box = control<QCheckBox>(u"processCallsCheckbox"_s);
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(box->isVisibleTo(window().window()));
    chooseScript(u"Ring log.js"_s);
    box->click();
    closePreferences();
    EXPECT_TRUE(defaults().boolForKey(u"ProcessCalls"_s));
    EXPECT_EQ(defaults().stringForKey(u"ActiveCallScript"_s), script);

    // The next inbound call runs the script's handlers, with the line's name first.
    ASSERT_TRUE(ringAndClear(u"+4930778"_s));
    const QList<QStringList> expected{{u"incoming"_s, u"Desk"_s, u"+4930778"_s, u"2"_s}, {u"cleared"_s, u"Desk"_s}};
    EXPECT_TRUE(waitUntil([&] { return host->runs().size() >= 2; }, 10));
    EXPECT_EQ(host->runs(), expected);

    // Unticked, the script stays chosen and runs no more.
    openCallHandling();
    box = control<QCheckBox>(u"processCallsCheckbox"_s);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(control<QComboBox>(u"callScriptPopup"_s)->currentText(), u"Ring log.js"_s);
    box->click();
    closePreferences();
    EXPECT_FALSE(defaults().boolForKey(u"ProcessCalls"_s));
    ASSERT_TRUE(ringAndClear(u"+4930779"_s));
    ASSERT_TRUE(scriptsIdle());
    EXPECT_EQ(host->runs(), expected);
}

TEST_F(CallScriptSwitchTest, AScriptThatIsGoneTurnsBothOffAndTheBoxShowsIt)
{
    startUpWithTheLine();
    openCallHandling();
    chooseScript(u"Ring log.js"_s);
    control<QCheckBox>(u"processCallsCheckbox"_s)->click();
    closePreferences();
    ASSERT_TRUE(defaults().boolForKey(u"ProcessCalls"_s));

    ASSERT_TRUE(QFile::remove(script));
    ASSERT_TRUE(ringAndClear(u"+4930777"_s));
    // Told once, with the path; then the script and the switch are both off.
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].messageText, u"Script not found"_s);
    EXPECT_TRUE(alerts->shown[0].informativeText.contains(script)) << alerts->shown[0].informativeText.toStdString();
    EXPECT_FALSE(defaults().boolForKey(u"ProcessCalls"_s));
    EXPECT_EQ(defaults().stringForKey(u"ActiveCallScript"_s), QString());
    ASSERT_TRUE(scriptsIdle());
    EXPECT_TRUE(host->runs().isEmpty());

    openCallHandling();
    EXPECT_FALSE(control<QCheckBox>(u"processCallsCheckbox"_s)->isChecked());
    auto* popup = control<QComboBox>(u"callScriptPopup"_s);
    EXPECT_EQ(popup->currentIndex(), 0) << "no script chosen";
    EXPECT_EQ(popup->findText(u"Ring log.js"_s), -1);
    closePreferences();
    EXPECT_FALSE(defaults().boolForKey(u"ProcessCalls"_s));
}

} // namespace
} // namespace velmor::test
