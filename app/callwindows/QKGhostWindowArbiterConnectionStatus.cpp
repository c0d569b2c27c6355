// The arbiter's connection-status side: a record per connection, the grace timer that
// lets quick reconnects pass unseen, and the panel's text.

#include "callwindows/QKGhostWindowArbiter.h"
#include "callwindows/trace_keys.h"

#include "callwindows/QKConnectionStatusGhostPanel.h"
#include "callwindows/floating_window.h"

#include "QKTelephony/QKTelephonyConnection.h"

#include "foundation/QKLog.h"
#include "foundation/process_info.h"

#include "core/bundle.h"

#include <algorithm>

using namespace velmor::trace;

namespace {

// The key for the localized string, and the English text handed over with it.
struct StateTexts {
    QString key;
    QString text;
};

// A grace type has the same text as its final type, because a line still in its grace period can
// be listed when another line brings up the panel.
StateTexts textsFor(std::int32_t type)
{
    switch (type) {
    case QKGhostWindowArbiter::ConnectionStateConnected:
        return {QStringLiteral("Status: Connection connected"), QStringLiteral("is connected.")};
    case QKGhostWindowArbiter::ConnectionStateFailedInGracePeriod:
    case QKGhostWindowArbiter::ConnectionStateFailed:
        return {QStringLiteral("Status: Connection failed"), QStringLiteral("could not be connected.")};
    case QKGhostWindowArbiter::ConnectionStateClosedInGracePeriod:
    case QKGhostWindowArbiter::ConnectionStateClosed:
        return {QStringLiteral("Status: Connection closed"), QStringLiteral("is no longer connected.")};
    default: return {QStringLiteral("Status: Connection unknown"), QStringLiteral("has an unknown status.")};
    }
}

// Decides whether a record is reason enough to show the panel, not whether it is listed. The
// caller has already passed over records whose state was last marked as seen, so a connect with a
// last state other than 0 is a real change here.
bool callsForDisplay(const QKGhostWindowArbiter::ConnectionStateRecord& record)
{
    switch (record.currentConnectionStateDisplayType) {
    case QKGhostWindowArbiter::ConnectionStateConnected:
        // A first connect has 0 in both fields and stays quiet. After a failure on show (3) the
        // second test holds, and the connect is reported.
        return record.lastDisplayedConnectionStateDisplayType != 0 || record.currentDisplayedConnectionStateDisplayType >= 2;
    case QKGhostWindowArbiter::ConnectionStateFailedInGracePeriod:
    case QKGhostWindowArbiter::ConnectionStateClosedInGracePeriod: return false;
    default: return true;
    }
}

// A failure or closure whose grace period is over becomes due.
void makeDue(QKGhostWindowArbiter::ConnectionStateRecord& record)
{
    if (record.currentConnectionStateDisplayType == QKGhostWindowArbiter::ConnectionStateFailedInGracePeriod)
        record.currentConnectionStateDisplayType = QKGhostWindowArbiter::ConnectionStateFailed;
    else if (record.currentConnectionStateDisplayType == QKGhostWindowArbiter::ConnectionStateClosedInGracePeriod)
        record.currentConnectionStateDisplayType = QKGhostWindowArbiter::ConnectionStateClosed;
}

QString describe(const QString& connectionID, const QKGhostWindowArbiter::ConnectionStateRecord& record)
{
    return QStringLiteral("{connectionID = %1; name = %2; current = %3; displayed = %4; lastDisplayed = %5}")
        .arg(connectionID, record.name)
        .arg(record.currentConnectionStateDisplayType)
        .arg(record.currentDisplayedConnectionStateDisplayType)
        .arg(record.lastDisplayedConnectionStateDisplayType);
}

} // namespace

QString QKGhostWindowArbiter::textForConnectionStateDisplayType(std::int32_t type)
{
    const StateTexts texts = textsFor(type);
    return velmor::Bundle::mainBundle()->localizedStringForKey(texts.key, texts.text);
}

void QKGhostWindowArbiter::connectionSucceeded(const std::shared_ptr<QKTelephonyConnection>& connection)
{
    if (!connection)
        return;
    const QString described = connection->description();
    QKLog::logFunctionName(__func__)
        .logAlways(true)
        .forTraceKey(TraceTelephonyConnectionsGhostWindow)
        .logUsingFormat(u"Connection %@ is connected", described);
    setConnectionStateDisplayTypeOfConnection(*connection, ConnectionStateConnected);
    stopFailedOrClosedGracePeriodTimer();
}

void QKGhostWindowArbiter::connectionFailed(const std::shared_ptr<QKTelephonyConnection>& connection)
{
    if (!connection)
        return;
    const QString described = connection->description();
    QKLog::logFunctionName(__func__)
        .logAlways(true)
        .forTraceKey(TraceTelephonyConnectionsGhostWindow)
        .logUsingFormat(u"Connection %@ failed to connect", described);
    enterGracePeriod(*connection, ConnectionStateFailedInGracePeriod);
}

void QKGhostWindowArbiter::connectionClosed(const std::shared_ptr<QKTelephonyConnection>& connection)
{
    if (!connection)
        return;
    const QString described = connection->description();
    QKLog::logFunctionName(__func__)
        .logAlways(true)
        .forTraceKey(TraceTelephonyConnectionsGhostWindow)
        .logUsingFormat(u"Connection %@ was closed", described);
    enterGracePeriod(*connection, ConnectionStateClosedInGracePeriod);
}

void QKGhostWindowArbiter::enterGracePeriod(const QKTelephonyConnection& connection, std::int32_t type)
{
    // A repeated report of the same grace type changes nothing. Once the type has become due it
    // differs from the grace type (3 against 2), so a further failure begins a new grace period.
    // Connections without an ID share the record under the empty key.
    const auto found = m_connectionDicts.constFind(connection.connectionID().value_or(QString()));
    if (found != m_connectionDicts.constEnd() && found->currentConnectionStateDisplayType == type)
        return;
    setConnectionStateDisplayTypeOfConnection(connection, type);
    startFailedOrClosedGracePeriodTimer();
}

void QKGhostWindowArbiter::setConnectionStateDisplayTypeOfConnection(const QKTelephonyConnection& connection, std::int32_t type)
{
    // Must come before the new type is stored. For a line seen as failed (3) that now connects
    // (1), it sets last to 3, and 1 then counts as news. Run afterwards, it would mark 1 itself as
    // seen, and the connect would be passed over.
    checkAndClearConnectionStateDisplayInformation();
    const QString connectionID = connection.connectionID().value_or(QString());
    auto found = m_connectionDicts.find(connectionID);
    if (found != m_connectionDicts.end()) {
        // What is on show counts as seen once the line changes, even if the clear time is not over
        // yet. Without a displayed state the earlier last value stays.
        if (found->currentDisplayedConnectionStateDisplayType != 0)
            found->lastDisplayedConnectionStateDisplayType = found->currentDisplayedConnectionStateDisplayType;
        found->currentConnectionStateDisplayType = type;
        QKLog::logFunctionName(__func__)
            .logAlways(true)
            .forTraceKey(TraceTelephonyConnectionsGhostWindow)
            .logUsingFormat(u"updating: connectionID = %@, name = %@", connectionID, found->name);
    } else {
        // Both display fields start at 0, so a line that connects at its first report does not
        // bring up the panel by itself.
        ConnectionStateRecord record;
        record.name = connection.name().value_or(QString());
        record.currentConnectionStateDisplayType = type;
        m_connectionDicts.insert(connectionID, record);
        QKLog::logFunctionName(__func__)
            .logAlways(true)
            .forTraceKey(TraceTelephonyConnectionsGhostWindow)
            .logUsingFormat(u"adding: connectionID = %@, name = %@", connectionID, record.name);
    }
    updateConnectionStateDisplay();
}

void QKGhostWindowArbiter::updateConnectionStateDisplay()
{
    // Returns before touching the records, so a change that came while the application was
    // inactive is still pending when it becomes active.
    if (!m_environment->isApplicationActive() || m_connectionDicts.isEmpty())
        return;
    checkAndClearConnectionStateDisplayInformation();

    QStringList lines;
    bool anyCallsForDisplay = false;
    for (auto it = m_connectionDicts.begin(); it != m_connectionDicts.end(); ++it) {
        const QString described = describe(it.key(), *it);
        QKLog::logFunctionName(__func__)
            .logAlways(true)
            .forTraceKey(TraceTelephonyConnectionsGhostWindow)
            .logUsingFormat(u"connectionStateDisplayData: %@", described);
        if (it->currentConnectionStateDisplayType == it->lastDisplayedConnectionStateDisplayType)
            continue;
        // Listed before it is known whether the panel will show. A line that connected quietly at
        // the start therefore appears beside another line's failure, although it would not have
        // brought up the panel alone.
        lines.append(it->name + QLatin1Char(' ') + textForConnectionStateDisplayType(it->currentConnectionStateDisplayType));
        if (callsForDisplay(*it)) {
            it->currentDisplayedConnectionStateDisplayType = it->currentConnectionStateDisplayType;
            anyCallsForDisplay = true;
        }
    }
    if (!anyCallsForDisplay) {
        // Hidden, not destroyed: the next text reuses the panel at its place.
        if (m_connectionStatusGhostPanel)
            m_connectionStatusGhostPanel->hide();
        return;
    }
    // With the panel coming up, each record's state counts as displayed, also that of a line in
    // its grace period, which was listed above with the final wording. makeDue goes first so that
    // the displayed state is 3 or 5 and not 2 or 4.
    for (ConnectionStateRecord& record : m_connectionDicts) {
        makeDue(record);
        record.currentDisplayedConnectionStateDisplayType = record.currentConnectionStateDisplayType;
    }
    // The map is ordered by connection ID, which tells the user nothing; the lines are sorted by
    // their text, which begins with the name.
    std::sort(lines.begin(), lines.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // The application's name and a colon make the first line, then one line follows per listed
    // connection, such as "Office is connected."
    QString text = QKFoundation::shortApplicationName() + QLatin1Char(':');
    for (const QString& line : std::as_const(lines))
        text += QLatin1Char('\n') + line;
    showConnectionStatusText(text);
    startConnectionStateDisplayTimer();
}

void QKGhostWindowArbiter::showConnectionStatusText(const QString& text)
{
    if (m_connectionStatusGhostPanel) {
        QKLog::logFunctionName(__func__)
            .logAlways(true)
            .forTraceKey(TraceTelephonyConnectionsGhostWindow)
            .logUsingFormat(u"(connectionStatusGhostPanel exists)");
        // An existing panel orders itself to the front in this call; a new one has to be ordered
        // front below.
        m_connectionStatusGhostPanel->reinitializeWithText(text);
        return;
    }
    QKLog::logFunctionName(__func__)
        .logAlways(true)
        .forTraceKey(TraceTelephonyConnectionsGhostWindow)
        .logUsingFormat(u"(connectionStatusGhostPanel does not yet exist)");
    // The panel's view keeps a reference to these timers. The member m_environment is declared
    // before the panel and so is released after it.
    m_connectionStatusGhostPanel = std::make_unique<QKConnectionStatusGhostPanel>(text, m_environment->timers());
    ghostwindow::orderFront(*m_connectionStatusGhostPanel);
}

void QKGhostWindowArbiter::checkAndClearConnectionStateDisplayInformation()
{
    if (!m_clearConnectionStateDisplayInformation)
        return;
    // The timer merely raises the flag; the records change here, at the next event. Nothing is
    // redrawn by this, so the panel's own fade runs undisturbed.
    for (auto it = m_connectionDicts.begin(); it != m_connectionDicts.end(); ++it) {
        // A line in its grace period is marked with the grace type. If it becomes due afterwards,
        // 3 differs from the stored 2, and the failure is still shown.
        it->lastDisplayedConnectionStateDisplayType = it->currentConnectionStateDisplayType;
        it->currentDisplayedConnectionStateDisplayType = 0;
        const QString described = describe(it.key(), *it);
        QKLog::logFunctionName(__func__)
            .logAlways(true)
            .forTraceKey(TraceTelephonyConnectionsGhostWindow)
            .logUsingFormat(u"aDict = %@", described);
    }
    m_clearConnectionStateDisplayInformation = false;
}

void QKGhostWindowArbiter::applicationDidBecomeActive()
{
    updateConnectionStateDisplay();
}

void QKGhostWindowArbiter::applicationDidResignActive()
{
    // Keeps what was just shown from being marked as seen while the user is away. A failure shown
    // 2 seconds before leaving has displayed 3 and last 0, so it is listed again on return, unless
    // an earlier clear timer has fired meanwhile.
    stopConnectionStateDisplayTimer();
}

void QKGhostWindowArbiter::startConnectionStateDisplayTimer()
{
    // Drops the handles of timers that are over, so the list does not grow with each text shown.
    // The assignment below replaces the current handle without cancelling its timer, which is why
    // the list must hold the others.
    std::erase_if(m_clearTimers, [](const velmor::TimerHandle& timer) { return !timer.isActive(); });
    m_connectionStateDisplayTimer = m_environment->timers().schedule(kDisplayClearSeconds, [this] {
        m_connectionStateDisplayTimer = {};
        m_clearConnectionStateDisplayInformation = true;
    });
    m_clearTimers.push_back(m_connectionStateDisplayTimer);
}

void QKGhostWindowArbiter::stopConnectionStateDisplayTimer()
{
    m_connectionStateDisplayTimer.cancel();
    m_connectionStateDisplayTimer = {};
}

void QKGhostWindowArbiter::startFailedOrClosedGracePeriodTimer()
{
    // One timer serves all lines, and a running one is not started again. A second line that fails
    // 4 seconds after the first is judged together with it, 2 seconds later.
    if (m_failedOrClosedGracePeriodTimer.isActive()) {
        QKLog::logFunctionName(__func__)
            .logAlways(true)
            .forTraceKey(TraceTelephonyConnectionsGhostWindow)
            .logUsingFormat(u"timer is already running");
        return;
    }
    QKLog::logFunctionName(__func__).logAlways(true).forTraceKey(TraceTelephonyConnectionsGhostWindow).logUsingFormat(u"started timer");
    m_failedOrClosedGracePeriodTimer =
        m_environment->timers().schedule(kGracePeriodSeconds, [this] { connectionFailedOrClosedGracePeriodHasExpired(); });
}

void QKGhostWindowArbiter::stopFailedOrClosedGracePeriodTimer()
{
    m_failedOrClosedGracePeriodTimer.cancel();
    m_failedOrClosedGracePeriodTimer = {};
}

void QKGhostWindowArbiter::connectionFailedOrClosedGracePeriodHasExpired()
{
    m_failedOrClosedGracePeriodTimer = {};
    for (auto it = m_connectionDicts.begin(); it != m_connectionDicts.end(); ++it) {
        // Comes before the update, because a grace type never calls for display. If the
        // application is inactive, the update shows nothing, but the records stay due and come up
        // when it is active again.
        makeDue(*it);
        const QString described = describe(it.key(), *it);
        QKLog::logFunctionName(__func__)
            .logAlways(true)
            .forTraceKey(TraceTelephonyConnectionsGhostWindow)
            .logUsingFormat(u"connectionStateDisplayData: %@", described);
    }
    updateConnectionStateDisplay();
}
