/*
 * Combines two flags, settings validated and active connections connected, into one icon and one
 * status text. The setters store their flag and then go through updateAppIconAndStatusText(),
 * which passes the icon to the tray icon and the text to the panel's view, once there is one.
 * validateSettingsAndConnections() raises the first flag and then has the connection manager
 * update the lines. Opening and closing the panel write StatusWindowState to the user defaults as
 * they happen.
 */
#include "shell/StatusPresenter.h"

#include "connections/trace_keys.h"

#include "shell/ShellPlatform.h"
#include "shell/TrayIcon.h"
#include "shell/WindowCloseFilter.h"
#include "shell/application_icon.h"
#include "shell/modal_alert.h"
#include "shell/settings_keys.h"
#include "shell/shell_strings.h"

#include "QKTelephony/QKTelephonyConnection.h"

#include "foundation/QKLog.h"
#include "foundation/process_info.h"

#include "core/user_defaults.h"

#include <QTextBrowser>
#include <QWidget>

#include <algorithm>

using namespace velmor::settings;
using namespace velmor::trace;

StatusPresenter::StatusPresenter(const velmor::Object* logAs, const ShellPlatform& platform, TrayIcon& trayIcon)
    : m_logAs(logAs),
      m_platform(platform),
      m_trayIcon(trayIcon)
{}

StatusPresenter::~StatusPresenter() = default;

void StatusPresenter::start()
{
    m_settingsAreValidated = false;
    m_activeConnectionsAreConnected = false;
    m_activeConnectionStateDescription = shellString(u"Status: Initializing connections");
    // The grey name ends in " grey" and so differs from the empty m_applicationIconName of a new
    // object: the first call does reach the tray icon.
    setApplicationIcon(false);
}

// A panel needs its text view: openStatusPanel() checks the panel alone before it writes to the
// view.
void StatusPresenter::setStatusPanel(QWidget* panel, QTextBrowser* textView)
{
    m_statusPanel = panel;
    m_statusTextView = textView;
    // The filter turns the panel's close event into a call of windowShouldClose(). This object
    // owns the filter, so the captured `this` stays valid as long as the filter can call it.
    m_statusPanelCloseFilter = std::make_unique<WindowCloseFilter>(panel, [this](QWidget* window) { return windowShouldClose(window); });
}

void StatusPresenter::validateSettingsAndConnections()
{
    // Set before the check and left true when settings are missing: those are reported in the
    // alert, and the icon then depends on the connections.
    setSettingsAreValidated(true, QString());
    const QList<std::shared_ptr<QKTelephonyConnection>> lacking = m_platform.connections()->activeConnectionsWithMissingMandatorySettings();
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
            // One missing setting gets the singular text. Several are sorted without regard to
            // case, so "server" and "Port" are listed as "Port, server".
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
        if (m_platform.alerts)
            runModalAlert(*m_platform.alerts, alert);
    }
    // Runs whether or not settings are missing, after the alert.
    m_platform.connections()->updateConnectionsState();
}

void StatusPresenter::setSettingsAreValidated(bool validated, const QString& description)
{
    QKLog::traceSelf(m_logAs, "setSettingsAreValidated", TraceStatus)
        .logUsingFormat(u" aValue = %@, aDescription = %@", validated ? QStringLiteral("YES") : QStringLiteral("NO"), description);
    m_settingsAreValidated = validated;
    updateAppIconAndStatusText();
}

void StatusPresenter::setActiveConnectionsAreConnected(bool connected, const QString& description)
{
    QKLog::traceSelf(m_logAs, "setActiveConnectionsAreConnected", TraceStatus)
        .logUsingFormat(u" aValue = %@, aDescription = %@", connected ? QStringLiteral("YES") : QStringLiteral("NO"), description);
    m_activeConnectionsAreConnected = connected;
    // Replaced together with the flag, so the text never pairs a new state with the description of
    // the old one.
    m_activeConnectionStateDescription = description;
    updateAppIconAndStatusText();
}

QString StatusPresenter::userPresentableStatusString() const
{
    return velmor::format(u"%@ %@\n\n%@:\n%@", QKFoundation::shortApplicationName(),
                          isInitializedAndActive() ? shellString(u"Status: app is active") : shellString(u"Status: app is not active"),
                          shellString(u"Status: Telephone connections"), m_activeConnectionStateDescription);
}

void StatusPresenter::updateAppIconAndStatusText()
{
    // Once keepIconNormal() was called the flags no longer count for the icon; the text below
    // still tells the actual state.
    setApplicationIcon(m_iconStaysNormal || isInitializedAndActive());
    if (m_statusTextView)
        m_statusTextView->setPlainText(userPresentableStatusString());
}

void StatusPresenter::setApplicationIcon(bool normal)
{
    const QString name = ::applicationIconName(normal);
    // Each state report ends up here. Two reports of "not connected" in a row give the same grey
    // name, and the second one loads no image and leaves the tray icon alone.
    if (name == m_applicationIconName)
        return;
    m_applicationIconName = name;
    m_trayIcon.setIcon(applicationIconImage(name));
}

void StatusPresenter::openStatusPanel()
{
    if (!m_statusPanel)
        return;
    // Written again before showing, since the view may have been set after the last state change.
    m_statusTextView->setPlainText(userPresentableStatusString());
    m_statusPanel->show();
    m_statusPanel->raise();
    m_statusPanel->activateWindow();
    velmor::UserDefaults::standard().setObject(StatusWindowState, velmor::Value(true));
}

bool StatusPresenter::windowShouldClose(QWidget*)
{
    velmor::UserDefaults::standard().setObject(StatusWindowState, velmor::Value(false));
    // True lets WindowCloseFilter pass the close event on to the panel.
    return true;
}
