#pragma once

// A private world for the application shell: the settings world of the connection tests
// (bundle "Velmor", org.velmor.test), the program's interface file, strings and icons in
// its Resources, the test plug-in in its PlugIns, passwords in memory, stand-ins for the
// neighbouring subsystems, fakes for the application object, the alerts and the running
// instances.

#include "settings_fixture.h"

#include "shell/AppController.h"
#include "shell/MainMenu.h"
#include "shell/ShellPlatform.h"
#include "shell/services/ShellServices.h"
#include "shell/services/GhostWindowCallerCards.h"
#include "recording_contact_search.h"
#include "recording_dial_window.h"
#include "recording_local_users.h"
#include "recording_preferences_window.h"

#include "callwindows/QKGhostWindowArbiter.h"

#include "connections/PreferencesManager.h"
#include "connections/QKConnectionManager.h"
#include "connections/built_in_defaults.h"

#include "QKTelephony/QKTelephonyApplicationDelegate.h"
#include "QKTelephony/QKTelephonyConnection.h"

#include "core/shared_instance.h"

#include "fake_running_instances.h"
#include "shell_platform_fakes.h"
#include "in_memory_secret_store.h"
#include "wait_until.h"
#include "log_messages.h"

#include <QDir>
#include <QFile>
#include <QList>

#include <gtest/gtest.h>

#include <memory>

namespace velmor::test {

class ShellFixture : public SettingsFixture {
protected:
    ShellFixture()
    {
        // The managers the program shares (settings store, connections, call points) are
        // made anew in this test's world, not kept from an earlier test's.
        dropSharedInstancesForTesting();
        PreferencesManager::setDefaultSecretStore(std::make_shared<InMemorySecretStore>());
        const QString program = QStringLiteral(VELMOR_PROGRAM_BUNDLE "/Resources/");
        for (const char* file : {"MainMenu.ui", "en.lproj/Localizable.strings", "Velmor.png", "Velmor grey.png", "Acknowledgements.html",
                                 "CallPointsWindow.ui", "CtiSimulationWindow.ui", "TelephonyErrorPanel.ui"}) {
            const QString target = resourcesFolder() + u'/' + QString::fromUtf8(file);
            QDir().mkpath(QFileInfo(target).path());
            EXPECT_TRUE(QFile::copy(program + QString::fromUtf8(file), target)) << file;
        }
        // Also reads the bundle anew, which was read before its resources were there.
        installTestPlugIn(QStringLiteral(VELMOR_TEST_PLUGIN_BUNDLES "/TestLine.velmorconnection"));
        QKConnectionManager::resetDefaultConnectionArgumentForTesting();
    }
    ~ShellFixture() override
    {
        QKTelephonyApplicationDelegate::setApplicationDelegate(nullptr);
        if (controller)
            for (const auto& connection : QKConnectionManager::sharedInstance()->connectionList().connections()) {
                connection->setDelegate(nullptr);
                connection->setManager(nullptr);
            }
    }

    ShellServices services() const
    {
        ShellServices s;
        s.contactSearch = contactSearch;
        s.dialWindow = dialWindow;
        s.callerCards = std::make_shared<GhostWindowCallerCards>(arbiter);
        s.connectionStatusArbiter = arbiter;
        s.localUsers = localUsers;
        s.preferencesWindow = preferencesWindow;
        return s;
    }

    // The fake application object, alerts and running instances.
    AppController::Platform fakePlatform()
    {
        AppController::Platform platform;
        platform.application = &application;
        platform.alerts = alerts;
        platform.runningInstances = instances;
        return platform;
    }

    // init() of a new controller, installed as the application delegate.
    bool initController() { return initController(services(), fakePlatform()); }
    bool initController(ShellServices s, AppController::Platform platform)
    {
        controller = std::make_shared<AppController>();
        QKTelephonyApplicationDelegate::setApplicationDelegate(controller);
        const bool initialized = controller->init(std::move(s), std::move(platform));
        // The in-memory secret store answers at once; its answers arrive through the event loop.
        if (initialized) {
            EXPECT_TRUE(waitUntil([] { return PreferencesManager::sharedInstance()->pendingSecretRequests() == 0; }));
        }
        return initialized;
    }

    std::unique_ptr<MainMenu> loadMainMenu()
    {
        QString error;
        auto menu = MainMenu::load(resourcesFolder() + QStringLiteral("/MainMenu.ui"), &error);
        EXPECT_TRUE(menu) << error.toStdString();
        return menu;
    }

    // The four stages, as the program runs them.
    void startUp()
    {
        ASSERT_TRUE(initController());
        controller->setMainMenu(loadMainMenu());
        controller->applicationWillFinishLaunching();
        controller->applicationDidFinishLaunching();
    }

    // A stored connection of the test plug-in.
    static void storeTestLine(const QString& name, const QString& outcome = QStringLiteral("succeed"), bool active = true)
    {
        Dictionary configuration{
            {QStringLiteral("name"), Value(name)},
            {QStringLiteral("isActive"), Value(active)},
            {QStringLiteral("connectionID"), Value(QStringLiteral("id-") + name)},
            {QStringLiteral("testOutcome"), Value(outcome)},
            {QStringLiteral("server"), Value(QStringLiteral("pbx.example.org"))},
            {QStringLiteral("Zone"), Value(QStringLiteral("1"))},
            {QStringLiteral("username"), Value(QStringLiteral("alice"))},
        };
        Array descriptions = UserDefaults::standard().arrayForKey(QStringLiteral("ConnectionDescription"));
        descriptions.append(Dictionary{{QStringLiteral("pluginIdentifier"), Value(QStringLiteral("org.velmor.test.TestLine"))},
                                       {QStringLiteral("configuration"), Value(configuration)}});
        UserDefaults::standard().setObject(QStringLiteral("ConnectionDescription"), Value(descriptions));
    }

    std::shared_ptr<RecordingContactSearch> contactSearch = std::make_shared<RecordingContactSearch>();
    std::shared_ptr<RecordingDialWindow> dialWindow = std::make_shared<RecordingDialWindow>();
    ManualScheduler scheduler; // the floating windows' fades and timers
    std::shared_ptr<QKGhostWindowArbiter> arbiter = [this] {
        auto environment = std::make_shared<GhostWindowEnvironment>();
        environment->scheduler = &scheduler;
        environment->applicationIsActive = [] { return true; };
        return std::make_shared<QKGhostWindowArbiter>(environment);
    }();
    std::shared_ptr<RecordingLocalUsers> localUsers = std::make_shared<RecordingLocalUsers>();
    std::shared_ptr<RecordingPreferencesWindow> preferencesWindow = std::make_shared<RecordingPreferencesWindow>();
    FakeApplication application;
    std::shared_ptr<AnsweringAlerts> alerts = std::make_shared<AnsweringAlerts>();
    std::shared_ptr<FakeRunningInstances> instances = std::make_shared<FakeRunningInstances>();
    std::shared_ptr<AppController> controller;
};

} // namespace velmor::test
