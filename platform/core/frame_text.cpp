/*
 * Turns a rectangle into text by filling numbered placeholders in order.
 */
#include "core/frame_text.h"

namespace velmor {

QString describeFrame(const QRect& frame)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

} // namespace velmor
