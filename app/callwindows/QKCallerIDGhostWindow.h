#pragma once

// The caller-ID window: a floating window (callwindows/floating_window.h) centred on the
// main screen, as large as its content view, which holds the caller cards. Hidden, never
// closed, when its last card has gone; the arbiter shows it again with the next card.
//
// Made and kept by the arbiter. Main thread only.

#include "callwindows/QKCallerIDGhostWindowContentView.h"
#include "callwindows/export.h"

#include <QWidget>

class VELMOR_CALLWINDOWS_EXPORT QKCallerIDGhostWindow final : public QWidget, public QKCallerIDGhostWindowContentViewDelegate {
    Q_OBJECT
public:
    // A hidden window with `first` as its only card; takes the card.
    explicit QKCallerIDGhostWindow(QKCallerIDGhostWindowContactView* first);

    void addContactView(QKCallerIDGhostWindowContactView* view);
    void changeContactViewWithDictionary(const velmor::Dictionary& dictionary);
    bool displaysInformationForUid(const QString& uid) const;

    QKCallerIDGhostWindowContentView* contentView() const { return m_contentView; }

    void ghostWindowContentViewFrameChanged(QKCallerIDGhostWindowContentView* view) override;
    void ghostWindowContentViewEmptied(QKCallerIDGhostWindowContentView* view) override;

private:
    QKCallerIDGhostWindowContentView* m_contentView;
};
