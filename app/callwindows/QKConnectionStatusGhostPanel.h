#pragma once

// The connection-status panel: a floating window (callwindows/floating_window.h) that
// shows which lines connected, failed or closed. It is placed once, centred
// horizontally on the main screen with its lower edge 50 points above the screen's, and
// keeps that place when its text changes. Hidden, never closed, when it has faded.
//
// Made and kept by the arbiter. Main thread only.

#include "callwindows/QKConnectionStatusGhostPanelView.h"
#include "callwindows/export.h"

#include "core/scheduler.h"

#include <QWidget>

class VELMOR_CALLWINDOWS_EXPORT QKConnectionStatusGhostPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBottomDistance = 50;

    // A hidden panel for `text`; the arbiter shows it.
    QKConnectionStatusGhostPanel(const QString& text, velmor::Scheduler& scheduler);

    // New text at full strength, the panel resized where it stands and shown in front;
    // an empty text hides it.
    void reinitializeWithText(const QString& text);

    QKConnectionStatusGhostPanelView* view() const { return m_view; }

private:
    QKConnectionStatusGhostPanelView* m_view;
};
