#pragma once

// The connection-status panel's content: white bold text (14) on a translucent black
// rounded box, 10 points in from the box's edges. Five seconds after it was given its
// text, the text fades in 10 steps of 0.05 seconds; then the box shrinks by 100 by 50
// points per step (to no less than 20 by 20) and the panel is hidden. The box does not fade.
//
// Drawn as plain text. A child of the panel, which owns it. Main thread only.

#include "callwindows/export.h"

#include "core/scheduler.h"

#include <QString>
#include <QWidget>

#include <functional>

class VELMOR_CALLWINDOWS_EXPORT QKConnectionStatusGhostPanelView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kWaitSeconds = 5.0;
    static constexpr double kStepSeconds = 0.05;

    // A view sized for `text` (its measure plus 20 each way), waiting to fade.
    // `orderOut` hides the panel when the view has shrunk away.
    QKConnectionStatusGhostPanelView(const QString& text, velmor::Scheduler& scheduler, std::function<void()> orderOut, QWidget* parent);
    ~QKConnectionStatusGhostPanelView() override;

    static constexpr double cornerSize() { return 10.0; }

    // Shows `text` at full strength and waits anew; an empty text stops the fade and
    // hides the panel. The view takes the size of the new text.
    void reinitializeWithText(const QString& text);
    void setConnectionStatusText(const QString& text) { m_connectionStatusText = text; }
    const QString& connectionStatusText() const { return m_connectionStatusText; }
    double alphaFactor() const { return m_alphaFactor; }

    // The size `text` needs: its measure in the bold 14 font plus 20 each way.
    static QSize sizeForText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void handleTimer();
    void schedule(double seconds);

    velmor::Scheduler& m_scheduler;
    std::function<void()> m_orderOut;
    velmor::TimerHandle m_fadeOutTimer;
    double m_alphaFactor = 1.0;
    QString m_connectionStatusText;
};
