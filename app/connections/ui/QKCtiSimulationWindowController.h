#pragma once

// The CTI simulation window: the user types a caller's number and presses the window's
// button; the default connection then reports a ringing call from that number to its own
// line, followed at once by the end of the call, so the application's whole handling of
// an inbound call runs as for a real one. The number last used is kept in the user
// default `LastSimulatedCallerID` and shown again each time the window becomes active.
//
// The window is the interface file "CtiSimulationWindow" of the main bundle's resources,
// with the outlets `descriptionText` (QLabel), `numberTextField` (QLineEdit) and
// `simulateButton` (QAbstractButton, whose click runs simulateInboundCall()).
//
// Main thread only.

#include "connections/ui/export.h"

#include "ui/window_controller.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

#include <memory>

class QKConnectionManager;

class VELMOR_CONNECTIONS_UI_EXPORT QKCtiSimulationWindowController : public velmor::WindowController {
public:
    QKCtiSimulationWindowController();
    ~QKCtiSimulationWindowController() override;

    // Names the interface file; the window is loaded on the first window().
    virtual bool init();

    // The action of the window's button.
    void simulateInboundCall();
    // The window became the active window: the number field shows `LastSimulatedCallerID`
    // when that setting holds a text.
    void windowDidBecomeKey() override;

    // The manager whose default connection plays the call; the shared one unless set.
    void setConnectionManager(std::shared_ptr<QKConnectionManager> manager);

protected:
    void awakeFromNib() override;

private:
    velmor::WindowOutlet<QLabel> m_descriptionText{this, QStringLiteral("descriptionText")};
    velmor::WindowOutlet<QLineEdit> m_numberTextField{this, QStringLiteral("numberTextField")};
    velmor::WindowOutlet<QAbstractButton> m_simulateButton{this, QStringLiteral("simulateButton")};

    std::shared_ptr<QKConnectionManager> m_manager;
};
