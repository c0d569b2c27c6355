#include "dialwindow/SearchSpinner.h"

#include <QPainter>
#include <QTimerEvent>

#include <algorithm>

SearchSpinner::SearchSpinner(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // The ring keeps a point clear of its edges.
    setContentsMargins(1, 1, 1, 1);
    // Shown and hidden as searches come and go: the views beside it stay where they are.
    QSizePolicy policy = sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
}

SearchSpinner::~SearchSpinner() = default;

QSize SearchSpinner::sizeHint() const
{
    return QSize(16, 16).grownBy(contentsMargins());
}

void SearchSpinner::advance()
{
    // Clockwise: the angle runs down, as Qt's angles turn counter-clockwise.
    m_angle = (m_angle - kDegreesPerFrame + 360) % 360;
    update();
}

void SearchSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect area = contentsRect();
    const int side = std::min(area.width(), area.height());
    const qreal penWidth = std::max(1.5, side / 8.0);
    const QRectF circle = QRectF(area.x() + (area.width() - side) / 2.0, area.y() + (area.height() - side) / 2.0, side, side)
                              .adjusted(penWidth, penWidth, -penWidth, -penWidth);
    QColor colour = palette().color(QPalette::WindowText);
    // A faint full ring as the track, the moving arc over it.
    colour.setAlphaF(0.2f);
    painter.setPen(QPen(colour, penWidth, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(circle);
    colour.setAlphaF(0.85f);
    painter.setPen(QPen(colour, penWidth, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(circle, m_angle * 16, -100 * 16);
}

void SearchSpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer.start(kFrameInterval, this);
}

void SearchSpinner::hideEvent(QHideEvent* event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

void SearchSpinner::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timer.timerId())
        advance();
    else
        QWidget::timerEvent(event);
}
