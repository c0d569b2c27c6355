#pragma once

// The caller-ID window's content: a translucent black rounded box (opacity 0.4) that
// stacks the cards, the newest at the bottom and older ones above, all as wide as the
// widest, 20 points from the box's top and bottom edges. It owns its cards and deletes a
// card once it has gone. It tells its delegate (the window) after every new layout, and
// hides the window when its last card has gone.
//
// Main thread only.

#include "callwindows/QKCallerIDGhostWindowContactView.h"
#include "callwindows/export.h"

#include "core/value.h"

#include <QList>
#include <QWidget>

class QKCallerIDGhostWindowContentView;

class QKCallerIDGhostWindowContentViewDelegate {
public:
    virtual void ghostWindowContentViewFrameChanged(QKCallerIDGhostWindowContentView* view) = 0;
    virtual void ghostWindowContentViewEmptied(QKCallerIDGhostWindowContentView* view) = 0;

protected:
    ~QKCallerIDGhostWindowContentViewDelegate() = default;
};

class VELMOR_CALLWINDOWS_EXPORT QKCallerIDGhostWindowContentView final : public QWidget, public QKCallerIDGhostWindowContactViewDelegate {
    Q_OBJECT
public:
    static constexpr int kEdge = 20;
    static constexpr double kBackgroundAlpha = 0.4;
    static constexpr float kCornerSize = 20.0f;

    // A content view without cards yet.
    explicit QKCallerIDGhostWindowContentView(QWidget* parent);

    // Takes `view` as the newest card and lays the cards out again; null is ignored.
    void addContactView(QKCallerIDGhostWindowContactView* view);
    // Hands `dictionary` to the first card (in arrival order) of its uid; nothing when
    // none shows that line or the dictionary has no uid.
    void changeContactViewWithDictionary(const velmor::Dictionary& dictionary);
    // Whether a card claims `uid` (cards that have faded to half no longer do). An empty
    // uid is nobody's line: always false.
    bool displaysInformationForUid(const QString& uid) const;
    void setDelegate(QKCallerIDGhostWindowContentViewDelegate* delegate) { m_delegate = delegate; }

    // The cards in arrival order.
    const QList<QKCallerIDGhostWindowContactView*>& contactViews() const { return m_contactViews; }

    void ghostWindowContactViewFrameChanged(QKCallerIDGhostWindowContactView* view) override;
    void ghostWindowContactViewGone(QKCallerIDGhostWindowContactView* view) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void recalculateViews();

    QList<QKCallerIDGhostWindowContactView*> m_contactViews;
    QKCallerIDGhostWindowContentViewDelegate* m_delegate = nullptr;
};
