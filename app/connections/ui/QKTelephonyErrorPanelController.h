#pragma once

// The telephony error panel: shows an error reply that a telephone system sent on a
// connection, with the request that it answered. Each report opens a panel of its own,
// which keeps itself until the user presses OK or closes it.
//
// The panel is the interface file "TelephonyErrorPanel" of the main bundle's resources,
// with the outlets `serverResponseField` and `previousRequestField` (QLabel) and
// `okButton` (QAbstractButton). Both texts come from outside and are shown as plain text.
//
// Main thread only.

#include "connections/ui/export.h"

#include "ui/window_controller.h"

#include <QAbstractButton>
#include <QLabel>
#include <QString>

#include <memory>
#include <optional>

class VELMOR_CONNECTIONS_UI_EXPORT QKTelephonyErrorPanelController : public velmor::WindowController,
                                                                     public std::enable_shared_from_this<QKTelephonyErrorPanelController> {
public:
    // Opens a new panel with the error message and the request (either may be null).
    static void displayErrorPanelWithError(const std::optional<QString>& error, const std::optional<QString>& previousRequest);

    QKTelephonyErrorPanelController();
    ~QKTelephonyErrorPanelController() override;

    // Names the interface file; the panel is loaded on the first window().
    virtual bool init();

    const std::optional<QString>& error() const { return m_error; }
    void setError(const std::optional<QString>& error);
    const std::optional<QString>& previousRequest() const { return m_previousRequest; }
    void setPreviousRequest(const std::optional<QString>& previousRequest);

    // The action of the OK button: the panel goes away and the controller is released.
    void doOK();
    // Closed without OK: the controller is released as well.
    void windowWillClose() override;

protected:
    // Fills the two fields (empty for a missing text).
    void awakeFromNib() override;

private:
    // Ends the panel's self-ownership on the next turn of the event loop, outside the
    // event of its own window that asked for it.
    void release();

    velmor::WindowOutlet<QLabel> m_previousRequestField{this, QStringLiteral("previousRequestField")};
    velmor::WindowOutlet<QLabel> m_serverResponseField{this, QStringLiteral("serverResponseField")};
    velmor::WindowOutlet<QAbstractButton> m_okButton{this, QStringLiteral("okButton")};
    std::optional<QString> m_error;
    std::optional<QString> m_previousRequest;
};
