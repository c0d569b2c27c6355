/*
 * Paints a row in one pass: a square for the picture at the left, the name beside it, and below
 * the name the line states from left to right. The picture and contact set beforehand are the
 * input; lineStates turns the contact's call infos into items, and lineStateText supplies their
 * words. Drawing also has a lasting effect: the area of a drawn pill is kept in m_mouseOverRects
 * under the info's client identity.
 */
#include "localusers/ui/BonjourCell.h"

#include "localusers/colleague_picture.h"
#include "localusers/trace_keys.h"

#include "foundation/QKLog.h"
#include "foundation/string_extensions.h"

#include "core/bundle.h"
#include "core/call_stack.h"
#include "core/format.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <cmath>

using namespace velmor::trace;

using namespace Qt::Literals::StringLiterals;

namespace {

// The pill's three parts, from the application's resources; drawn grey where missing.
QImage pillImage(const QString& name)
{
    // Shared by all cells and filled without a lock, which holds only as long as drawing stays on
    // one thread.
    static QMap<QString, QImage> loaded;
    const QString path = velmor::Bundle::mainBundle()->pathForResource(name, u"png"_s).value_or(QString());
    const QString key = name + u'\n' + path;
    if (const auto found = loaded.constFind(key); found != loaded.cend())
        return *found;
    QImage image = path.isEmpty() ? QImage() : QImage(path);
    if (image.isNull()) {
        // The middle part is 1 wide because it is stretched to the text's width when drawn; the
        // two ends keep their 8.
        image = QImage(name == u"middlegrey"_s ? 1 : 8, 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(0x80, 0x80, 0x80));
    }
    loaded.insert(key, image);
    return image;
}

// An empty result means that the state has no item; lineStates relies on this. An empty party name
// counts as none, so the sentence without a placeholder is chosen.
QString lineStateText(std::int32_t state, const std::optional<QString>& party)
{
    const bool named = party && !party->isEmpty();
    QString key;
    switch (state) {
    case RemoteCallStateRingin: key = named ? u"Line state: Called by %@"_s : u"Line state: Called"_s; break;
    case RemoteCallStateRingout: key = named ? u"Line state: Calling %@"_s : u"Line state: Calling"_s; break;
    case RemoteCallStateBusy:
    case RemoteCallStateConnected: key = named ? u"Line state: Talking with %@"_s : u"Line state: Talking"_s; break;
    default: return {};
    }
    // The sentence is translated before the party is put in, so the translation decides where the
    // name stands and the lookup key does not depend on the name.
    const QString localized = QKFoundation::localizedString(key);
    return named ? velmor::format(localized, *party) : localized;
}

} // namespace

void BonjourCell::setContact(const std::shared_ptr<Contact>& contact)
{
    QKLog::traceSelf(nullptr, "setContact", Trace5289).logUsingFormat(u"contact=%@"_s, contact.get());
    if (!contact && QKLog::traceKeyIsEnabled(Trace5289)) // the call stack is costly
        QKLog::traceSelf(nullptr, "setContact", Trace5289).logUsingFormat(u"contact == 0; call stack: %@"_s, velmor::currentCallStack());
    // Compares with the contact held so far, so this has to come before the assignment; setting
    // the same contact again writes no line here.
    if (contact != m_contact && contact)
        QKLog::traceSelf(nullptr, "setContact", TraceBonjour).logUsingFormat(u"name of new contact: %@"_s, contact->name());
    m_contact = contact;
}

QRectF BonjourCell::imageFrameForCellFrame(const QRectF& cellFrame) const
{
    if (m_image.isNull())
        return {};
    const QSizeF size = m_image.deviceIndependentSize();
    // A picture 25 high in a cell 36 high starts ceil(5.5) = 6 below the cell's top. The size is
    // not scaled here, so a picture taller than the cell gets a negative offset; drawWithFrame
    // scales and places the picture by its own rule.
    return {cellFrame.x() + kImageInset, cellFrame.y() + std::ceil((cellFrame.height() - size.height()) / 2), size.width(), size.height()};
}

QSizeF BonjourCell::cellSize(const QSizeF& inherited) const
{
    if (m_image.isNull())
        return inherited;
    return {inherited.width() + kImageInset + m_image.deviceIndependentSize().width(), inherited.height()};
}

QList<BonjourCell::LineState> BonjourCell::lineStates(const Contact& contact)
{
    QList<LineState> states;
    QList<std::shared_ptr<RemoteCallInfo>> shown;
    for (const std::shared_ptr<velmor::Object>& object : contact.remoteCallInfos()) {
        auto info = std::dynamic_pointer_cast<RemoteCallInfo>(object);
        if (!info)
            continue;
        // An info without a party is never a repeat, so two unnamed calls both get an item. Of
        // equal infos the first stands for all, and its canDivert alone decides about the pill.
        const bool repeated = info->partyName() && std::any_of(shown.cbegin(), shown.cend(), [&](const auto& earlier) {
                                  return earlier->callState() == info->callState() && earlier->partyName() == info->partyName();
                              });
        if (repeated)
            continue;
        shown.append(info);
        const QString text = lineStateText(info->callState(), info->partyName());
        if (text.isEmpty())
            continue;
        // Both conditions are needed: a line that is calling or talking is drawn as plain text
        // even if canDivert says yes.
        states.append({text, info->callState() == RemoteCallStateRingin && info->canDivert(), info});
    }
    return states;
}

void BonjourCell::drawWithFrame(QPainter& painter, const QRectF& cellFrame, const QPalette& palette, bool highlighted, bool windowIsKey,
                                const QColor& background)
{
    QKLog::traceSelf(nullptr, "drawWithFrame", TraceBonjour).logUsingFormat(u"%@"_s, QString());
    if (!m_contact)
        QKLog::traceSelf(nullptr, "drawWithFrame", Trace5289).logUsingFormat(u"_contact == 0"_s);
    const QString name = m_contact ? m_contact->name().value_or(QString()) : QString();
    const double h = cellFrame.height();

    // The substitute is stored in the cell, so image() returns it after the drawing as well.
    if (m_image.isNull())
        m_image = localusers::noUserPicture();
    QSizeF imageSize = m_image.deviceIndependentSize();
    const double largest = std::max(imageSize.width(), imageSize.height());
    // Leaves 3 points free above and below and keeps the proportions: in a row 38 high, a 64 by 48
    // picture is halved to 32 by 24. Smaller pictures are not enlarged.
    if (largest > h - 6 && largest > 0)
        imageSize *= (h - 6) / largest;

    QRectF textArea = cellFrame;
    if (!m_image.isNull()) {
        // The square is as wide as the row is high, whatever the picture's shape, so the names of
        // all rows begin at the same place.
        const QRectF imageArea(cellFrame.left(), cellFrame.top(), h, h);
        textArea.setLeft(cellFrame.left() + h);
        if (background.isValid())
            painter.fillRect(imageArea, background);
        painter.drawImage(QRectF(QPointF(imageArea.left(), cellFrame.bottom() - 3 - imageSize.height()), imageSize), m_image);
    }

    painter.save();
    const QColor colour = highlighted && windowIsKey ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);
    painter.setPen(colour);
    QFont nameFont = QGuiApplication::font();
    painter.setFont(nameFont);
    painter.drawText(QRectF(textArea.left() + 4, cellFrame.top(), std::max(0.0, textArea.width() - 4), 17),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, name);

    QFont stateFont = nameFont;
    stateFont.setPointSizeF(nameFont.pointSizeF() * kLineStateFontScale);
    painter.setFont(stateFont);
    const QFontMetricsF metrics(stateFont);
    // Applies to the pill's images only; the opacity is set back to 1 before the text is drawn.
    const double opacity = highlighted && windowIsKey ? 0.75 : 0.3;
    double x = textArea.left() + 4;
    const double pillBottom = cellFrame.top() + 31;
    const double textTop = cellFrame.top() + 17;
    // Without a colleague (a row kept after the service stopped) there are no lines.
    const QList<LineState> states = m_contact ? lineStates(*m_contact) : QList<LineState>();
    for (const LineState& state : states) {
        const QString identity = state.remoteCallInfo->uniqueClientID();
        // Drops the area recorded while the call could still be picked up.
        if (!state.remoteCallInfo->canDivert())
            m_mouseOverRects.remove(identity);
        // Always wider than the measured text: 40.6 and 40.0 both give 41.
        const double w = std::floor(metrics.horizontalAdvance(state.text)) + 1;
        if (state.pill) {
            const QImage left = pillImage(u"leftgrey"_s);
            const QImage middle = pillImage(u"middlegrey"_s);
            const QImage right = pillImage(u"rightgrey"_s);
            const QSizeF leftSize = left.deviceIndependentSize();
            const QSizeF rightSize = right.deviceIndependentSize();
            // The three parts adjoin and share a bottom edge. With ends 8 wide, x = 40 and w = 41,
            // the left part covers 40 to 48, the middle 48 to 89 and the right 89 to 97; the next
            // item starts at 102.
            const QRectF leftRect(QPointF(x, pillBottom - leftSize.height()), leftSize);
            const QRectF middleRect(QPointF(x + leftSize.width(), pillBottom - middle.deviceIndependentSize().height()),
                                    QSizeF(w, middle.deviceIndependentSize().height()));
            const QRectF rightRect(QPointF(x + leftSize.width() + w, pillBottom - rightSize.height()), rightSize);
            painter.setOpacity(opacity);
            painter.drawImage(leftRect, left);
            painter.drawImage(middleRect, middle);
            painter.drawImage(rightRect, right);
            painter.setOpacity(1.0);
            painter.drawText(QRectF(x + leftSize.width(), textTop, w, 14),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, state.text);
            // Infos without an identity would all fall under one key and replace each other's
            // area, so theirs is not recorded.
            if (!identity.isEmpty()) {
                auto marker = std::make_shared<MarkerRect>();
                marker->initWithRect(leftRect.united(middleRect).united(rightRect), state.remoteCallInfo);
                m_mouseOverRects.insert(identity, marker);
            }
            x += leftSize.width() + w + rightSize.width() + 5;
        } else {
            painter.drawText(QRectF(x, textTop, w, 14), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, state.text);
            x += w + 5;
        }
    }
    painter.restore();
}
