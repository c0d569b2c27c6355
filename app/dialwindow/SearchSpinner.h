#pragma once

// The dial window's search spinner: a small rotating arc in the palette's text colour,
// shown while contact searches run. Its animation timer runs only while the spinner is
// shown, so a hidden spinner costs nothing; hidden, it keeps its place in a layout. Main
// thread only.

#include "dialwindow/export.h"

#include <QBasicTimer>
#include <QWidget>

class VELMOR_DIALWINDOW_EXPORT SearchSpinner : public QWidget {
    Q_OBJECT
public:
    // The time between two frames and the turn per frame: one turn a second.
    static constexpr int kFrameInterval = 50; // ms
    static constexpr int kDegreesPerFrame = 18;

    explicit SearchSpinner(QWidget* parent = nullptr);
    ~SearchSpinner() override;

    QSize sizeHint() const override;
    bool isAnimating() const { return m_timer.isActive(); }
    // The arc's start, in degrees (counter-clockwise from three o'clock).
    int angle() const { return m_angle; }
    // One frame on: what the timer does.
    void advance();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QBasicTimer m_timer;
    int m_angle = 90;
};
