// AppController: calls placed and ended from outside: URLs, the selection, the session
// bus's commands and the hang-up key.

#include "shell/AppController.h"

#include "shell/ShellPlatform.h"
#include "shell/services/ShellServices.h"
#include "shell/trace_keys.h"
#include "connections/trace_keys.h"

#include "shell/dial_url.h"
#include "shell/shell_strings.h"

#include "QKTelephony/QKTelephonyConnection.h"
#include "QKTelephony/QKTelephonyIPConnection.h"
#include "QKTelephony/QKTelephonyTraceKeys.h"
#include "QKTelephony/QKTelephonyNumberConverter.h"

#include "foundation/QKLog.h"
#include "foundation/string_extensions.h"

#include <QClipboard>
#include <utility>
#include <QGuiApplication>

using namespace velmor::trace;

void AppController::handleGetURLEvent(const std::optional<QString>& url)
{
    if (!url) {
        QKLog::logSelf(this, "handleGetURLEvent").logAlways(true).log(QStringLiteral("URL request without a URL"));
        return;
    }
    QKLog::traceSelf(this, "handleGetURLEvent", TraceURLHandling)
        .logUsingFormat(u"AppleEvent descriptor ('----'): %@", QKLog::Outside(url));
    const DialURLRequest request = parseDialURL(*url, QKFoundation::localizedString(QStringLiteral("RARirodeURLScheme")));
    switch (request.kind) {
    case DialURLRequest::Kind::Ignore: return;
    case DialURLRequest::Kind::Malformed:
        QKLog::logSelf(this, "handleGetURLEvent")
            .logAlways(true)
            .logWithFormat(u"malformed %@: url: '%@'", QKLog::Outside(request.scheme), QKLog::Outside(url));
        return;
    case DialURLRequest::Kind::Dial: break;
    }
    QKLog::logSelf(this, "handleGetURLEvent")
        .logAlways(true)
        .forAnyTraceKeyOf({TraceOutboundCalls, TraceURLHandling})
        .logUsingFormat(u"number: %@", QKLog::Outside(request.number));
    dialFromOutside(request.number);
}

bool AppController::callNumberService(const std::optional<QString>& text, QString* error)
{
    QKLog::traceSelf(this, "callNumberService", TraceService).logUsingFormat(u"");
    if (!text || text->trimmed().isEmpty()) {
        QKLog::traceSelf(this, "callNumberService", TraceService).logUsingFormat(u"Pasteboard does not contain a string");
        if (error)
            *error = QKFoundation::localizedString(QStringLiteral("Pasteboard does not contain a string."));
        return false;
    }
    // Selected text may hold anything: only what a telephone dials goes on.
    const QString number = QKTelephonyNumberConverter::extractNumberFromInputString(text, true);
    if (m_platform->application)
        m_platform->application->activateIgnoringOtherApps(true);
    QKLog::logSelf(this, "callNumberService")
        .logAlways(true)
        .forAnyTraceKeyOf({TraceOutboundCalls, TraceService})
        .logUsingFormat(u"dialing: %@", QKLog::Outside(number));
    dialFromOutside(number);
    return true;
}

void AppController::dialSelection()
{
    QString text;
    if (const QClipboard* clipboard = QGuiApplication::clipboard()) {
        if (clipboard->supportsSelection())
            text = clipboard->text(QClipboard::Selection);
        if (text.trimmed().isEmpty())
            text = clipboard->text(QClipboard::Clipboard);
    }
    QString error;
    if (!callNumberService(text.isEmpty() ? std::nullopt : std::optional<QString>(text), &error))
        QKLog::logSelf(this, "dialSelection").logAlways(true).log(error);
}

void AppController::clearConnection()
{
    const auto trace = [this] {
        return QKLog::logSelf(this, "clearConnection").logAlways(true).forAnyTraceKeyOf({TraceInboundCalls, TraceOutboundCalls});
    };
    QKLog::logSelf(this, "clearConnection")
        .logAlways(true)
        .forAnyTraceKeyOf({TraceInboundCalls, TraceOutboundCalls, TraceAppleScript})
        .logUsingFormat(u"");
    const std::shared_ptr<QKTelephonyConnection> connection = connectionManager()->defaultConnection();
    if (!connection) {
        trace().logUsingFormat(u"no connection to clear");
        return;
    }
    trace().logUsingFormat(u"will clear connection %@", connection->name());
    connection->clearCall();
}

void AppController::handleMakeCallCommand(const QString& destination)
{
    const auto trace = [this] {
        return QKLog::logSelf(this, "handleMakeCallCommand").logAlways(true).forAnyTraceKeyOf({TraceOutboundCalls, TraceAppleScript});
    };
    trace().logUsingFormat(u"Processing AppleScript 'MakeCall to' command");
    trace().logUsingFormat(u"destination = '%@'", QKLog::Outside(destination));
    if (m_platform->application)
        m_platform->application->activateIgnoringOtherApps(true);
    dialFromOutside(destination);
}

void AppController::handleHangUpCommand()
{
    const auto trace = [this] {
        return QKLog::logSelf(this, "handleHangUpCommand")
            .logAlways(true)
            .forAnyTraceKeyOf({TraceInboundCalls, TraceOutboundCalls, TraceAppleScript});
    };
    trace().logUsingFormat(u"Processing AppleScript 'HangUp' command");
    if (m_platform->application)
        m_platform->application->activateIgnoringOtherApps(false);
    trace().logUsingFormat(u"controller=%@", this);
    clearConnection();
}

QString AppController::handleGetLastCallersNumberCommand() const
{
    QKLog::traceSelf(this, "handleGetLastCallersNumberCommand", TraceAppleScript)
        .logUsingFormat(u"Processing AppleScript 'GetLastCallersNumber' command");
    return lastCallersNumber().value_or(QString());
}

QString AppController::handleGetVersionCommand() const
{
    QKLog::traceSelf(this, "handleGetVersionCommand", TraceAppleScript).logUsingFormat(u"Processing AppleScript 'GetVersion' command");
    return shellInfoString(QStringLiteral("CFBundleShortVersionString"));
}

void AppController::showDialWindow()
{
    QKLog::traceSelf(this, "showDialWindow", TraceStartup).logUsingFormat(u"");
    // Bringing the application forward raises its active window (the preferences, say):
    // the dial window comes up last, above it.
    if (m_platform->application)
        m_platform->application->activateIgnoringOtherApps(true);
    if (m_services->dialWindow)
        m_services->dialWindow->showDialWindow();
}

QWidget* AppController::mainWindow() const
{
    return m_services->dialWindow ? m_services->dialWindow->window() : nullptr;
}

void AppController::holdCallsUntilConnected()
{
    m_holdingCalls = true;
    m_holdDeadline.cancel();
    const std::weak_ptr<AppController> weakSelf = weak_from_this();
    m_holdDeadline = scheduler().schedule(kStartupCallPatienceSeconds, [weakSelf] {
        if (const auto self = weakSelf.lock())
            self->dialHeldNumber(true);
    });
}

void AppController::dialFromOutside(const QString& number)
{
    if (m_holdingCalls) {
        QKLog::traceSelf(this, "dialFromOutside", TraceOutboundCalls)
            .logUsingFormat(u"waiting for the default connection to dial %@", number);
        m_heldNumber = number;
        dialHeldNumber(false);
        return;
    }
    if (m_services->dialWindow)
        m_services->dialWindow->makeCallToNumber(number);
}

void AppController::dialHeldNumber(bool patienceEnded)
{
    if (!m_holdingCalls)
        return;
    // A line that logs in over its link is up once it has logged in.
    const std::shared_ptr<QKTelephonyConnection> line = connectionManager()->defaultConnection();
    const auto* ipLine = dynamic_cast<const QKTelephonyIPConnection*>(line.get());
    const bool lineIsUp = line && line->isConnected() && (!ipLine || ipLine->loggedIn());
    if (!lineIsUp && !patienceEnded)
        return;
    m_holdingCalls = false;
    m_holdDeadline.cancel();
    const std::optional<QString> number = std::exchange(m_heldNumber, std::nullopt);
    if (!number)
        return;
    if (!lineIsUp) {
        // Whatever a line that never came up would do with it, it is not a call the user
        // can follow: the number goes, and the user learns why nothing rang.
        QKLog::logSelf(this, "dialHeldNumber")
            .logAlways(true)
            .logWithFormat(u"no connected line after %d seconds: %@ is not dialled", static_cast<int>(kStartupCallPatienceSeconds),
                           QKLog::Outside(number));
        if (m_platform->alerts) {
            velmor::Alert alert;
            alert.messageText = QKFoundation::localizedString(QStringLiteral("Connection Error"));
            alert.informativeText = QKFoundation::localizedString(QStringLiteral("No connection selected for calling"),
                                                                  QStringLiteral("No connection selected for calling."));
            m_platform->alerts->show(alert);
        }
        return;
    }
    if (m_services->dialWindow)
        m_services->dialWindow->makeCallToNumber(*number);
}

void AppController::dialHeldNumberSoon()
{
    // A number that waits for the line is dialled after the line's change has run its
    // course, not from inside it.
    if (!m_holdingCalls)
        return;
    const std::weak_ptr<AppController> weakSelf = weak_from_this();
    scheduler()
        .schedule(0,
                  [weakSelf] {
                      if (const auto self = weakSelf.lock())
                          self->dialHeldNumber(false);
                  })
        .detach(); // holds the delegate weakly
}

velmor::Scheduler& AppController::scheduler() const
{
    return m_platform->scheduler ? *m_platform->scheduler : velmor::Scheduler::main();
}
