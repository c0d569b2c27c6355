// The arbiter's caller-card side; the connection-status side is in
// QKGhostWindowArbiterConnectionStatus.cpp.

#include "callwindows/QKGhostWindowArbiter.h"
#include "callwindows/settings_keys.h"
#include "callwindows/trace_keys.h"

#include "callwindows/QKCallerIDGhostWindow.h"
#include "callwindows/QKConnectionStatusGhostPanel.h"
#include "callwindows/caller_card_keys.h"
#include "callwindows/floating_window.h"

#include "contacts/Contact.h"
#include "contacts/ContactDataSource.h"
#include "contacts/contact_settings_keys.h"
#include "contacts/PhoneNumber.h"

#include "QKTelephony/QKTelephonyConnection.h"

#include "foundation/QKLog.h"

#include "core/shared_instance.h"
#include "core/declared_settings.h"

#include <QGuiApplication>

using namespace velmor::settings;
using namespace velmor::trace;

namespace {

// A setting that the caller cards or the contacts declare, with its declared built-in value
// where the defaults hold none.
bool boolSetting(QLatin1StringView key)
{
    return velmor::declaredBool({callWindowsSettingsKeys, contactsSettingsKeys}, key);
}

} // namespace

std::shared_ptr<QKGhostWindowArbiter> QKGhostWindowArbiter::arbiter()
{
    return velmor::sharedInstanceOf<QKGhostWindowArbiter>();
}

QKGhostWindowArbiter::QKGhostWindowArbiter(std::shared_ptr<const GhostWindowEnvironment> environment)
    : m_environment(environment ? std::move(environment) : std::make_shared<const GhostWindowEnvironment>())
{}

QKGhostWindowArbiter::~QKGhostWindowArbiter()
{
    // The timer callbacks hold a bare `this`, so one left running would call into a destroyed
    // arbiter. The current clear timer needs no line of its own, as its handle is in m_clearTimers
    // too.
    m_failedOrClosedGracePeriodTimer.cancel();
    for (const velmor::TimerHandle& timer : m_clearTimers)
        timer.cancel();
}

bool QKGhostWindowArbiter::init()
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Without a GUI application there is no active state to follow; that counts as success, not as
    // a failure.
    if (!application)
        return true;
    // Serves as the connection's context object: Qt drops the connection when it is destroyed, so
    // the lambda cannot outlive the arbiter. A second init() replaces it and thereby ends the
    // first connection.
    m_stateObserver = std::make_unique<QObject>();
    QObject::connect(application, &QGuiApplication::applicationStateChanged, m_stateObserver.get(), [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            applicationDidBecomeActive();
        else
            applicationDidResignActive();
    });
    return true;
}

void QKGhostWindowArbiter::showCallerIDGhostWindowForDictionary(const velmor::Dictionary& dictionary)
{
    velmor::Dictionary card = dictionary;
    const velmor::Value described(card);
    QKLog::logFunctionName(__func__).logAlways(true).forTraceKey(TraceCallerIDGhostWindow).logUsingFormat(u"dictionary = %@", described);
    // Only a missing key gets the icon; an image entry that is present stays as it is.
    if (!card.contains(CallerCardKey::image)) {
        const QByteArray icon = m_environment->applicationIconData();
        if (!icon.isEmpty())
            card.insert(CallerCardKey::image, velmor::Value::data(icon));
    }
    // Read at each call, so switching the setting off stops the next card but does not take away
    // those on show.
    if (!boolSetting(DisplayCallerID))
        return;

    // A dictionary without a uid gives an empty one, which no card claims, so it gets a new card
    // instead of changing another line's.
    const QString uid = card.value(CallerCardKey::uid).stringValue().value_or(QString());
    if (m_callerIDGhostWindow && callerIDGhostWindowDisplaysInformationForUid(uid)) {
        QKLog::logFunctionName(__func__)
            .logAlways(true)
            .forTraceKey(TraceCallerIDGhostWindow)
            .logUsingFormat(u"(callerIDGhostWindow && [self callerIDGhostWindowDisplaysInformationForUid:uid])");
        m_callerIDGhostWindow->changeContactViewWithDictionary(card);
        return;
    }
    // Both branches below hand the card over at once; it then belongs to the window's content
    // view, which deletes it when it has gone.
    auto* view = new QKCallerIDGhostWindowContactView(card, m_environment);
    if (m_callerIDGhostWindow) {
        QKLog::logFunctionName(__func__).logAlways(true).forTraceKey(TraceCallerIDGhostWindow).logUsingFormat(u"(callerIDGhostWindow)");
        m_callerIDGhostWindow->addContactView(view);
    } else {
        QKLog::logFunctionName(__func__).logAlways(true).forTraceKey(TraceCallerIDGhostWindow).logUsingFormat(u"(! callerIDGhostWindow)");
        m_callerIDGhostWindow = std::make_unique<QKCallerIDGhostWindow>(view);
    }
    // Needed after both branches: the window stays in existence while hidden, so adding a card to
    // it does not mean that it can be seen.
    ghostwindow::orderFront(*m_callerIDGhostWindow);
}

void QKGhostWindowArbiter::showCallerIDGhostWindowForContact(const std::shared_ptr<Contact>& contact, const QString& connectionNumber,
                                                             std::optional<std::int64_t> callID)
{
    if (!contact)
        return;
    velmor::Dictionary card;
    // The number that the search matched is preferred to the contact's first one. With neither,
    // the card simply has no phone number entry.
    std::shared_ptr<PhoneNumber> number = contact->foundNumber();
    if (!number)
        number = contact->numberAtIndex(0);
    if (number && number->number())
        card.insert(CallerCardKey::phoneNumber, *number->number());
    if (contact->name())
        card.insert(CallerCardKey::name, *contact->name());
    if (boolSetting(ContactDescriptionIncludesOrganisation) && contact->organisation() && !contact->organisation()->isEmpty())
        card.insert(CallerCardKey::organization, *contact->organisation());
    // A contact without a photo leaves the image out, and showCallerIDGhostWindowForDictionary
    // then puts in the application icon.
    if (const QByteArray photo = contact->photoPNGData(); !photo.isEmpty())
        card.insert(CallerCardKey::image, velmor::Value::data(photo));
    card.insert(CallerCardKey::uid, connectionNumber);
    // The loop does not stop at the first match, so the last connection with this number decides.
    // If the first is named "Office" and a second has no name, the card ends up without a
    // connection name.
    for (const std::shared_ptr<QKTelephonyConnection>& connection : m_environment->configuredConnections()) {
        if (connection->connectionNumber() == connectionNumber) {
            if (const std::optional<QString> name = connection->name())
                card.insert(CallerCardKey::connectionName, *name);
            else
                card.remove(CallerCardKey::connectionName);
        }
    }
    if (const std::shared_ptr<ContactDataSource>& source = contact->dataSource())
        card.insert(CallerCardKey::searchResultsPriority, velmor::Value::fromUnsigned(source->searchResultsPriority()));
    if (callID)
        card.insert(CallerCardKey::callID, velmor::Value(static_cast<qint64>(*callID)));
    // The setting, the icon and the choice between a new card and a change of an existing one are
    // dealt with there, for contacts and plain dictionaries alike.
    showCallerIDGhostWindowForDictionary(card);
}

bool QKGhostWindowArbiter::callerIDGhostWindowDisplaysInformationForUid(const QString& uid) const
{
    return m_callerIDGhostWindow && m_callerIDGhostWindow->displaysInformationForUid(uid);
}
