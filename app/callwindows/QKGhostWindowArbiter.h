#pragma once

// The one owner of the two floating windows that show information without taking the
// focus: the caller-ID window with its caller cards, and the connection-status panel.
//
// Caller cards: everyone hands caller card dictionaries (callwindows/caller_card_keys.h)
// to the arbiter; one card per line (uid), updated only by results of an equal or better
// rank, or of a later call. Nothing is shown while the setting `DisplayCallerID` is off.
//
// Connection status: the connection manager reports every connect, and each failure or
// closure once per failure streak. The arbiter keeps a record per connection and shows a
// failure or closure only when it lasts 6 seconds, a connect only when the line was
// seen in another state or a failure of it is on show, and nothing while the
// application is not the active one (what is pending is shown when it becomes active).
// What was shown is marked as seen at the first event after 5 seconds.
//
// The arbiter creates each window with its first content and keeps it for the run;
// afterwards they are only shown and hidden. Main thread only.

#include "callwindows/export.h"
#include "callwindows/GhostWindowEnvironment.h"

#include "connections/ConnectionStatusArbiter.h"

#include "core/scheduler.h"
#include "core/value.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class Contact;
class QKCallerIDGhostWindow;
class QKConnectionStatusGhostPanel;
class QObject;

class VELMOR_CALLWINDOWS_EXPORT QKGhostWindowArbiter final : public ConnectionStatusArbiter {
public:
    // The state of a line as the panel knows it.
    enum ConnectionStateDisplayType : std::int32_t {
        ConnectionStateUnknown = 0,
        ConnectionStateConnected = 1,
        ConnectionStateFailedInGracePeriod = 2,
        ConnectionStateFailed = 3,
        ConnectionStateClosedInGracePeriod = 4,
        ConnectionStateClosed = 5,
    };

    // A line's status record. The name is the connection's when the record was made.
    struct ConnectionStateRecord {
        QString name;
        std::int32_t currentConnectionStateDisplayType = ConnectionStateUnknown;
        std::int32_t currentDisplayedConnectionStateDisplayType = ConnectionStateUnknown; // 0: nothing since the last clear
        std::int32_t lastDisplayedConnectionStateDisplayType = ConnectionStateUnknown;    // last marked as seen
    };

    static constexpr double kGracePeriodSeconds = 6.0;
    static constexpr double kDisplayClearSeconds = 5.0;

    // The application's arbiter, made on first use with the application's environment,
    // following the application's active state, and kept for the run. Never null.
    static std::shared_ptr<QKGhostWindowArbiter> arbiter();

    // An arbiter with `environment` (the application's own where empty). It does not
    // follow the application's state by itself: see init().
    explicit QKGhostWindowArbiter(std::shared_ptr<const GhostWindowEnvironment> environment = {});
    ~QKGhostWindowArbiter() override;
    // Follows the application's active state (becoming active shows what is pending).
    bool init();

    // ---- Caller cards.

    // Shows the card of `dictionary`, or hands it to the card that shows its line. A
    // dictionary without an image gets the application icon.
    void showCallerIDGhostWindowForDictionary(const velmor::Dictionary& dictionary);
    // Shows the card of a contact that the search found for a call on the line with that
    // connection number; `callID`, when known, is the call it was found for.
    void showCallerIDGhostWindowForContact(const std::shared_ptr<Contact>& contact, const QString& connectionNumber,
                                           std::optional<std::int64_t> callID = std::nullopt);
    // Whether a card claims the line `uid`; false while there is no caller-ID window.
    bool callerIDGhostWindowDisplaysInformationForUid(const QString& uid) const;

    // ---- Connection status (ConnectionStatusArbiter).

    void connectionSucceeded(const std::shared_ptr<QKTelephonyConnection>& connection) override;
    void connectionFailed(const std::shared_ptr<QKTelephonyConnection>& connection) override;
    void connectionClosed(const std::shared_ptr<QKTelephonyConnection>& connection) override;

    void applicationDidBecomeActive();
    void applicationDidResignActive();

    // ---- What is shown, for tests and screenshots.

    QKCallerIDGhostWindow* callerIDGhostWindow() const { return m_callerIDGhostWindow.get(); }
    QKConnectionStatusGhostPanel* connectionStatusGhostPanel() const { return m_connectionStatusGhostPanel.get(); }
    // By connectionID.
    const QMap<QString, ConnectionStateRecord>& connectionDicts() const { return m_connectionDicts; }

    // The panel's text for a type ("is connected.", ...), localized.
    static QString textForConnectionStateDisplayType(std::int32_t type);

private:
    void setConnectionStateDisplayTypeOfConnection(const QKTelephonyConnection& connection, std::int32_t type);
    // Records a failure or closure (a type "in grace period") and starts the grace timer;
    // nothing when the line is in that state already.
    void enterGracePeriod(const QKTelephonyConnection& connection, std::int32_t type);
    void updateConnectionStateDisplay();
    void checkAndClearConnectionStateDisplayInformation();
    void startConnectionStateDisplayTimer();
    void stopConnectionStateDisplayTimer();
    void startFailedOrClosedGracePeriodTimer();
    void stopFailedOrClosedGracePeriodTimer();
    void connectionFailedOrClosedGracePeriodHasExpired();
    void showConnectionStatusText(const QString& text);

    std::shared_ptr<const GhostWindowEnvironment> m_environment;
    std::unique_ptr<QKCallerIDGhostWindow> m_callerIDGhostWindow;
    std::unique_ptr<QKConnectionStatusGhostPanel> m_connectionStatusGhostPanel;
    QMap<QString, ConnectionStateRecord> m_connectionDicts;
    velmor::TimerHandle m_connectionStateDisplayTimer;
    velmor::TimerHandle m_failedOrClosedGracePeriodTimer;
    bool m_clearConnectionStateDisplayInformation = false;
    // Every clear timer started (an earlier one still fires), cancelled when the arbiter goes.
    std::vector<velmor::TimerHandle> m_clearTimers;
    std::unique_ptr<QObject> m_stateObserver;
};
