/*
 * Lets a user act out an inbound call from a typed number. The button reports a call as delivered
 * and then cleared on the default connection, and the number is saved in the user defaults. When
 * the window becomes key again, the saved number is put back into the field.
 */
#include "connections/ui/QKCtiSimulationWindowController.h"

#include "connections/QKConnectionManager.h"
#include "connections/settings_keys.h"

#include "QKTelephony/QKTelephonyConnection.h"

#include "core/bundle.h"
#include "core/user_defaults.h"

using namespace velmor::settings;

using namespace Qt::StringLiterals;

namespace {} // namespace

QKCtiSimulationWindowController::QKCtiSimulationWindowController() = default;

QKCtiSimulationWindowController::~QKCtiSimulationWindowController() = default;

bool QKCtiSimulationWindowController::init()
{
    const std::optional<QString> path = velmor::Bundle::mainBundle()->pathForResource(u"CtiSimulationWindow"_s, u"ui"_s);
    return initWithWindowNibPath(path.value_or(QString()));
}

void QKCtiSimulationWindowController::awakeFromNib()
{
    // The button starts plug-in code: connectAction runs it at the exception boundary.
    connectAction(m_simulateButton.get(), &QAbstractButton::clicked, [this] { simulateInboundCall(); });
}

void QKCtiSimulationWindowController::setConnectionManager(std::shared_ptr<QKConnectionManager> manager)
{
    // A null manager is allowed and makes the simulation use the shared instance.
    m_manager = std::move(manager);
}

void QKCtiSimulationWindowController::simulateInboundCall()
{
    if (!window())
        return;
    // Passed on as typed: the simulation is also for numbers that a telephone system
    // would send in odd forms.
    const QString number = m_numberTextField->text();

    const std::shared_ptr<QKConnectionManager> manager = m_manager ? m_manager : QKConnectionManager::sharedInstance();
    // Without a manager or a default connection no call is reported, yet the number is still saved
    // below.
    if (const std::shared_ptr<QKTelephonyConnection> connection = manager ? manager->defaultConnection() : nullptr) {
        const QString ownNumber = connection->internationalNumber();
        // The connection's own number is passed as both first and third argument, with the typed
        // one between. The cleared report follows directly for the same own number, so both are
        // made before this method returns.
        connection->handleDeliveredCallWithAlertingDevice(ownNumber, number, ownNumber);
        connection->handleConnectionClearedForMonitoredDevice(ownNumber);
    }

    velmor::UserDefaults::standard().setObject(LastSimulatedCallerID, number);
}

void QKCtiSimulationWindowController::windowDidBecomeKey()
{
    if (!window())
        return;
    const velmor::Value last = velmor::UserDefaults::standard().objectForKey(LastSimulatedCallerID);
    // A missing value, or one that is not text, leaves the field as it is.
    if (last.isString())
        m_numberTextField->setText(last.string());
}
