/*
 * Draws the status text and runs its disappearance as a chain of one-shot timers. Each tick
 * changes one thing, first the text's opacity and then the box's size, and schedules the next
 * tick; the last one calls the order-out callback instead. A new text can come at any point of the
 * chain: it cancels the pending tick and starts again from full opacity and full size.
 */
#include "callwindows/QKConnectionStatusGhostPanelView.h"
#include "callwindows/trace_keys.h"

#include "callwindows/floating_window.h"
#include "callwindows/rounded_rect_path.h"

#include "foundation/QKLog.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPointer>

#include <algorithm>

using namespace velmor::trace;

namespace {

constexpr int kMargin = 10;

QFont textFont()
{
    return ghostwindow::systemFont(14, true);
}

QSize textSize(const QString& text)
{
    // The huge rectangle leaves the text unwrapped, so only its own line breaks count. Painting
    // uses the same font and flags, which keeps the drawn text within the measured box.
    return QFontMetrics(textFont()).boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft | Qt::AlignTop, text).size();
}

} // namespace

QKConnectionStatusGhostPanelView::QKConnectionStatusGhostPanelView(const QString& text, velmor::Scheduler& scheduler,
                                                                   std::function<void()> orderOut, QWidget* parent)
    : QWidget(parent),
      m_scheduler(scheduler),
      m_orderOut(std::move(orderOut))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QKLog::logFunctionName(__func__)
        .logAlways(true)
        .forTraceKey(TraceTelephonyConnectionsGhostWindow)
        .logUsingFormat(u"aConnectionStatusText=%@", text);
    m_connectionStatusText = text;
    setGeometry(QRect(QPoint(0, 0), sizeForText(text)));
    schedule(kWaitSeconds);
}

QKConnectionStatusGhostPanelView::~QKConnectionStatusGhostPanelView()
{
    m_fadeOutTimer.cancel();
}

QSize QKConnectionStatusGhostPanelView::sizeForText(const QString& text)
{
    return textSize(text) + QSize(2 * kMargin, 2 * kMargin);
}

void QKConnectionStatusGhostPanelView::reinitializeWithText(const QString& text)
{
    QKLog::logFunctionName(__func__)
        .logAlways(true)
        .forTraceKey(TraceTelephonyConnectionsGhostWindow)
        .logUsingFormat(u"aConnectionStatusText=%@", text);
    m_connectionStatusText = text;
    if (text.isEmpty()) {
        m_fadeOutTimer.cancel();
        m_fadeOutTimer = {};
        if (m_orderOut)
            m_orderOut();
        return;
    }
    // Also undoes a shrink under way, which had moved the view down inside the panel.
    setGeometry(QRect(QPoint(0, 0), sizeForText(text)));
    m_alphaFactor = 1.0;
    m_fadeOutTimer.cancel();
    schedule(kWaitSeconds);
    update();
}

void QKConnectionStatusGhostPanelView::schedule(double seconds)
{
    QPointer<QKConnectionStatusGhostPanelView> self(this);
    m_fadeOutTimer = m_scheduler.schedule(seconds, [self] {
        if (self)
            self->handleTimer();
    });
}

void QKConnectionStatusGhostPanelView::handleTimer()
{
    m_fadeOutTimer = {};
    // Ten subtractions of 0.1 from 1.0 leave a tiny remainder rather than exactly 0, so the test
    // is against 0.01. The eleventh tick is the first to shrink the box.
    if (m_alphaFactor > 0.01) {
        m_alphaFactor -= 0.1;
        update();
        schedule(kStepSeconds);
        return;
    }
    // Shrinking ends as soon as one side is down to 20: 250 by 120 becomes 150 by 70, then 50 by
    // 20, and the next tick hides the panel.
    if (width() > 20 && height() > 20) {
        // The box keeps its lower left corner, as the panel keeps its place.
        const QSize smaller(std::max(width() - 100, 20), std::max(height() - 50, 20));
        // QRect::bottom() is y + height - 1, hence the + 1. From 120 high at y 0 to 70 high gives
        // y 50.
        setGeometry(QRect(QPoint(0, geometry().bottom() + 1 - smaller.height()), smaller));
        update();
        schedule(kStepSeconds);
        return;
    }
    if (m_orderOut)
        m_orderOut();
}

void QKConnectionStatusGhostPanelView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillPath(roundedRectPathFromRect(QRectF(rect()), static_cast<float>(cornerSize())), QColor::fromRgbF(0, 0, 0, 0.4f));
    const double f = m_alphaFactor;
    if (f < 0.01)
        return;
    painter.setFont(textFont());
    const QRect textRect(QPoint(kMargin, kMargin), textSize(m_connectionStatusText));
    painter.setPen(QColor::fromRgbF(0, 0, 0, static_cast<float>(f)));
    // A black copy one point right and down lies under the white text as its shadow; both fade
    // together.
    painter.drawText(textRect.translated(1, 1), Qt::AlignLeft | Qt::AlignTop, m_connectionStatusText);
    painter.setPen(QColor::fromRgbF(1, 1, 1, static_cast<float>(f)));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop, m_connectionStatusText);
}
