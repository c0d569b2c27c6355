#pragma once

// What the TCP connection's tests share: connections of the TestTCPLine fixture plug-in,
// made as the application makes them, with a manual scheduler (their clock too), a recording
// delegate, a manager, a fake reachability service, and the line PBX to talk to.

#include "fake_reachability.h"
#include "line_pbx.h"
#include "loopback.h"
#include "telephony_test_support.h"

#include "QKTelephony/QKTelephonyApplicationDelegate.h"
#include "QKTelephony/QKTelephonyConnectionState.h"
#include "QKTelephony/QKTelephonyIPConnection.h"
#include "QKTelephony/QKTelephonyNotifications.h"

#include "core/scheduler.h"
#include "core/unique_descriptor.h"

#include <gtest/gtest.h>

namespace velmor::test {

// A manager whose answer to systemIsAwake the test sets.
class SwitchableManager : public CountingManager {
public:
    bool awake = true;
    bool systemIsAwake() override { return awake; }
};

// An application delegate whose answer to isSleeping the test sets (nullopt: no answer).
class SleepingDelegate : public QKTelephonyApplicationDelegate {
public:
    std::optional<bool> sleeping;
    void updateDescriptionOfConnectionWithID(const std::optional<QString>&, const Dictionary&) override {}
    std::optional<bool> isSleeping() override { return sleeping; }
};

class IPConnectionTest : public testing::Test {
protected:
    void SetUp() override
    {
        ReachabilityService::setShared(reachability);
        plugin = QKTelephonyPluginLoader::loadPlugin(installedPluginBundle(QStringLiteral("TestTCPLine")));
        ASSERT_NE(plugin, nullptr);
    }
    void TearDown() override
    {
        QKTelephonyIPConnection::resetReachabilityRegistryForTesting();
        ReachabilityService::setShared(nullptr);
        QKTelephonyApplicationDelegate::setApplicationDelegate(nullptr);
    }

    // A connection of the fixture plug-in with its default settings, `changes` applied (a
    // null value removes the key), talking to the PBX unless the changes say otherwise.
    std::shared_ptr<QKTelephonyIPConnection> makeConnection(const Dictionary& changes = {})
    {
        Dictionary settings = plugin->defaultConfiguration()->snapshot();
        settings.insert(QStringLiteral("port"), QString::number(pbx.port()));
        for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
            if (it.value().isNull())
                settings.remove(it.key());
            else
                settings.insert(it.key(), it.value());
        }
        auto connection = std::dynamic_pointer_cast<QKTelephonyIPConnection>(ClassRegistry::shared().create(plugin->connectionClassName()));
        if (!connection)
            return nullptr;
        connection->setScheduler(&scheduler);
        if (!connection->initWithConfiguration(MutableDictionary::create(settings), plugin))
            return nullptr;
        connection->setDelegate(delegate);
        connection->setManager(manager);
        return connection;
    }

    // Builds the connection and waits until the PBX has logged it in.
    void connectAndLogIn(QKTelephonyIPConnection& connection)
    {
        connection.buildConnection();
        ASSERT_TRUE(connection.isConnected());
        ASSERT_TRUE(waitUntil([&] { return connection.loggedIn(); })) << "no log-in";
    }

    // The target that reachability monitoring made last for the host.
    std::shared_ptr<FakeReachabilityTarget> targetFor(const QString& host) const
    {
        for (auto it = reachability->targets.crbegin(); it != reachability->targets.crend(); ++it)
            if ((*it)->hostName() == host)
                return *it;
        return nullptr;
    }

    std::shared_ptr<FakeReachabilityService> reachability = std::make_shared<FakeReachabilityService>();
    std::shared_ptr<QKVelmorPlugin> plugin;
    ManualScheduler scheduler;
    LinePBX pbx;
    SeenLog seen = std::make_shared<QList<Seen>>();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>(seen);
    std::shared_ptr<SwitchableManager> manager = std::make_shared<SwitchableManager>();
};

// The names of what was seen, in order.
inline QStringList namesOf(const QList<Seen>& seen)
{
    QStringList names;
    for (const Seen& s : seen)
        names.append(s.who == QStringLiteral("observer") ? s.name : s.who);
    return names;
}

} // namespace velmor::test
