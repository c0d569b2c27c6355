#pragma once

// One caller card: the caller's picture (or the application icon) on the left, the name
// in large bold type, the organisation below it and the line with the number at the
// bottom, white on the window's translucent dark box. Made from a caller card dictionary
// (callwindows/caller_card_keys.h).
//
// A card waits `CallerIDDuration` seconds (setting, 5 by default), then fades in steps of
// 0.1 every 0.03 seconds, shrinks in steps of 100 by 50 points, and goes: it leaves its
// superview and tells its delegate, which deletes it. From the sixth fade step on it no
// longer claims its line (uid() is empty), so a new call on that line gets a new card.
//
// Texts are drawn as plain text: markup in a name from the network stays as it is. A text
// wider than the card's widest text column ends in an ellipsis.
//
// The card is a child widget of the content view, which owns it. Main thread only.

#include "callwindows/export.h"
#include "callwindows/GhostWindowEnvironment.h"

#include "core/scheduler.h"
#include "core/value.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class QKCallerIDGhostWindowContactView;

// Who lays the cards out: told when a card's size changed and when a card has gone.
class QKCallerIDGhostWindowContactViewDelegate {
public:
    virtual void ghostWindowContactViewFrameChanged(QKCallerIDGhostWindowContactView* view) = 0;
    virtual void ghostWindowContactViewGone(QKCallerIDGhostWindowContactView* view) = 0;

protected:
    ~QKCallerIDGhostWindowContactViewDelegate() = default;
};

class VELMOR_CALLWINDOWS_EXPORT QKCallerIDGhostWindowContactView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 148;
    static constexpr int kPictureSide = 128;
    static constexpr double kFadeStepSeconds = 0.03;

    // A card for `dictionary`, without a parent yet; its wait starts now.
    QKCallerIDGhostWindowContactView(const velmor::Dictionary& dictionary, std::shared_ptr<const GhostWindowEnvironment> environment);
    ~QKCallerIDGhostWindowContactView() override;

    // Takes the content of `dictionary` (a result for this card's line) when its rank is
    // equal or better than the card's, or when it belongs to a later call than the card
    // (callID); never for an earlier call. Then the card is full again and waits anew.
    // True when it was taken.
    bool changeContentWithDictionary(const velmor::Dictionary& dictionary);

    QSize sizeNeeded() const { return m_sizeNeeded; }
    void setDelegate(QKCallerIDGhostWindowContactViewDelegate* delegate) { m_delegate = delegate; }
    // The line the card shows while it is more than half visible; else empty. A card made
    // without a uid claims no line: every such card stays a card of its own.
    QString uid() const;

    std::uint64_t displayPriority() const { return m_displayPriority; }
    double alphaFactor() const { return m_alphaFactor; }
    const std::optional<QString>& name() const { return m_name; }
    const std::optional<QString>& organization() const { return m_organization; }
    const std::optional<QString>& number() const { return m_number; }
    const QImage& image() const { return m_image; }

    // The bottom line: "<connection>:  <number>" when two or more connections are
    // configured, else the number; the connection name alone (with two or more) or the
    // empty text without a number; std::nullopt without both.
    static std::optional<QString> numberConnectionStringWithPhoneNumber(const std::optional<QString>& phoneNumber,
                                                                        const std::optional<QString>& connectionName,
                                                                        qsizetype connectionCount);
    // The width a card for `dictionary` needs: the widest of its texts (200 at least, 1000
    // at most: longer texts are elided) plus the picture's column.
    static int determineWidthWithDictionary(const velmor::Dictionary& dictionary, qsizetype connectionCount);
    // `image` scaled by the one factor that fits it into `size`; small pictures grow.
    static QImage constrainedImage(const QImage& image, QSize size);
    // The rank of a dictionary: its searchResultsPriority, else the worst rank.
    static std::uint64_t displayPriorityOf(const velmor::Dictionary& dictionary);
    // The call a dictionary belongs to, when it says.
    static std::optional<std::int64_t> callIDOf(const velmor::Dictionary& dictionary);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void takeContent(const velmor::Dictionary& dictionary);
    void startWaiting();
    void handleTimer();
    void scheduleNextStep();

    std::shared_ptr<const GhostWindowEnvironment> m_environment;
    std::optional<QString> m_name;
    std::optional<QString> m_organization;
    std::optional<QString> m_number;
    QImage m_image;
    std::uint64_t m_displayPriority = 0;
    std::optional<std::int64_t> m_callID;
    QString m_uid;
    QSize m_sizeNeeded;
    QKCallerIDGhostWindowContactViewDelegate* m_delegate = nullptr;
    double m_alphaFactor = 1.0;
    velmor::TimerHandle m_fadeOutTimer;
};
