#pragma once

// The preferences window loaded from its interface file in a private world (see
// ConnectionManagerFixture): its own connection manager and settings store (passwords in
// memory), the test plug-ins installed on request, and fakes for the alerts, the sounds,
// the system's authority and the application delegate's side.

#include "connection_manager_fixture.h"
#include "fake_authorization.h"
#include "fake_url_scheme_handlers.h"
#include "recording_alerts.h"
#include "recording_sounds.h"

#include "preferences/PreferencesPanelController.h"

#include "QKTelephony/QKVelmorPlugin.h"

#include "system/authorization.h"

#include "core/bundle.h"
#include "core/notification_center.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>

#include <functional>
#include <memory>

namespace velmor::test {

// A plug-in whose connections' settings stay locked until the user authorizes.
class LockedPlugin final : public QKVelmorPlugin {
public:
    QString pluginName() const override { return QStringLiteral("Locked Line"); }
    QString connectionClassName() const override { return QStringLiteral("ScriptedConnection"); }
    bool needsAuthorization() const override { return true; }
};

class PreferencesFixture : public ConnectionManagerFixture {
protected:
    PreferencesFixture()
    {
        for (const QString& file :
             {QStringLiteral("Preferences.ui"), QStringLiteral("PreferencesBindings.plist"), QStringLiteral("CallHandlingPane.ui"),
              QStringLiteral("ContactSourcesPane.ui"), QStringLiteral("SoftwareUpdatePane.ui"), QStringLiteral("ConnectionsPane.ui")})
            EXPECT_TRUE(QFile::copy(QDir(QStringLiteral(VELMOR_RESOURCES_DIR)).filePath(file), QDir(resourcesFolder()).filePath(file)))
                << file.toStdString();
        m_notifications = NotificationCenter::defaultCenter().addObserver(QString(), nullptr, [this](const Notification& n) {
            if (n.name == kPreferencesWindowClosedNotification || n.name == kQKDefaultConnectionChangedNotification)
                notifications.append(n.name);
        });
    }
    ~PreferencesFixture() override
    {
        controller.reset();
        QCoreApplication::sendPostedEvents();
    }

    void installTestPlugins(const QStringList& bundles)
    {
        installPlugins(Bundle::mainBundle()->builtInPlugInsPath(), bundles);
        manager->registerPlugins();
    }

    PreferencesPanelController::Environment environment()
    {
        PreferencesPanelController::Environment e;
        e.connectionManager = manager;
        e.preferences = store;
        e.alerts = alerts;
        e.sounds = sounds;
        e.authorization = authorization;
        e.applicationIsShuttingDown = [this] { return shuttingDown; };
        e.validateSettingsAndConnections = [this] { notifications.append(QStringLiteral("validate")); };
        e.availableScriptFiles = [this] {
            ++scriptFileReads;
            return std::optional<QStringList>(scriptFiles);
        };
        e.isYuvoApp = [] { return std::optional<bool>(false); };
        e.urlSchemeHandlers = urlSchemeHandlers;
        e.ownDesktopFileID = QStringLiteral("org.velmor.Velmor.desktop");
        e.showTestCallerCard = [this] { ++testCardsShown; };
        e.addressBookGroupNames = [] { return QStringList{QStringLiteral("Family"), QStringLiteral("velmor"), QStringLiteral("Work")}; };
        return e;
    }

    // Makes the controller and loads its window.
    void open()
    {
        controller = std::make_unique<PreferencesPanelController>();
        ASSERT_TRUE(controller->initWithScriptFiles(scriptFiles, environment()));
    }

    template <class T>
    T* control(const QString& name)
    {
        T* found = controller->window()->findChild<T*>(name);
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }
    // Types into a line edit as the user does: the text, then Return.
    void type(const QString& field, const QString& text)
    {
        auto* edit = control<QLineEdit>(field);
        edit->setText(text);
        edit->setModified(true);
        emit edit->editingFinished();
    }
    // The authority answers the open question; the lock hears it on the next turn.
    void answerAuthority(AuthorizationResult result, const QString& reason = {})
    {
        ASSERT_TRUE(authorization->answer(result, reason));
        QCoreApplication::sendPostedEvents();
    }
    void click(const QString& button) { control<QAbstractButton>(button)->click(); }
    void closeWindow()
    {
        controller->window()->close();
        QCoreApplication::sendPostedEvents();
    }

    std::unique_ptr<PreferencesPanelController> controller;
    std::shared_ptr<RecordingAlerts> alerts = std::make_shared<RecordingAlerts>();
    std::shared_ptr<RecordingSounds> sounds = std::make_shared<RecordingSounds>();
    std::shared_ptr<FakeAuthorization> authorization = std::make_shared<FakeAuthorization>();
    std::shared_ptr<FakeURLSchemeHandlers> urlSchemeHandlers = std::make_shared<FakeURLSchemeHandlers>();
    int testCardsShown = 0;
    QStringList scriptFiles{QStringLiteral("Log calls.js")};
    int scriptFileReads = 0;
    bool shuttingDown = false;
    QStringList notifications; // the window's closing notifications and "validate", in order

private:
    ObserverToken m_notifications;
};

} // namespace velmor::test
