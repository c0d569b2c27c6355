/*
 * Turns a line's telephony notifications into a ring tone, a caller card, script runs and states
 * announced to the local users. Delivered, queued and inbound transferred events meet in
 * handleStartOfCallOnConnection(), cleared and outbound transferred ones in
 * handleEndOfCallOnConnection(); the other call events are handled in their own methods. Each call
 * that rings takes the next m_currentCallID. That number goes along with the script, the card and
 * the contact search, so that newPhoneNumberSearchResultsAreAvailable() can tell which call a late
 * result belongs to.
 */
#include "shell/calls/CallEvents.h"

#include "shell/ShellPlatform.h"
#include "shell/scripting/CallScripts.h"
#include "shell/services/ShellServices.h"
#include "shell/settings_keys.h"
#include "preferences/settings_keys.h"
#include "shell/trace_keys.h"

#include "callwindows/caller_card_keys.h"
#include "connections/settings_keys.h"
#include "connections/ui/QKTelephonyErrorPanelController.h"
#include "contacts/Contact.h"
#include "contacts/contact_search_notifications.h"
#include "contacts/contact_search_trace.h"
#include "contacts/PhoneNumber.h"
#include "localusers/trace_keys.h"

#include "QKTelephony/QKTelephonyConnection.h"
#include "QKTelephony/QKTelephonyConnectionKeys.h"
#include "QKTelephony/QKTelephonyNotifications.h"
#include "QKTelephony/QKTelephonyTraceKeys.h"

#include "foundation/QKLog.h"
#include "foundation/process_info.h"
#include "foundation/string_extensions.h"

#include "core/declared_settings.h"
#include "core/user_defaults.h"

#include <QFileInfo>

using namespace velmor::settings;
using namespace velmor::trace;
namespace userinfo = velmor::userinfo;

using velmor::UserDefaults;

namespace {

// The notification carries a plain const pointer; shared_from_this() turns it back into shared
// ownership, so the connection must be held by a shared pointer. A null object or one of another
// class gives null, on which the call event handlers return without doing anything.
std::shared_ptr<QKTelephonyConnection> connectionOf(const velmor::Notification& notification)
{
    auto* connection = dynamic_cast<const QKTelephonyConnection*>(notification.object);
    return connection ? std::const_pointer_cast<QKTelephonyConnection>(connection->shared_from_this()) : nullptr;
}

// A device of the event: absent stays absent, so it never equals an empty own number.
std::optional<QString> device(const velmor::Notification& notification, const QString& key)
{
    return notification.userInfo.value(key).stringValue();
}

bool equals(const std::optional<QString>& device, const QString& number)
{
    return device && *device == number;
}

// The line reports the calls of its own number unless its configuration says otherwise.
bool canMonitorLine(const QKTelephonyConnection& connection)
{
    const velmor::MutableDictionary::Ptr configuration = connection.configuration();
    if (!configuration || !configuration->contains(QStringLiteral("canMonitorLine")))
        return true;
    return configuration->value(QStringLiteral("canMonitorLine")).boolValue();
}

// Takes both the program's switch and the line's own. It is asked before a ringing, dialling or
// connected state is announced. The idle state is announced without it, so a state announced
// earlier is cleared even if the switch was turned off during the call.
bool broadcastGate(const QKTelephonyConnection& connection)
{
    return velmor::declaredBool({shellSettingsKeys}, BroadcastEnabled) && canMonitorLine(connection);
}

// The name of the line in its configuration; absent when not set.
velmor::Value configuredName(const QKTelephonyConnection& connection)
{
    const velmor::MutableDictionary::Ptr configuration = connection.configuration();
    return configuration ? configuration->value(QKTelephonyConnectionKey::name) : velmor::Value();
}

} // namespace

CallEvents::CallEvents(const velmor::Object* logAs, const ShellServices& services, const ShellPlatform& platform, CallScripts& scripts)
    : m_logAs(logAs),
      m_services(services),
      m_platform(platform),
      m_scripts(scripts)
{}

void CallEvents::announceCallState(const std::shared_ptr<QKTelephonyConnection>& connection, RemoteCallState callState,
                                   const QString& uniqueClientID, const std::optional<QString>& partyName)
{
    if (!m_services.localUsers)
        return;
    // Callers pass "unknown" and no name when the state is to be announced without its party.
    m_services.localUsers->setNewRemoteCallInfo(
        *RemoteCallInfo::remoteCallInfoWithUniqueClientIDConnectionIDCallStatePartyNameServiceNumber(
            uniqueClientID, connection->connectionID(), callState, partyName, connection->connectionNumber()));
}

void CallEvents::connectionReceivedError(const velmor::Notification& notification)
{
    const std::optional<QString> error = notification.userInfo.value(userinfo::errorMessage).stringValue();
    const std::optional<QString> request = notification.userInfo.value(userinfo::request).stringValue();
    // The setting may be a list of prefixes or a single string, which is treated as a list of one.
    // Any other kind leaves the list empty and hides nothing. The comparison minds case: the
    // prefix "Login" hides "Login refused" but not "login refused". An error without a message is
    // never hidden.
    const velmor::Value suppressed = UserDefaults::standard().objectForKey(SuppressedErrorMessages);
    velmor::Array prefixes;
    if (suppressed.isArray())
        prefixes = suppressed.array();
    else if (suppressed.isString())
        prefixes = {suppressed};
    // An empty prefix would hide every error: it matches nothing.
    for (const velmor::Value& prefix : prefixes)
        if (prefix.isString() && !prefix.string().isEmpty() && error && error->startsWith(prefix.string()))
            return;
    if (m_platform.displayErrorPanel)
        m_platform.displayErrorPanel(error, request);
    else
        QKTelephonyErrorPanelController::displayErrorPanelWithError(error, request);
}

void CallEvents::connectionLoginFailed(const velmor::Notification& notification)
{
    QKLog::logSelf(m_logAs, "connectionLoginFailed").logAlways(true).log(QStringLiteral("Login to telephony server failed"));
    const std::shared_ptr<QKTelephonyConnection> connection = connectionOf(notification);
    velmor::Alert alert;
    alert.messageText = QKFoundation::localizedString(QStringLiteral("Login failed"));
    alert.informativeText =
        QKFoundation::localizedFormat(QStringLiteral("%@ could not login to your telephony server"), QKFoundation::shortApplicationName());
    alert.buttons = {QKFoundation::localizedString(QStringLiteral("Panel button: OK"))};
    // The waiting alert must not keep the line alive. If the line is gone when the user answers,
    // or the notification named none, the answer does nothing.
    const std::weak_ptr<QKTelephonyConnection> weakConnection = connection;
    m_platform.alerts->show(alert, [weakConnection](int) {
        if (const auto line = weakConnection.lock())
            line->disconnect();
    });
}

// The common path of a call that starts to ring. The order matters: the call gets its number
// first, then the script and the contact search are started with it, and the card is built from
// what is known at once. Search results are shown later by
// newPhoneNumberSearchResultsAreAvailable().
void CallEvents::handleStartOfCallOnConnection(const std::shared_ptr<QKTelephonyConnection>& connection,
                                               const std::optional<QString>& alertingOrQueuedDevice,
                                               const std::optional<QString>& callingDevice, const std::optional<QString>& calledDevice,
                                               bool isQueued)
{
    QKLog::logSelf(m_logAs, "handleStartOfCallOnConnection")
        .logAlways(true)
        .forAnyTraceKeyOf({TraceInboundCalls, TraceOutboundCalls})
        .logUsingFormat(u"(%@) alertingOrQueuedDevice=%@ callingDevice=%@ calledDevice=%@ isQueued=%@", connection, alertingOrQueuedDevice,
                        callingDevice, calledDevice, isQueued ? u"YES" : u"NO");
    const QString ownNumber = connection->internationalNumber();
    // Goes on when the call rings at the line's own number and does not come from it. With the own
    // number 100, alerting 100 and calling 200 passes; alerting 200 and calling 100 is the line's
    // outgoing call and returns, as does a missing alerting device. Events dropped here use up no
    // call number.
    if (!equals(alertingOrQueuedDevice, ownNumber) || equals(callingDevice, ownNumber))
        return;

    const std::int64_t callID = ++m_currentCallID;
    const QString line = connection->connectionNumber();
    // Stored before the search starts, so that a result for an earlier call on this line can be
    // recognised by its smaller number.
    m_latestCallIDOfLine[line] = callID;
    m_lastCallersNumber = callingDevice;
    const QString calling = callingDevice.value_or(QString());

    // A call waiting in a queue makes no sound, and a ring tone whose file has gone is skipped.
    if (!isQueued && connection->usesRingTone() && m_platform.sounds) {
        const std::optional<QString> ringTone = connection->ringTonePath();
        if (ringTone && QFileInfo::exists(*ringTone))
            m_platform.sounds->playFile(*ringTone);
    }

    m_scripts.runAppleScriptForIncomingCallWithID(QString::number(callID), callingDevice, connection);

    const std::shared_ptr<Contact> colleague = bonjourContactWithExtension(callingDevice);
    // A colleague found among the local users makes the search needless, and without a calling
    // number there is nothing to search for. The call number is handed over so that it comes back
    // with the results.
    if (!colleague && !calling.isEmpty() && m_services.contactSearch)
        m_services.contactSearch->searchForContactsWithPhoneNumber(calling, velmor::Value(static_cast<qint64>(callID)), connection);

    const QString phoneBookNumber = connection->phoneBookNumberForNumber(callingDevice);
    std::optional<QString> colleagueLine;
    if (colleague && colleague->numbersCount() > 0 && !calling.isEmpty())
        if (const std::shared_ptr<PhoneNumber> found = colleague->findNumberWithSuffix(calling))
            colleagueLine = found->number();

    velmor::Dictionary card;
    // The number as the colleague's contact has it goes before the phone book form of the calling
    // number. When both are empty the card gets no number entry.
    if (colleagueLine && !colleagueLine->isEmpty())
        card.insert(CallerCardKey::phoneNumber, velmor::Value(*colleagueLine));
    else if (!phoneBookNumber.isEmpty())
        card.insert(CallerCardKey::phoneNumber, velmor::Value(phoneBookNumber));

    std::shared_ptr<Contact> caller = colleague;
    if (!caller) {
        // A caller with a number is titled "unknown caller" and keeps the number; one without is
        // titled "caller not signalled". The new UUID keeps two such callers apart.
        const bool signalled = !phoneBookNumber.isEmpty();
        caller = Contact::contactWithNameNumberUidSourceTypeDataSource(
            QKFoundation::localizedString(signalled ? QStringLiteral("unknown caller") : QStringLiteral("caller not signalled")),
            signalled ? phoneBookNumber : QString(), QKFoundation::stringWithNewUUID(), ContactSourceUnknownCaller, nullptr);
    }
    m_lastCallingContact = caller;
    // From here on a missing key means that the detail is not known: no empty name, organisation
    // or picture is put on the card.
    if (caller->name())
        card.insert(CallerCardKey::name, velmor::Value(*caller->name()));
    if (caller->organisation())
        card.insert(CallerCardKey::organization, velmor::Value(*caller->organisation()));
    if (caller->hasPhoto())
        if (const QByteArray picture = caller->photoPNGData(); !picture.isEmpty())
            card.insert(CallerCardKey::image, velmor::Value::data(picture));
    // The card is filed under the line and not under the caller. Search results are later shown
    // with the same line number.
    card.insert(CallerCardKey::uid, velmor::Value(line));
    if (const velmor::Value name = configuredName(*connection); !name.isNull())
        card.insert(CallerCardKey::connectionName, name);
    // The card of a new call replaces the line's card of an earlier call, whatever its rank.
    card.insert(CallerCardKey::callID, velmor::Value(static_cast<qint64>(callID)));
    if (m_services.callerCards)
        m_services.callerCards->showCallerIDGhostWindowForDictionary(card);

    if (broadcastGate(*connection)) {
        // Stays absent while the incoming caller switch is off, so the ringing is announced
        // without a name. With it on, a colleague goes by name and anyone else by the phone book
        // number.
        std::optional<QString> partyName;
        if (velmor::declaredBool({shellSettingsKeys}, kBroadcastIncomingCallerID))
            partyName = colleague ? colleague->name() : std::optional<QString>(phoneBookNumber);
        announceCallState(connection, RemoteCallStateRingin, caller->uniqueClientID(), partyName);
    }
    if (velmor::declaredBool({preferencesSettingsKeys}, PutAppToFrontWithIncomingCall) && m_platform.application)
        m_platform.application->activateIgnoringOtherApps(true);
}

// Does not compare devices: each event that leads here counts as the end of the line's call.
void CallEvents::handleEndOfCallOnConnection(const std::shared_ptr<QKTelephonyConnection>& connection)
{
    QKLog::logSelf(m_logAs, "handleEndOfCallOnConnection")
        .logAlways(true)
        .forAnyTraceKeyOf({TraceInboundCalls, TraceOutboundCalls})
        .logUsingFormat(u"(%@)", connection);
    // The idle state names no party, whatever was announced while the call went on.
    announceCallState(connection, RemoteCallStateIdle, QStringLiteral("unknown"), std::nullopt);
    m_scripts.runAppleScriptForClearedCallOnConnection(connection);
}

void CallEvents::connectionReceivedConnectionClearedEvent(const velmor::Notification& notification)
{
    const std::shared_ptr<QKTelephonyConnection> connection = connectionOf(notification);
    if (!connection)
        return;
    const QString line = connection->connectionNumber();
    QKLog::logSelf(m_logAs, "connectionReceivedConnectionClearedEvent")
        .logAlways(true)
        .forAnyTraceKeyOf({TraceInboundCalls, TraceOutboundCalls, TraceBonjour})
        .logUsingFormat(u"received connection cleared event for connection %@", line);
    handleEndOfCallOnConnection(connection);
}

// The alerting device is the one compared with the own number, and the call counts as not queued,
// so the ring tone may play.
void CallEvents::connectionReceivedDeliveredEvent(const velmor::Notification& notification)
{
    if (const std::shared_ptr<QKTelephonyConnection> connection = connectionOf(notification))
        handleStartOfCallOnConnection(connection, device(notification, userinfo::alertingDevice),
                                      device(notification, userinfo::callingDevice), device(notification, userinfo::calledDevice), false);
}

// The queue's device takes the place of the alerting one, and the last argument keeps the ring
// tone silent.
void CallEvents::connectionReceivedQueuedEvent(const velmor::Notification& notification)
{
    if (const std::shared_ptr<QKTelephonyConnection> connection = connectionOf(notification))
        handleStartOfCallOnConnection(connection, device(notification, userinfo::queueDevice),
                                      device(notification, userinfo::callingDevice), device(notification, userinfo::calledDevice), true);
}

void CallEvents::connectionReceivedDivertedEvent(const velmor::Notification& notification)
{
    const std::shared_ptr<QKTelephonyConnection> connection = connectionOf(notification);
    if (!connection)
        return;
    QKLog::logSelf(m_logAs, "connectionReceivedDivertedEvent")
        .logAlways(true)
        .forAnyTraceKeyOf({TraceInboundCalls, TraceOutboundCalls})
        .logUsingFormat(u"(%@)", connection);
    // Announces idle as the end of a call does, but runs no script for a cleared call.
    announceCallState(connection, RemoteCallStateIdle, QStringLiteral("unknown"), std::nullopt);
}

void CallEvents::connectionReceivedEstablishedEvent(const velmor::Notification& notification)
{
    const std::shared_ptr<QKTelephonyConnection> connection = connectionOf(notification);
    if (!connection)
        return;
    QKLog::logSelf(m_logAs, "connectionReceivedEstablishedEvent")
        .logAlways(true)
        .forAnyTraceKeyOf({TraceInboundCalls, TraceOutboundCalls})
        .logUsingFormat(u"(%@)", connection);
    const std::optional<QString> answering = device(notification, userinfo::answeringDevice);
    const std::optional<QString> calling = device(notification, userinfo::callingDevice);
    const std::optional<QString> called = device(notification, userinfo::calledDevice);
    const QString ownNumber = connection->internationalNumber();

    QLatin1StringView partySwitch;
    std::optional<QString> partyNumber;
    // The own number tells the direction. As the calling device it makes the call outgoing and the
    // called number the other party; as the answering device it makes the call incoming and the
    // calling number the other party. With own number 100, calling 100 and called 200 gives the
    // party 200. Calling is tested first, so a call from the line to itself counts as outgoing.
    if (equals(calling, ownNumber)) {
        partySwitch = kBroadcastOutgoingCallerID;
        partyNumber = called;
        m_scripts.runAppleScriptForAcceptedOutgoingCallToNumber(called, connection);
    } else if (equals(answering, ownNumber)) {
        partySwitch = kBroadcastIncomingCallerID;
        partyNumber = calling;
        m_scripts.runAppleScriptForAcceptedIncomingCallWithID(QString::number(m_currentCallID), calling, connection);
    } else {
        QKLog::logSelf(m_logAs, "connectionReceivedEstablishedEvent")
            .logAlways(true)
            .forAnyTraceKeyOf({TraceInboundCalls, TraceOutboundCalls})
            .logUsingFormat(u"Cannot determine if this is an inbound or outbound call. callingDevice=%@, "
                            u"answeringDevice=%@, connectionInternationalNumber=%@",
                            calling, answering, ownNumber);
        // With the direction unknown there is no party to name: no script runs and nothing is
        // announced.
        return;
    }
    // Comes after the scripts, which therefore run with broadcasting switched off too.
    if (!broadcastGate(*connection))
        return;
    // partySwitch is the setting for the direction found above. When it is off the state goes out
    // without a party; when it is on, a colleague is announced with identifier and name, and
    // anyone else with the phone book number as the name.
    if (!velmor::declaredBool({shellSettingsKeys}, partySwitch)) {
        announceCallState(connection, RemoteCallStateConnected, QStringLiteral("unknown"), std::nullopt);
    } else if (const std::shared_ptr<Contact> colleague = bonjourContactWithExtension(partyNumber)) {
        announceCallState(connection, RemoteCallStateConnected, colleague->uniqueClientID(), colleague->name());
    } else {
        announceCallState(connection, RemoteCallStateConnected, QStringLiteral("unknown"),
                          connection->phoneBookNumberForNumber(partyNumber));
    }
}

void CallEvents::connectionReceivedOriginatedEvent(const velmor::Notification& notification)
{
    const std::shared_ptr<QKTelephonyConnection> connection = connectionOf(notification);
    if (!connection)
        return;
    const std::optional<QString> calling = device(notification, userinfo::callingDevice);
    const std::optional<QString> called = device(notification, userinfo::calledDevice);
    QKLog::logSelf(m_logAs, "connectionReceivedOriginatedEvent")
        .logAlways(true)
        .forAnyTraceKeyOf({TraceInboundCalls, TraceOutboundCalls})
        .logUsingFormat(u"(%@)", connection);
    QKLog::traceSelf(m_logAs, "connectionReceivedOriginatedEvent", TraceSearchVerbose)
        .logUsingFormat(u"callingDevice=%@ calledDevice=%@", calling, called);

    const std::shared_ptr<Contact> colleague = bonjourContactWithExtension(called);
    // A called party who is no colleague gets a contact made for this call. Its name has two
    // lines, the text for an unknown caller and the called number, and its own number is left out.
    std::shared_ptr<Contact> party = colleague;
    if (!party)
        party = Contact::contactWithNameNumberUidSourceTypeDataSource(
            QKFoundation::localizedString(QStringLiteral("display name of unknown caller")) + u'\n' + called.value_or(QString()),
            std::nullopt, QKFoundation::stringWithNewUUID(), ContactSourceUnknownCaller, nullptr);
    m_lastCalledContact = party;
    // Runs before the gate below, so the script does not depend on broadcasting.
    m_scripts.runAppleScriptForOutgoingCallToNumber(called, connection);

    if (!broadcastGate(*connection))
        return;
    // The same three cases as for an established call, except that an unknown party is announced
    // here under the new UUID of its contact and not as "unknown".
    if (!velmor::declaredBool({shellSettingsKeys}, kBroadcastOutgoingCallerID))
        announceCallState(connection, RemoteCallStateRingout, QStringLiteral("unknown"), std::nullopt);
    else if (colleague)
        announceCallState(connection, RemoteCallStateRingout, colleague->uniqueClientID(), colleague->name());
    else
        announceCallState(connection, RemoteCallStateRingout, party->uniqueClientID(), connection->phoneBookNumberForNumber(called));
}

void CallEvents::connectionReceivedTransferredEvent(const velmor::Notification& notification)
{
    const std::shared_ptr<QKTelephonyConnection> connection = connectionOf(notification);
    if (!connection)
        return;
    const std::optional<QString> monitored = device(notification, userinfo::monitoredDevice);
    const std::optional<QString> transferring = device(notification, userinfo::transferringDevice);
    const std::optional<QString> transferred = device(notification, userinfo::transferredDevice);
    QStringList after;
    // Entries that have no text form are left out, and the order of the rest is kept: the choice
    // of the new caller below depends on it.
    for (const velmor::Value& entry : notification.userInfo.value(userinfo::devicesAfterTransfer).array())
        if (const std::optional<QString> text = entry.stringValue())
            after.append(*text);
    const QString joined = after.join(u',');
    const QString line = connection->connectionNumber();

    // The monitored line handed the call on, so the call is over for it. Two absent devices would
    // compare as equal; testing `monitored` first keeps such an event from ending the call.
    if (monitored && transferring == monitored) {
        QKLog::logSelf(m_logAs, "connectionReceivedTransferredEvent")
            .logAlways(true)
            .forAnyTraceKeyOf({TraceBonjour, TraceOutboundCalls})
            .logUsingFormat(u"received outbound transferred for connection %@ (call ends): monitoredDevice=%@, "
                            u"transferringDevice=%@, transferredDevice=%@, devicesAfterTransfer=%@",
                            line, monitored, transferring, transferred, joined);
        handleEndOfCallOnConnection(connection);
        return;
    }
    QKLog::traceSelf(m_logAs, "connectionReceivedTransferredEvent", TraceInboundCalls)
        .logUsingFormat(u"received inbound transferred for connection %@: monitoredDevice=%@, transferringDevice=%@, "
                        u"transferredDevice=%@, devicesAfterTransfer=%@",
                        line, monitored, transferring, transferred, joined);
    // The first device after the transfer that is not the monitored one is the new caller:
    // monitored 100 with the devices 100, 300 gives 300. If there is no other, the string stays
    // empty, and the call start looks up no colleague and starts no search.
    QString newCaller;
    for (const QString& entry : after)
        if (!equals(monitored, entry)) {
            newCaller = entry;
            break;
        }
    // Leaves out the whole start of the call: ring tone, script and announcement as well as the
    // card.
    if (UserDefaults::standard().boolForKey(DisableScreenPopupForTransferredCalls))
        return;
    // The monitored device stands in as both alerting and called, so the call goes on if it is the
    // line's own number. It rings as a new call with a new call number.
    handleStartOfCallOnConnection(connection, monitored, newCaller, monitored, false);
}

void CallEvents::newPhoneNumberSearchResultsAreAvailable(const velmor::Notification& notification)
{
    const auto* results = dynamic_cast<const PhoneNumberSearchResults*>(notification.object);
    // Without a match the card shown at the start of the call stays as it is.
    if (!results || results->foundContacts.isEmpty())
        return;
    const QString line = results->connection ? results->connection->connectionNumber() : QString();
    bool ok = false;
    // toLongLong() gives 0 for a text that is no number; `ok` tells that from a real 0. A result
    // without a usable number is not taken for an earlier call.
    const qint64 parsed = results->callID.toLongLong(&ok);
    const std::optional<std::int64_t> callID = ok ? std::optional<std::int64_t>(parsed) : std::nullopt;
    // A search may end after the next call has rung on the same line: its card belongs to
    // a caller who is gone and must not cover the card of the call now ringing.
    const auto latest = m_latestCallIDOfLine.find(line);
    // If the latest call on the line is 7, a result for 6 shows no card and one for 7 does. A line
    // with no recorded call holds nothing back.
    const bool earlierCall = callID && latest != m_latestCallIDOfLine.end() && *callID < latest->second;
    if (m_services.callerCards && !earlierCall)
        m_services.callerCards->showCallerIDGhostWindowForContact(results->foundContacts.first(), line, callID);
    // Runs for a result of an earlier call too; just its card is held back. An empty call number
    // is passed as absent.
    m_scripts.runAppleScriptForFoundContact(results->foundContacts.first(),
                                            results->callID.isEmpty() ? std::nullopt : std::optional<QString>(results->callID),
                                            results->phoneNumber, results->connection);
}

// Serves both directions: the call handlers pass the calling number of incoming calls and the
// called number of outgoing ones. The setting below therefore switches off the lookup for both.
std::shared_ptr<Contact> CallEvents::bonjourContactWithExtension(const std::optional<QString>& number) const
{
    if (UserDefaults::standard().boolForKey(DisableInboundCallBonjourContactLookup))
        return nullptr;
    QKLog::traceSelf(m_logAs, "bonjourContactWithExtension", TraceBonjour)
        .logUsingFormat(u"searching for Bonjour contact with extension: %@", number);
    // An empty number would match a contact's empty number entry, so it ends the lookup here.
    if (!number || number->isEmpty() || !m_services.localUsers)
        return nullptr;
    for (const auto& [uniqueClientID, contact] : m_services.localUsers->contacts()) {
        if (!contact)
            continue;
        for (std::size_t index = 0; index < contact->numbersCount(); ++index) {
            const std::shared_ptr<PhoneNumber> line = contact->numberAtIndex(index);
            // Compares the whole text, with no change of format: "+1 100" does not find "+1100".
            // The first contact with the number is taken, in the order of contacts().
            if (line && line->number() == *number)
                return contact;
        }
    }
    return nullptr;
}
