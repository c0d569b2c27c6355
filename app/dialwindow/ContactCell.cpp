/*
 * Lays out and draws one contact row and maps a point back to an icon. Drawing and hit testing
 * both take their positions from frameForIconAtIndex, so a click meets the icon that was painted
 * there. iconAreaWidth uses the same gap and icon size and decides where the text begins; a change
 * to the spacing must keep the two in step. The contact and the selected-row flag are kept state,
 * to be set before drawing, while the hit test is static and is handed its contact.
 */
#include "dialwindow/ContactCell.h"

#include "dialwindow/number_icons.h"
#include "dialwindow/trace_keys.h"

#include "contacts/Contact.h"
#include "contacts/PhoneNumber.h"
#include "contacts/trace_keys.h"

#include "foundation/QKLog.h"

#include <QPainter>

#include <cmath>

using namespace velmor::trace;

namespace {

// Points before each icon and after the last one.
constexpr int kIconGap = 3;

// A type with an icon of its own.
bool isStandardType(const QString& type)
{
    // "other" is the word that numberIconTypeWord gives for a type without an icon of its own.
    return dialwindow::numberIconTypeWord(type) != u"other";
}

} // namespace

QString ContactCell::imageNameForNumberType(const QString& numberType, bool selected) const
{
    // Three styles: no suffix for a number that is not the selected one, "-selected" for the
    // selected number on the selected row, "-preselected" for it on any other row. The word
    // "other" can thus give "other-phone-preselected".
    const QString suffix = !selected ? QString() : m_isLocatedOnSelectedRow ? QStringLiteral("-selected") : QStringLiteral("-preselected");
    return dialwindow::numberIconTypeWord(numberType) + QStringLiteral("-phone") + suffix;
}

QImage ContactCell::imageForNumberType(const QString& numberType, bool selected, qreal devicePixelRatio) const
{
    return dialwindow::numberIconNamed(imageNameForNumberType(numberType, selected), devicePixelRatio);
}

QRectF ContactCell::frameForIconAtIndex(int index, const QRectF& cellFrame)
{
    // Icon 2 starts 3 * 3 + 2 * 16 = 41 points from the left edge. The vertical offset is rounded
    // up: a height of 18 gives 1, a height of 19 gives 2.
    const double x = cellFrame.x() + (index + 1) * kIconGap + index * iconWidth();
    const double y = cellFrame.y() + std::ceil((cellFrame.height() - iconWidth()) / 2.0);
    return QRectF(x, y, iconWidth(), iconWidth());
}

double ContactCell::iconAreaWidth() const
{
    // Without a contact the count is 0 and one gap of 3 points remains; two numbers take 3 * 3 + 2
    // * 16 = 41.
    const auto n = static_cast<double>(m_contact ? m_contact->numbersCount() : 0);
    return (n + 1) * kIconGap + n * iconWidth();
}

QRectF ContactCell::textFrame(const QRectF& cellFrame) const
{
    const double icons = iconAreaWidth();
    // Many icons can be wider than the cell; the text width then stops at 0 instead of turning
    // negative.
    return QRectF(cellFrame.x() + icons, cellFrame.y(), std::max(0.0, cellFrame.width() - icons), cellFrame.height());
}

void ContactCell::drawWithFrame(QPainter& painter, const QRectF& cellFrame, const QString& text, const QColor& textColour,
                                const QColor& background) const
{
    const double icons = iconAreaWidth();
    if (background.isValid())
        painter.fillRect(QRectF(cellFrame.x(), cellFrame.y(), icons, cellFrame.height()), background);
    if (m_contact) {
        const std::size_t selected = m_contact->indexOfSelectedNumber();
        // Lets the icon be fetched for the pixel density of the device being painted on.
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        for (std::size_t i = 0; i < m_contact->numbersCount(); ++i) {
            const std::shared_ptr<PhoneNumber> number = m_contact->numberAtIndex(i);
            // A missing number or type counts as an empty type, so the icon's place is still
            // handled and later icons keep their index.
            const QString type = number ? number->numberType().value_or(QString()) : QString();
            if (!isStandardType(type)) {
                QKLog::forTraceKey(TraceNonStandardNumberTypes)
                    .logUsingFormat(u"non standard phone number type '%@' (contact %@ %@)", type, m_contact->name().value_or(QString()),
                                    m_contact->organisation().value_or(QString()));
            }
            const QImage image = imageForNumberType(type, i == selected, ratio);
            // A missing image leaves its place empty; the icons after it do not move up, which
            // keeps them where the hit test looks.
            if (!image.isNull())
                painter.drawImage(frameForIconAtIndex(static_cast<int>(i), cellFrame).topLeft(), image);
        }
    }
    // The pen is not put back here; a caller that needs its old one saves and restores the
    // painter.
    painter.setPen(textColour);
    // A text longer than the row ends in an ellipsis rather than being cut off unseen.
    const QRectF area = textFrame(cellFrame);
    const QString shown = painter.fontMetrics().elidedText(text, Qt::ElideRight, static_cast<int>(area.width()));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

int ContactCell::indexOfIconInCellFrame(const QRectF& cellFrame, const QPointF& point, const Contact* contact)
{
    if (!contact)
        return -1;
    // The index returned is also the number's index in the contact, so it can be passed to
    // setIndexOfSelectedNumber.
    for (std::size_t i = 0; i < contact->numbersCount(); ++i) {
        const QRectF icon = frameForIconAtIndex(static_cast<int>(i), cellFrame);
        // Half-open, so the point right of an icon's last column is in the gap.
        if (point.x() >= icon.left() && point.x() < icon.right() && point.y() >= icon.top() && point.y() < icon.bottom())
            return static_cast<int>(i);
    }
    return -1;
}
