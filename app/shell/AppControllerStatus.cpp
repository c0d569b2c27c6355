// AppController: the status flags, the application icon, the status panel and the
// validation of the settings and connections.

#include "shell/AppController.h"
#include "connections/trace_keys.h"

#include "shell/TrayIcon.h"
#include "shell/application_icon.h"
#include "shell/modal_alert.h"
#include "shell/shell_strings.h"
#include "shell/settings_keys.h"

#include "QKTelephony/QKTelephonyConnection.h"

#include "foundation/QKLog.h"
#include "foundation/process_info.h"

#include "core/user_defaults.h"

#include <QTextBrowser>
#include <QWidget>

#include <algorithm>

void AppController::validateSettingsAndConnections()
{
    setSettingsAreValidated(true, QString());
    const QList<std::shared_ptr<QKTelephonyConnection>> lacking = connectionManager()->activeConnectionsWithMissingMandatorySettings();
    if (!lacking.isEmpty()) {
        QString text;
        bool first = true;
        for (const std::shared_ptr<QKTelephonyConnection>& connection : lacking) {
            std::optional<QStringList> missing = connection->missingMandatoryConnectionSettings();
            if (!first)
                text += u'\n';
            first = false;
            if (!missing || missing->isEmpty())
                continue;
            const QString name = connection->name().value_or(QString());
            if (missing->size() == 1) {
                text += velmor::format(u"%@: %@ (%@)", name, shellString(u"Missing mandatory setting"), missing->first());
            } else {
                std::sort(missing->begin(), missing->end(),
                          [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
                text +=
                    velmor::format(u"%@: %@ (%@)", name, shellString(u"Missing mandatory settings"), missing->join(QStringLiteral(", ")));
            }
        }
        velmor::Alert alert;
        alert.messageText = shellString(u"ConnectionWithMissingMandatorySettingsWarningTitle");
        alert.informativeText = text;
        runAlert(alert);
    }
    connectionManager()->updateConnectionsState();
}

void AppController::setSettingsAreValidated(bool validated, const QString& description)
{
    QKLog::logSelf(this, "setSettingsAreValidated")
        .logAlways(true)
        .forTraceKey(TraceStatus)
        .logUsingFormat(u" aValue = %@, aDescription = %@", validated ? QStringLiteral("YES") : QStringLiteral("NO"), description);
    m_settingsAreValidated = validated;
    m_settingValidationStateDescription = description;
    updateAppIconAndStatusText();
}

void AppController::setActiveConnectionsAreConnected(bool connected, const QString& description)
{
    QKLog::logSelf(this, "setActiveConnectionsAreConnected")
        .logAlways(true)
        .forTraceKey(TraceStatus)
        .logUsingFormat(u" aValue = %@, aDescription = %@", connected ? QStringLiteral("YES") : QStringLiteral("NO"), description);
    m_activeConnectionsAreConnected = connected;
    m_activeConnectionStateDescription = description;
    updateAppIconAndStatusText();
    // A line changed its state: the keys of the Connections menu follow at once, not only
    // when the menu next shows.
    revalidateConnectionsMenu();
    dialHeldNumberSoon();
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

QString AppController::userPresentableStatusString() const
{
    return velmor::format(u"%@ %@\n\n%@:\n%@", QKFoundation::shortApplicationName(),
                          isInitializedAndActive() ? shellString(u"Status: app is active") : shellString(u"Status: app is not active"),
                          shellString(u"Status: Telephone connections"), m_activeConnectionStateDescription);
}

void AppController::updateAppIconAndStatusText()
{
    // From the start of the quit steps the icon stays normal: disconnecting the lines
    // reports their state once more, which must not turn it grey as the program ends.
    setApplicationIcon(m_quitStepsRan || isInitializedAndActive());
    if (m_statusTextView)
        m_statusTextView->setPlainText(userPresentableStatusString());
}

void AppController::setApplicationIcon(bool normal)
{
    const QString name = ::applicationIconName(normal);
    if (name == m_applicationIconName)
        return;
    m_applicationIconName = name;
    if (m_trayIcon)
        m_trayIcon->setIcon(applicationIconImage(name));
}

void AppController::openStatusPanel()
{
    if (!m_statusPanel)
        return;
    m_statusTextView->setPlainText(userPresentableStatusString());
    m_statusPanel->show();
    m_statusPanel->raise();
    m_statusPanel->activateWindow();
    velmor::UserDefaults::standard().setObject(StatusWindowState, velmor::Value(true));
}

bool AppController::windowShouldClose(QWidget*)
{
    velmor::UserDefaults::standard().setObject(StatusWindowState, velmor::Value(false));
    return true;
}
