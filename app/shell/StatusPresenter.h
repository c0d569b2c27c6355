#pragma once

// The program's status as the user sees it: whether the settings are validated, and
// whether the active connections are connected, with a description; the application icon,
// normal while both hold and grey otherwise; the status panel with its text. The panel
// that is open at quit opens again at the next launch (StatusWindowState).
//
// It sets the icon of the tray icon and runs its alerts through the delegate's platform,
// both of which outlive it, and logs its lines in the delegate's name. Main thread only.

#include <QString>

#include <memory>

class QTextBrowser;
class QWidget;
class TrayIcon;
class WindowCloseFilter;
struct ShellPlatform;

namespace velmor {
class Object;
}

class StatusPresenter {
public:
    StatusPresenter(const velmor::Object* logAs, const ShellPlatform& platform, TrayIcon& trayIcon);
    ~StatusPresenter();
    StatusPresenter(const StatusPresenter&) = delete;
    StatusPresenter& operator=(const StatusPresenter&) = delete;

    // The state at start: nothing validated or connected yet, the icon grey.
    void start();
    // The status panel of the main interface file and its text; kept for the run.
    void setStatusPanel(QWidget* panel, QTextBrowser* textView);

    // Checks the active connections for missing mandatory settings (one alert names them
    // all), then has the connection manager update the connections' state.
    void validateSettingsAndConnections();
    void setSettingsAreValidated(bool validated, const QString& description);
    void setActiveConnectionsAreConnected(bool connected, const QString& description);
    bool isInitializedAndActive() const { return m_settingsAreValidated && m_activeConnectionsAreConnected; }
    QString userPresentableStatusString() const;
    void updateAppIconAndStatusText();
    void setApplicationIcon(bool normal);
    // From the start of the quit steps the icon stays normal: disconnecting the lines
    // reports their state once more, which must not turn it grey as the program ends.
    void keepIconNormal() { m_iconStaysNormal = true; }
    void openStatusPanel();
    // The status panel is closing: it stays closed at the next launch.
    bool windowShouldClose(QWidget* window);
    // The name of the application icon's image now: "<display name>" or "<display name> grey".
    const QString& applicationIconName() const { return m_applicationIconName; }

private:
    const velmor::Object* m_logAs;
    const ShellPlatform& m_platform;
    TrayIcon& m_trayIcon;
    QWidget* m_statusPanel = nullptr;
    QTextBrowser* m_statusTextView = nullptr;
    std::unique_ptr<WindowCloseFilter> m_statusPanelCloseFilter;
    bool m_settingsAreValidated = false;
    bool m_activeConnectionsAreConnected = false;
    QString m_activeConnectionStateDescription;
    QString m_applicationIconName;
    bool m_iconStaysNormal = false;
};
