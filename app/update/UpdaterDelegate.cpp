/*
 * Serves the update check as delegate and comparator in one object. init() registers it with an
 * Updater; that updater's compareVersion() then gets this object as comparator and ends in
 * compareVersionWithPlus(), and its feedParameters() arrives in feedParametersForUpdater(), which
 * walks the connection list to describe the connection types.
 */
#include "update/UpdaterDelegate.h"
#include "update/trace_keys.h"

#include "connections/ConnectionList.h"
#include "connections/QKConnectionManager.h"

#include "QKTelephony/QKIPPhoneTypeDescription.h"
#include "QKTelephony/QKTelephonyConnection.h"
#include "QKTelephony/QKVelmorPlugin.h"

#include "foundation/QKLog.h"
#include "foundation/QKVersionComparator.h"

#include "core/class_registry.h"
#include "core/format.h"

#include <QStringList>

using namespace velmor::trace;

using namespace Qt::StringLiterals;

namespace {

// The plug-in is the IP-phone plug-in class, when one is registered.
bool isIPPhonePlugin(const QKVelmorPlugin& plugin)
{
    const QString name = u"QKIPPhonePlugin"_s;
    velmor::ClassRegistry& registry = velmor::ClassRegistry::shared();
    // contains() is asked first, so without the registered class the answer is false before the
    // name of the type is looked up.
    return registry.contains(name) && registry.nameOf(typeid(plugin)) == name;
}

} // namespace

UpdaterDelegate::UpdaterDelegate() = default;

UpdaterDelegate::~UpdaterDelegate()
{
    // Only its own registration is withdrawn: a delegate set later stays. The updater is used
    // here, so it has to outlive this object once init() has run.
    if (m_updater && m_updater->delegate() == this)
        m_updater->setDelegate(nullptr);
}

bool UpdaterDelegate::init()
{
    return init(Updater::sharedUpdater());
}

bool UpdaterDelegate::init(Updater& updater)
{
    m_updater = &updater;
    updater.setDelegate(this);
    return true;
}

int UpdaterDelegate::compareVersion(const QString& version, const QString& otherVersion) const
{
    return QKVersionComparator::compareVersionWithPlus(version, otherVersion);
}

std::optional<velmor::Array> UpdaterDelegate::feedParametersForUpdater(Updater&, bool sendingSystemProfile)
{
    if (!sendingSystemProfile)
        return std::nullopt;
    const auto trace = [this](const char16_t* line) {
        QKLog::traceSelf(this, "feedParametersForUpdater", TraceSoftwareUpdate).logUsingFormat(line);
    };
    // The local pointer keeps the manager alive while the reference to its connection list is in
    // use below.
    const std::shared_ptr<QKConnectionManager> manager = m_connectionManager ? m_connectionManager : QKConnectionManager::sharedInstance();
    if (!manager) {
        trace(u"Could not retrieve the shared QKConnectionManager instance, will not add connection information to software update query.");
        return std::nullopt;
    }
    const ConnectionList::Connections& connections = manager->connectionList().connections();

    QString types;
    if (connections.isEmpty()) {
        types = u"No connections"_s;
    } else {
        QStringList names;
        for (const std::shared_ptr<QKTelephonyConnection>& connection : connections) {
            if (!connection || !connection->isActive())
                continue;
            const std::shared_ptr<QKVelmorPlugin> plugin = connection->plugin();
            // An active connection without a plug-in adds an empty name, and equal names are not
            // merged, so two connections of one plug-in name it twice.
            QString name = plugin ? plugin->pluginName() : QString();
            // With plug-in name "P" and model "M" the entry becomes "P (M)"; with an empty model
            // description it stays "P".
            if (plugin && isIPPhonePlugin(*plugin))
                if (const auto* phone = dynamic_cast<const QKIPPhoneTypeDescription*>(connection.get()))
                    if (const QString model = phone->descriptionOfIPPhoneType(); !model.isEmpty())
                        name += velmor::format(u" (%@)", model);
            names.append(name);
        }
        // The list is empty here only when each connection was null or inactive; an empty name
        // still counts as an entry.
        types = names.isEmpty() ? u"No active connections"_s : names.join(u',');
    }
    return velmor::Array{velmor::Dictionary{
        {u"key"_s, u"ConnectionTypes"_s},
        {u"value"_s, types},
        {u"displayKey"_s, u"ConnectionTypes"_s},
        {u"displayValue"_s, types},
    }};
}
