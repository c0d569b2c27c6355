/*
 * Runs a window in which a typed number is played to the default connection as an inbound call
 * that ends at once. init() finds the interface file, and connectOutlets() then binds its widgets,
 * the button and a watcher for window activation. A click passes the number to the connection and
 * stores it in the user defaults; each activation of the window puts the stored number back into
 * the field.
 */
#include "connections/QKCtiSimulationWindowController.h"

#include "connections/QKConnectionManager.h"

#include "QKTelephony/QKTelephonyConnection.h"

#include "core/bundle.h"
#include "core/user_defaults.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {

const QString kLastSimulatedCallerID = u"LastSimulatedCallerID"_s;

// Turns the window's activation into windowDidBecomeKey().
class ActivationWatcher final : public QObject {
public:
    // The parent owns the watcher; the controller is only pointed to and must outlive the watched
    // window's events.
    ActivationWatcher(QKCtiSimulationWindowController* controller, QObject* parent)
        : QObject(parent), m_controller(controller)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate)
            m_controller->windowDidBecomeKey();
        // The event is only observed: the base class returns false, so the window still handles
        // it.
        return QObject::eventFilter(watched, event);
    }

private:
    QKCtiSimulationWindowController* m_controller;
};

} // namespace

QKCtiSimulationWindowController::QKCtiSimulationWindowController() = default;

QKCtiSimulationWindowController::~QKCtiSimulationWindowController() = default;

bool QKCtiSimulationWindowController::init()
{
    const std::optional<QString> path =
        velmor::Bundle::mainBundle()->pathForResource(u"CtiSimulationWindow"_s, u"ui"_s);
    return initWithWindowNibPath(path.value_or(QString()));
}

QList<velmor::Outlet> QKCtiSimulationWindowController::outlets() const
{
    // These names and types must match the lookups in connectOutlets().
    return {velmor::outlet<QLabel>(u"descriptionText"_s), velmor::outlet<QLineEdit>(u"numberTextField"_s),
            velmor::outlet<QAbstractButton>(u"simulateButton"_s)};
}

void QKCtiSimulationWindowController::connectOutlets(QWidget& root)
{
    _descriptionText = velmor::InterfaceFile::find<QLabel>(&root, u"descriptionText"_s);
    _numberTextField = velmor::InterfaceFile::find<QLineEdit>(&root, u"numberTextField"_s);
    auto* button = velmor::InterfaceFile::find<QAbstractButton>(&root, u"simulateButton"_s);
    // The button is also the context object, so the connection ends with it.
    QObject::connect(button, &QAbstractButton::clicked, button, [this] { simulateInboundCall(); });

    // As a child of the root widget, the watcher is deleted with it.
    m_activationWatcher = new ActivationWatcher(this, &root);
    root.installEventFilter(m_activationWatcher);
}

void QKCtiSimulationWindowController::setConnectionManager(std::shared_ptr<QKConnectionManager> manager)
{
    m_manager = std::move(manager);
}

void QKCtiSimulationWindowController::simulateInboundCall()
{
    if (!window())
        return;
    // Passed on as typed: the simulation is also for numbers that a telephone system
    // would send in odd forms.
    const QString number = _numberTextField->text();

    // A manager that was set wins; the shared one is looked up at each click otherwise.
    const std::shared_ptr<QKConnectionManager> manager = m_manager ? m_manager : QKConnectionManager::sharedInstance();
    if (const std::shared_ptr<QKTelephonyConnection> connection = manager ? manager->defaultConnection() : nullptr) {
        const QString ownNumber = connection->internationalNumber();
        // The own number serves as both first and last argument, with the typed one between them.
        // The clearing that follows uses the same own number, so no simulated call stays open.
        connection->handleDeliveredCallWithAlertingDevice(ownNumber, number, ownNumber);
        connection->handleConnectionClearedForMonitoredDevice(ownNumber);
    }

    // Stored even when no connection was there to take the call.
    velmor::UserDefaults::standard().setObject(kLastSimulatedCallerID, number);
}

void QKCtiSimulationWindowController::windowDidBecomeKey()
{
    if (!window())
        return;
    const velmor::Value last = velmor::UserDefaults::standard().objectForKey(kLastSimulatedCallerID);
    // With nothing stored yet, the field keeps its text.
    if (last.isString())
        _numberTextField->setText(last.string());
}
