/*
 * Builds the outline as four corner curves joined by straight edges.
 */
#include "callwindows/rounded_rect_path.h"

QPainterPath roundedRectPathFromRect(const QRectF& rect, float cornerSize)
{
    // The corner size is not clamped: above half the width or height, the straight edges would run
    // backwards.
    const qreal c = cornerSize;
    const qreal half = cornerSize * 0.5f;
    const qreal left = rect.left();
    const qreal right = rect.right();
    const qreal top = rect.top();
    const qreal bottom = rect.bottom();

    QPainterPath path;
    path.moveTo(left, top + c);
    // With the top left at (0, 0) and a corner of 10, the control points are (0, 5) and (5, 0).
    path.cubicTo(left, top + c - half, left + half, top, left + c, top);
    path.lineTo(right - c, top);
    path.cubicTo(right - c + half, top, right, top + c - half, right, top + c);
    path.lineTo(right, bottom - c);
    path.cubicTo(right, bottom - half, right - c + half, bottom, right - c, bottom);
    path.lineTo(left + c, bottom);
    path.cubicTo(left + half, bottom, left, bottom - half, left, bottom - c);
    // Draws the left edge back up to the starting point.
    path.closeSubpath();
    return path;
}
