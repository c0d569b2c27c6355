/*
 * Keeps the caller cards in a list, oldest first, and stacks them in a box that fits them. A new
 * card, a card's change of size and a card's departure all lead to recalculateViews, which places
 * the cards, resizes this view and then tells the delegate. When the last card goes there is
 * nothing to lay out, and the delegate hears that the view is empty instead. A dictionary with new
 * content goes to the card that currently claims its uid.
 */
#include "callwindows/QKCallerIDGhostWindowContentView.h"
#include "callwindows/trace_keys.h"

#include "callwindows/caller_card_keys.h"
#include "callwindows/floating_window.h"
#include "callwindows/rounded_rect_path.h"

#include "foundation/QKLog.h"

#include "core/frame_text.h"

#include <QPainter>

#include <algorithm>

using namespace velmor::trace;

namespace {} // namespace

QKCallerIDGhostWindowContentView::QKCallerIDGhostWindowContentView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void QKCallerIDGhostWindowContentView::addContactView(QKCallerIDGhostWindowContactView* view)
{
    if (!view)
        return;
    const QString frame = velmor::describeFrame(view->geometry());
    QKLog::logFunctionName(__func__).logAlways(true).forTraceKey(TraceCallerIDGhostWindow).logUsingFormat(u"[contactView frame]:%@", frame);
    m_contactViews.append(view);
    // As parent, this view now owns the card and deletes it with itself if the card has not gone
    // before.
    view->setParent(this);
    view->setDelegate(this);
    // setParent() hides a widget, so the card must be shown explicitly, even if it was visible
    // before.
    view->show();
    recalculateViews();
}

void QKCallerIDGhostWindowContentView::changeContactViewWithDictionary(const velmor::Dictionary& dictionary)
{
    const QString uid = dictionary.value(CallerCardKey::uid).stringValue().value_or(QString());
    if (uid.isEmpty())
        return;
    // Only the first card that claims the uid is asked, and its refusal is final. If no card
    // claims it, the dictionary is dropped and no card is made.
    for (QKCallerIDGhostWindowContactView* view : std::as_const(m_contactViews)) {
        if (view->uid() == uid) {
            // An accepted change comes back into recalculateViews while this loop is running. That
            // is harmless to the iteration because the layout moves cards but leaves the list as
            // it is.
            view->changeContentWithDictionary(dictionary);
            return;
        }
    }
}

bool QKCallerIDGhostWindowContentView::displaysInformationForUid(const QString& uid) const
{
    // No uid names no line: a fading card's empty uid, or a dictionary that gives none.
    if (uid.isEmpty())
        return false;
    return std::any_of(m_contactViews.cbegin(), m_contactViews.cend(),
                       [&](const QKCallerIDGhostWindowContactView* view) { return view->uid() == uid; });
}

void QKCallerIDGhostWindowContentView::ghostWindowContactViewFrameChanged(QKCallerIDGhostWindowContactView*)
{
    recalculateViews();
}

void QKCallerIDGhostWindowContentView::ghostWindowContactViewGone(QKCallerIDGhostWindowContactView* view)
{
    // The card leaves the list first, so the layout below closes its gap.
    m_contactViews.removeOne(view);
    view->setDelegate(nullptr);
    // The call comes from the card's own timer step, which is still running, so the deletion has
    // to wait for the event loop.
    view->deleteLater();
    if (!m_contactViews.isEmpty()) {
        recalculateViews();
        return;
    }
    if (m_delegate)
        m_delegate->ghostWindowContentViewEmptied(this);
}

void QKCallerIDGhostWindowContentView::recalculateViews()
{
    QKLog::logFunctionName(__func__)
        .logAlways(true)
        .forTraceKey(TraceCallerIDGhostWindow)
        .logUsingFormat(u"[_contactViews count] = %d", static_cast<int>(m_contactViews.size()));
    int maxWidth = 0;
    int index = 0;
    for (const QKCallerIDGhostWindowContactView* view : std::as_const(m_contactViews)) {
        const QString size = ghostwindow::describe(view->sizeNeeded());
        QKLog::logFunctionName(__func__)
            .logAlways(true)
            .forTraceKey(TraceCallerIDGhostWindow)
            .logUsingFormat(u"ghost window contact view #%i: size:%@", index++, size);
        // The needed width is used because width() still holds the stretched value of the last
        // layout; with it the stack could never become narrower.
        maxWidth = std::max(maxWidth, view->sizeNeeded().width());
    }
    QKLog::logFunctionName(__func__)
        .logAlways(true)
        .forTraceKey(TraceCallerIDGhostWindow)
        .logUsingFormat(u"maxWidth:%f", static_cast<double>(maxWidth));

    // The stack is built from the bottom up, the newest card lowest.
    int total = kEdge;
    // Current heights are added up, so a shrinking card takes less room with each step and the
    // stack closes gradually. Two full cards give 296 plus the edge above and below.
    for (const QKCallerIDGhostWindowContactView* view : std::as_const(m_contactViews))
        total += view->height();
    total += kEdge;

    int bottom = total - kEdge;
    index = static_cast<int>(m_contactViews.size());
    // The walk runs from the newest card to the oldest. With two full cards the newer one gets its
    // top at kEdge + 148 and the older one at kEdge.
    for (auto it = m_contactViews.crbegin(); it != m_contactViews.crend(); ++it) {
        QKCallerIDGhostWindowContactView* view = *it;
        --index;
        // Measured from the bottom edge, as the layout builds the stack.
        QKLog::logFunctionName(__func__)
            .logAlways(true)
            .forTraceKey(TraceCallerIDGhostWindow)
            .logUsingFormat(u"lastUpperEdge:%f", static_cast<double>(total - bottom));
        const QString before = velmor::describeFrame(view->geometry());
        QKLog::logFunctionName(__func__)
            .logAlways(true)
            .forTraceKey(TraceCallerIDGhostWindow)
            .logUsingFormat(u"ghost window contact view #%i:     frame:%@", index, before);
        const int height = view->height();
        // All cards get the common width, and a narrower card centres its name and organisation in
        // the room it gains.
        view->setGeometry(0, bottom - height, maxWidth, height);
        bottom -= height;
        const QString frame = velmor::describeFrame(view->geometry());
        QKLog::logFunctionName(__func__)
            .logAlways(true)
            .forTraceKey(TraceCallerIDGhostWindow)
            .logUsingFormat(u"ghost window contact view #%i: new frame:%@", index, frame);
    }
    setGeometry(0, 0, maxWidth, total);
    const QString frame = velmor::describeFrame(geometry());
    QKLog::logFunctionName(__func__)
        .logAlways(true)
        .forTraceKey(TraceCallerIDGhostWindow)
        .logUsingFormat(u"ghost window content frame: %@", frame);
    update();
    // Told last, because the delegate reads this view's new size to place the window.
    if (m_delegate)
        m_delegate->ghostWindowContentViewFrameChanged(this);
}

void QKCallerIDGhostWindowContentView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The box keeps its opacity while the cards fade on top of it. It shrinks with the layout and
    // goes when the window is hidden.
    painter.fillPath(roundedRectPathFromRect(QRectF(rect()), kCornerSize), QColor::fromRgbF(0, 0, 0, static_cast<float>(kBackgroundAlpha)));
}
