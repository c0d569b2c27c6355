/*
 * Paints the number icons in code and caches them. numberIconNamed() looks up name and scale, and
 * on a miss splits the name into type word and suffix, derives colours from them and paints into a
 * new image. The drawing code works in a 16 by 16 square whatever the scale. The cache has no lock
 * and is not emptied, so calls must stay on one thread.
 */
#include "dialwindow/number_icons.h"

#include "contacts/PhoneNumber.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace dialwindow {

namespace {

struct IconStyle {
    QColor fill;
    QColor stroke;
    QColor glyph;
};

// Each type has its own hue, so the numbers of a row are told apart at a glance.
QColor typeColour(const QString& word)
{
    if (word == u"home")
        return QColor(0x3a, 0x9a, 0x4a);
    if (word == u"mobile")
        return QColor(0xd0, 0x7a, 0x1c);
    if (word == u"work")
        return QColor(0x2a, 0x6a, 0xc0);
    return QColor(0x80, 0x80, 0x88);
}

IconStyle styleFor(const QString& word, const QString& suffix)
{
    const QColor colour = typeColour(word);
    if (suffix == u"-selected")
        return {colour, colour.darker(150), Qt::white};
    if (suffix == u"-preselected")
        return {colour.lighter(160), colour, colour.darker(140)};
    // Without a suffix only outline and glyph are coloured; the square lets the row's background
    // through.
    return {Qt::transparent, colour, colour};
}

// A handset inside a rounded square; "mobile" is an upright phone instead.
void drawIcon(QPainter& painter, const QString& word, const IconStyle& style)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(style.stroke, 1.0));
    painter.setBrush(style.fill);
    // The half-point inset keeps the one-point outline within 0 to 16, so it is not clipped.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(style.glyph);
    if (word == u"mobile") {
        painter.drawRoundedRect(QRectF(5, 2.5, 6, 11), 1.2, 1.2);
        // A transparent brush would leave the glyph colour in place, so the phone's screen turns
        // white when the square has no fill.
        painter.setBrush(style.fill == Qt::transparent ? QColor(Qt::white) : style.fill);
        painter.drawRect(QRectF(6, 4, 4, 6));
        return;
    }
    QPainterPath handset;
    handset.moveTo(3, 6.5);
    handset.cubicTo(3, 3.5, 13, 3.5, 13, 6.5);
    handset.lineTo(13, 8);
    handset.lineTo(10.5, 8);
    handset.lineTo(10.5, 6.8);
    handset.cubicTo(9, 6, 7, 6, 5.5, 6.8);
    handset.lineTo(5.5, 8);
    handset.lineTo(3, 8);
    handset.closeSubpath();
    painter.drawPath(handset);
    if (word == u"home")
        painter.drawPolygon(QPolygonF({QPointF(4, 13), QPointF(8, 9.5), QPointF(12, 13)}));
    else if (word == u"work")
        painter.drawRect(QRectF(4.5, 10, 7, 3));
    else
        painter.drawEllipse(QRectF(6.5, 10, 3, 3));
}

// "home-phone-selected" is cut at 4 into "home" and "-selected"; 6 is the length of "-phone". The
// outputs are written before they are checked, so use them only when the result is true.
bool splitName(const QString& name, QString* word, QString* suffix)
{
    const qsizetype at = name.indexOf(u"-phone");
    if (at < 0)
        return false;
    *word = name.left(at);
    *suffix = name.mid(at + 6);
    const bool knownWord = *word == u"home" || *word == u"mobile" || *word == u"work" || *word == u"other";
    const bool knownSuffix = suffix->isEmpty() || *suffix == u"-selected" || *suffix == u"-preselected";
    return knownWord && knownSuffix;
}

} // namespace

QString numberIconTypeWord(const QString& numberType)
{
    if (numberType == kNumberTypeHome)
        return QStringLiteral("home");
    if (numberType == kNumberTypeMobile || numberType == kNumberTypeiPhone)
        return QStringLiteral("mobile");
    if (numberType == kNumberTypeWork)
        return QStringLiteral("work");
    return QStringLiteral("other");
}

QImage numberIconNamed(const QString& name, qreal devicePixelRatio)
{
    static QHash<QString, QImage> drawn;
    // The scale belongs in the key: the same name needs 16 pixels a side at 1.0 and 32 at 2.0.
    const QString key = name + u'@' + QString::number(devicePixelRatio);
    if (const auto found = drawn.constFind(key); found != drawn.cend())
        return *found;
    QString word;
    QString suffix;
    if (!splitName(name, &word, &suffix))
        return {};
    const int side = qRound(16 * devicePixelRatio);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Must be set before the painter starts, which then maps the 16-point square onto all the
    // pixels.
    image.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&image);
    drawIcon(painter, word, styleFor(word, suffix));
    // A QImage copied under an active painter is copied in full; ended first, cache and caller
    // share the pixels.
    painter.end();
    drawn.insert(key, image);
    return image;
}

} // namespace dialwindow
