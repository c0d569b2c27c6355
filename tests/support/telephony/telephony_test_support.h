#pragma once

// What the telephony framework's tests share: the fixture plug-in bundles installed in a
// temporary folder, connections made as the application makes them and recording
// delegates; with them the capture of standard error, the printers and scoped user defaults.

#include "QKTelephony/QKTelephonyConnection.h"
#include "QKTelephony/QKTelephonyConnectionDelegate.h"
#include "QKTelephony/QKTelephonyConnectionManager.h"
#include "QKTelephony/QKTelephonyPluginLoader.h"
#include "QKTelephony/QKVelmorPlugin.h"

#include "core/class_registry.h"
#include "core/mutable_dictionary.h"
#include "core/notification_center.h"

#include "captured_stderr.h"
#include "qt_printers.h"
#include "trace_defaults.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace velmor::test {

// The fixture bundles, copied once per test process into a temporary folder, so that they
// are loaded from a folder of their own as the application loads them.
inline QString installedPluginBundle(const QString& name)
{
    static const std::unique_ptr<QTemporaryDir> folder = [] {
        auto dir = std::make_unique<QTemporaryDir>();
        const QDir source(QStringLiteral(VELMOR_TEST_PLUGIN_BUNDLES));
        for (const QString& bundle : source.entryList({QStringLiteral("*.velmorconnection")}, QDir::Dirs)) {
            QDirIterator files(source.filePath(bundle), QDir::Files, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString from = files.next();
                const QString to = dir->filePath(source.relativeFilePath(from));
                QDir().mkpath(QFileInfo(to).path());
                QFile::copy(from, to);
            }
        }
        return dir;
    }();
    return folder->filePath(name + QStringLiteral(".velmorconnection"));
}

// A new plug-in object of the TestLine bundle (the bundle is loaded once per process).
inline std::shared_ptr<QKVelmorPlugin> testLinePlugin()
{
    const auto loaded = QKTelephonyPluginLoader::loadBundle(installedPluginBundle(QStringLiteral("TestLine")));
    return loaded ? QKTelephonyPluginLoader::instantiatePlugin(*loaded) : nullptr;
}

// A connection of the plug-in's connection class, created by name and initialised with
// `settings`, as the application builds one.
inline std::shared_ptr<QKTelephonyConnection> makeConnection(const std::shared_ptr<QKVelmorPlugin>& plugin, const Dictionary& settings)
{
    const QString className = plugin ? plugin->connectionClassName() : QStringLiteral("QKTelephonyConnection");
    auto connection = std::dynamic_pointer_cast<QKTelephonyConnection>(ClassRegistry::shared().create(className));
    if (connection && !connection->initWithConfiguration(MutableDictionary::create(settings), plugin))
        connection.reset();
    return connection;
}

// The TestLine plug-in's default settings with some entries changed.
inline Dictionary testLineSettings(const Dictionary& changes = {})
{
    Dictionary settings = testLinePlugin()->defaultConfiguration()->snapshot();
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (it.value().isNull())
            settings.remove(it.key());
        else
            settings.insert(it.key(), it.value());
    }
    return settings;
}

// One thing that happened, as a delegate or an observer saw it.
struct Seen {
    QString who;  // "delegate:<operation>" or "observer"
    QString name; // the notification's name
    const Object* object = nullptr;
    Dictionary userInfo;
};
using SeenLog = std::shared_ptr<QList<Seen>>;

// A delegate that records every call in a list that observers may share.
class RecordingDelegate : public QKTelephonyConnectionDelegate {
public:
    explicit RecordingDelegate(SeenLog seen = std::make_shared<QList<Seen>>())
        : m_seen(std::move(seen))
    {}
    const QList<Seen>& seen() const { return *m_seen; }

#define VELMOR_RECORDING_OPERATION(op)                                                                                                     \
    void op(const Notification& n) override                                                                                                \
    {                                                                                                                                      \
        m_seen->append({QStringLiteral("delegate:" #op), n.name, n.object, n.userInfo});                                                   \
    }
    VELMOR_RECORDING_OPERATION(connectionCallStateChanged)
    VELMOR_RECORDING_OPERATION(connectionDidClose)
    VELMOR_RECORDING_OPERATION(connectionReceivedError)
    VELMOR_RECORDING_OPERATION(connectionLoginFailed)
    VELMOR_RECORDING_OPERATION(connectionDidLogin)
    VELMOR_RECORDING_OPERATION(connectionReceivedConnectionClearedEvent)
    VELMOR_RECORDING_OPERATION(connectionReceivedDeliveredEvent)
    VELMOR_RECORDING_OPERATION(connectionReceivedDivertedEvent)
    VELMOR_RECORDING_OPERATION(connectionReceivedEstablishedEvent)
    VELMOR_RECORDING_OPERATION(connectionReceivedInitiatedEvent)
    VELMOR_RECORDING_OPERATION(connectionReceivedOriginatedEvent)
    VELMOR_RECORDING_OPERATION(connectionReceivedQueuedEvent)
    VELMOR_RECORDING_OPERATION(connectionReceivedTransferredEvent)
#undef VELMOR_RECORDING_OPERATION

private:
    SeenLog m_seen;
};

// Records the notifications of one name (every name: empty) about one object (any: null).
class RecordingObserver {
public:
    RecordingObserver(const QString& name, const Object* object, SeenLog seen = std::make_shared<QList<Seen>>())
        : m_seen(std::move(seen)),
          m_token(NotificationCenter::defaultCenter().addObserver(name, object, [log = m_seen](const Notification& n) {
              log->append({QStringLiteral("observer"), n.name, n.object, n.userInfo});
          }))
    {}
    const QList<Seen>& seen() const { return *m_seen; }

private:
    SeenLog m_seen;
    ObserverToken m_token;
};

// A connection manager that counts its calls.
class CountingManager : public QKTelephonyConnectionManager {
public:
    void updateConnectionsState() override { ++updates; }
    bool systemIsAwake() override { return true; }
    void systemWillSleep() override {}
    void systemWokeUp() override {}
    int updates = 0;
};

} // namespace velmor::test
