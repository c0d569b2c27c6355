#pragma once

// A private world for the connection manager's tests (see SettingsFixture): a fresh
// manager with its own settings store (passwords in memory), a recording arbiter and a
// recording application delegate installed, and connections whose behaviour a test
// scripts.

#include "qt_printers.h"
#include "settings_fixture.h"

#include "connections/ConnectionStatusArbiter.h"
#include "connections/ConnectionStatusDelegate.h"
#include "connections/PreferencesManager.h"
#include "connections/QKConnectionManager.h"

#include "QKTelephony/QKTelephonyApplicationDelegate.h"
#include "QKTelephony/QKTelephonyConnection.h"
#include "QKTelephony/QKTelephonyConnectionDelegate.h"

#include "in_memory_secret_store.h"

#include "core/exception.h"
#include "core/mutable_dictionary.h"
#include "core/notification_center.h"
#include "core/scheduler.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace velmor::test {

// A connection whose answers the test sets, and which counts what it was asked to do.
// Connecting ends at once as `outcome` says.
class ScriptedConnection : public QKTelephonyConnection {
public:
    enum class Outcome { Succeed, Fail, Pending };

    Outcome outcome = Outcome::Succeed;
    std::optional<QStringList> missingSettings = QStringList();
    QString statusInformation;
    bool needsReconnect = false;
    bool raisesWhenAskedToReconnect = false;
    bool autoStartSession = false;
    bool startSessionResult = false;
    bool autoMonitorStart = false;

    int builds = 0;
    int disconnects = 0;
    int monitorStarts = 0;
    int sleeps = 0;
    int wakes = 0;

    bool shouldAutoConnect() override { return true; }
    std::optional<QStringList> missingMandatoryConnectionSettings() override { return missingSettings; }
    QString optionalConnectionStatusInformation() const override { return statusInformation; }
    bool needsReconnectForChangedConfiguration() override
    {
        if (raisesWhenAskedToReconnect)
            raise(NSInternalInconsistencyException, QStringLiteral("the plug-in lost its settings"));
        return needsReconnect;
    }
    bool shouldAutoStartSession() override { return autoStartSession; }
    bool startSession() override { return startSessionResult; }
    bool shouldAutoMonitorStart() override { return autoMonitorStart; }
    bool monitorStart() override
    {
        ++monitorStarts;
        return true;
    }
    void systemWillSleep() override { ++sleeps; }
    void systemWokeUp() override { ++wakes; }

    void buildConnection() override
    {
        ++builds;
        QKTelephonyConnection::buildConnection();
    }
    void connectTelephonyConnection() override
    {
        setConnectionStateToStateWithName(QStringLiteral("QKTelephonyConnectionStateConnecting"));
        if (outcome == Outcome::Succeed)
            connectionSucceeded();
        else if (outcome == Outcome::Fail)
            connectionFailed();
    }
    bool disconnect() override
    {
        ++disconnects;
        setConnectionStateToStateWithName(QStringLiteral("QKTelephonyConnectionStateIdle"));
        return true;
    }

    // Puts the connection into a state without connecting.
    void enterState(const char* stateClass) { setConnectionStateToStateWithName(QString::fromLatin1(stateClass)); }
};

// What the arbiter of the floating windows was told, as "succeeded Office #0000".
class RecordingArbiter final : public ConnectionStatusArbiter {
public:
    QStringList reports;

    void connectionSucceeded(const std::shared_ptr<QKTelephonyConnection>& connection) override
    {
        record(QStringLiteral("succeeded"), connection);
    }
    void connectionFailed(const std::shared_ptr<QKTelephonyConnection>& connection) override
    {
        record(QStringLiteral("failed"), connection);
    }
    void connectionClosed(const std::shared_ptr<QKTelephonyConnection>& connection) override
    {
        record(QStringLiteral("closed"), connection);
    }

private:
    void record(const QString& what, const std::shared_ptr<QKTelephonyConnection>& connection)
    {
        reports.append(what + QLatin1Char(' ') + connection->name().value_or(QString()) + QStringLiteral(" #") +
                       connection->connectionNumber());
    }
};

// The application delegate as the connection layer sees it: the framework's delegate
// interfaces and the status summary. Records the summaries and the call events.
class RecordingApplication final : public QKTelephonyApplicationDelegate,
                                   public QKTelephonyConnectionDelegate,
                                   public ConnectionStatusDelegate {
public:
    struct Status {
        bool connected;
        QString text;
    };
    QList<Status> statuses;
    QStringList events;                  // "delivered alerting=... calling=... called=...", "cleared monitored=..."
    bool raisesOnDeliveredEvent = false; // as a faulty plug-in's call handling would

    void updateDescriptionOfConnectionWithID(const std::optional<QString>&, const Dictionary&) override {}
    void setActiveConnectionsAreConnected(bool connected, const QString& description) override
    {
        statuses.append({connected, description});
    }
    void connectionReceivedDeliveredEvent(const Notification& n) override
    {
        events.append(QStringLiteral("delivered alerting=%1 calling=%2 called=%3")
                          .arg(device(n, "alertingDevice"), device(n, "callingDevice"), device(n, "calledDevice")));
        if (raisesOnDeliveredEvent)
            raise(NSInternalInconsistencyException, QStringLiteral("the call handling failed"));
    }
    void connectionReceivedConnectionClearedEvent(const Notification& n) override
    {
        events.append(QStringLiteral("cleared monitored=%1").arg(device(n, "monitoredDevice")));
    }

private:
    static QString device(const Notification& n, const char* key)
    {
        return n.userInfo.value(QString::fromLatin1(key)).stringValue().value_or(QStringLiteral("<none>"));
    }
};

class ConnectionManagerFixture : public SettingsFixture {
protected:
    ConnectionManagerFixture()
    {
        QKConnectionManager::resetDefaultConnectionArgumentForTesting();
        store->setSecretStore(std::make_shared<InMemorySecretStore>());
        store->init();
        manager->init();
        manager->setPreferencesManager(store);
        manager->setArbiter(arbiter);
        QKTelephonyApplicationDelegate::setApplicationDelegate(application);
    }
    ~ConnectionManagerFixture() override
    {
        // Connections hold their manager; let go of it so that both can end.
        for (const std::shared_ptr<QKTelephonyConnection>& connection : manager->connectionList().connections()) {
            connection->setManager(nullptr);
            connection->setDelegate(nullptr);
        }
        QKTelephonyApplicationDelegate::setApplicationDelegate(nullptr);
    }

    // A scripted connection with these settings, built as the manager builds connections
    // (manager, delegate, listed) and stored under a connection ID of its own.
    std::shared_ptr<ScriptedConnection> addScripted(const QString& name, const Dictionary& settings = {}, bool active = true)
    {
        Dictionary configuration = settings;
        configuration.insert(QStringLiteral("name"), name);
        configuration.insert(QStringLiteral("isActive"), active);
        if (!configuration.contains(QStringLiteral("connectionID")))
            configuration.insert(QStringLiteral("connectionID"), QStringLiteral("id-%1").arg(++m_scriptedCount));
        auto connection = std::make_shared<ScriptedConnection>();
        connection->initWithConfiguration(MutableDictionary::create(configuration), nullptr);
        connection->setScheduler(&scheduler);
        connection->setManager(manager);
        connection->setDelegate(application);
        store->addConnectionDescription(Dictionary{{QStringLiteral("pluginIdentifier"), QStringLiteral("org.velmor.test.Scripted")},
                                                   {QStringLiteral("configuration"), configuration}});
        manager->connectionList().addConnection(connection);
        return connection;
    }

    // The stored configuration of the connection with that ID.
    Dictionary storedConfiguration(const QString& connectionID) const
    {
        for (const Value& description : store->connectionDescriptions()) {
            if (description.value(QStringLiteral("configuration")).value(QStringLiteral("connectionID")) == Value(connectionID))
                return description.value(QStringLiteral("configuration")).dictionary();
        }
        return {};
    }

    QStringList connectionNames() const
    {
        QStringList names;
        for (const std::shared_ptr<QKTelephonyConnection>& connection : manager->connectionList().connections())
            names.append(connection->name().value_or(QStringLiteral("<none>")));
        return names;
    }

    // A PlugIns folder of the test's own, holding links to the named test bundles
    // ("TestLine", "NoOverride", "MissingPrincipal", "WrongContract" of the framework's
    // fixtures, "RaisingInit" of ours).
    static void installPlugins(const QString& folder, const QStringList& bundles)
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const QString& name : bundles) {
            const QString file = name + QStringLiteral(".velmorconnection");
            QString source = QDir(QStringLiteral(VELMOR_TEST_PLUGIN_BUNDLES)).filePath(file);
            if (!QFile::exists(source))
                source = QDir(QStringLiteral(VELMOR_CONNECTIONS_TEST_PLUGIN_BUNDLES)).filePath(file);
            ASSERT_TRUE(QFile::exists(source)) << source.toStdString();
            ASSERT_TRUE(QFile::link(source, QDir(folder).filePath(file))) << file.toStdString();
        }
    }

    std::shared_ptr<PreferencesManager> store = std::make_shared<PreferencesManager>();
    std::shared_ptr<QKConnectionManager> manager = std::make_shared<QKConnectionManager>();
    std::shared_ptr<RecordingArbiter> arbiter = std::make_shared<RecordingArbiter>();
    std::shared_ptr<RecordingApplication> application = std::make_shared<RecordingApplication>();
    ManualScheduler scheduler;

private:
    int m_scriptedCount = 0;
};

} // namespace velmor::test
