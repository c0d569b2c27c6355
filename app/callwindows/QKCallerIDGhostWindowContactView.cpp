/*
 * Turns a caller dictionary into a card's texts, picture and size, paints them, and runs the
 * card's life on one timer. takeContent fills the fields and startWaiting arms the wait;
 * handleTimer then does one step per call, first fading and then shrinking, and arms the next
 * until the card hides and tells its delegate. Content accepted on the way starts this again from
 * the full wait. The delegate also hears of each size change, because it decides where the card
 * lies and how wide it is.
 */
#include "callwindows/QKCallerIDGhostWindowContactView.h"
#include "callwindows/settings_keys.h"
#include "callwindows/trace_keys.h"

#include "callwindows/caller_card_keys.h"
#include "callwindows/floating_window.h"

#include "foundation/QKLog.h"

#include "core/declared_settings.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <limits>

using namespace velmor::settings;
using namespace velmor::trace;

namespace {

constexpr int kMinimumTextWidth = 200;
// Wider texts are elided: a card stays within reach of any screen whatever the caller's
// name is (directory values run to 64 KiB).
constexpr int kMaximumTextWidth = 1000;
// What a card keeps of a text: far more than the widest card shows.
constexpr qsizetype kLongestText = 512;
constexpr int kPictureColumn = 158; // the picture, its margins and the text's right margin
// The picture between two margins: 10 + 128 + 10 = 148. The right margin makes kPictureColumn 158,
// so the constants have to change together.
constexpr int kTextLeft = 148;
constexpr int kMargin = 10;

QFont nameFont()
{
    return ghostwindow::systemFont(36, true);
}
QFont organizationFont()
{
    return ghostwindow::systemFont(24);
}
QFont numberFont()
{
    return ghostwindow::systemFont(18);
}

std::optional<QString> text(const velmor::Dictionary& dictionary, const QString& key)
{
    // A missing key gives std::nullopt, which differs from an empty text: an empty name still
    // takes up the height of its line when the card is painted.
    const velmor::Value value = dictionary.value(key);
    if (value.isNull())
        return std::nullopt;
    std::optional<QString> string = value.stringValue();
    if (string && string->size() > kLongestText) {
        string->truncate(kLongestText);
        // A cut after 512 UTF-16 units can split a surrogate pair. The lone first half is dropped,
        // which leaves 511 units.
        if (string->back().isHighSurrogate())
            string->chop(1);
    }
    return string;
}

int widthOf(const std::optional<QString>& string, const QFont& font)
{
    return string ? std::min(QFontMetrics(font).horizontalAdvance(*string), kMaximumTextWidth) : 0;
}

QString elided(const QString& string, const QFont& font, int width)
{
    return QFontMetrics(font).elidedText(string, Qt::ElideRight, width);
}

int heightOf(const std::optional<QString>& string, const QFont& font)
{
    return string ? QFontMetrics(font).height() : 0;
}

double callerIDDuration()
{
    return velmor::declaredDouble({callWindowsSettingsKeys}, CallerIDDuration);
}

// White text with the card's shadow below it, both at the fade factor.
void drawShadowedText(QPainter& painter, const QPoint& topLeft, const QString& string, const QFont& font, double alpha)
{
    painter.setFont(font);
    // drawText() takes the baseline, so the ascent is added to turn the top left corner into one.
    // The shadow goes first, one pixel right and down at a third of the text's opacity, so that
    // the white text covers it.
    const int ascent = QFontMetrics(font).ascent();
    painter.setPen(QColor::fromRgbF(0, 0, 0, static_cast<float>(alpha / 3.0)));
    painter.drawText(topLeft + QPoint(1, 1 + ascent), string);
    painter.setPen(QColor::fromRgbF(1, 1, 1, static_cast<float>(alpha)));
    painter.drawText(topLeft + QPoint(0, ascent), string);
}

} // namespace

QKCallerIDGhostWindowContactView::QKCallerIDGhostWindowContactView(const velmor::Dictionary& dictionary,
                                                                   std::shared_ptr<const GhostWindowEnvironment> environment)
    : m_environment(std::move(environment))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The uid is set only here. New content leaves it alone, since it is the uid that leads a
    // dictionary to this card.
    m_uid = text(dictionary, CallerCardKey::uid).value_or(QString());
    takeContent(dictionary);
    startWaiting();
}

QKCallerIDGhostWindowContactView::~QKCallerIDGhostWindowContactView()
{
    m_fadeOutTimer.cancel();
}

void QKCallerIDGhostWindowContactView::takeContent(const velmor::Dictionary& dictionary)
{
    // The count is taken once, so the width and the number line agree on whether the connection
    // name is shown.
    const qsizetype connectionCount = m_environment->configuredConnections().size();
    const int width = determineWidthWithDictionary(dictionary, connectionCount);
    resize(width, kHeight);
    m_number = numberConnectionStringWithPhoneNumber(text(dictionary, CallerCardKey::phoneNumber),
                                                     text(dictionary, CallerCardKey::connectionName), connectionCount);
    m_name = text(dictionary, CallerCardKey::name);
    m_organization = text(dictionary, CallerCardKey::organization);
    m_displayPriority = displayPriorityOf(dictionary);
    m_callID = callIDOf(dictionary);
    // Without image data the card paints a dark square, so the former picture must go first. Data
    // that can't be decoded brings the application icon instead, and if that is missing too, the
    // null image again leads to the square.
    m_image = {};
    const velmor::Value image = dictionary.value(CallerCardKey::image);
    if (image.isData()) {
        QImage picture = decodeCallerPicture(image.bytes());
        if (picture.isNull())
            picture = m_environment->applicationIconImage();
        m_image = constrainedImage(picture, QSize(kPictureSide, kPictureSide));
    }
    // Kept apart from width(), which the layout stretches to the widest card of the stack.
    m_sizeNeeded = QSize(width, kHeight);
}

void QKCallerIDGhostWindowContactView::startWaiting()
{
    // A timer still pending would start a second chain of steps beside the new one, and the card
    // would fade too early.
    m_fadeOutTimer.cancel();
    m_alphaFactor = 1.0;
    // The guarded pointer turns null when the card is deleted, so a late callback does nothing.
    QPointer<QKCallerIDGhostWindowContactView> self(this);
    m_fadeOutTimer = m_environment->timers().schedule(callerIDDuration(), [self] {
        if (self)
            self->handleTimer();
    });
}

bool QKCallerIDGhostWindowContactView::changeContentWithDictionary(const velmor::Dictionary& dictionary)
{
    const std::uint64_t newPriority = displayPriorityOf(dictionary);
    const std::optional<std::int64_t> newCallID = callIDOf(dictionary);
    QKLog::logFunctionName(__func__)
        .logAlways(true)
        .forTraceKey(TraceCallerIDGhostWindow)
        .logUsingFormat(u"displayPriority=%u, theNewDisplayPriority=%u", m_displayPriority, newPriority);
    const std::optional<QString> newName = text(dictionary, CallerCardKey::name);

    // A card of an earlier call gives way to a new call whatever ranks the sources have;
    // a late result for an earlier call never covers the card of a newer one.
    const bool newerCall = newCallID && m_callID && *newCallID > *m_callID;
    const bool earlierCall = newCallID && m_callID && *newCallID < *m_callID;
    // A lower number is the better rank. Within one call, a card of rank 2 ignores rank 3 but
    // takes rank 1 or another 2; call 8 replaces call 7 at any rank, and call 7 never replaces
    // call 8. If either side has no call ID, both flags are false and the rank alone decides.
    if (earlierCall || (!newerCall && m_displayPriority < newPriority)) {
        QKLog::logFunctionName(__func__)
            .logAlways(true)
            .forTraceKey(TraceCallerIDGhostWindow)
            .logUsingFormat(u"ignoring new contact (%@)", newName);
        return false;
    }
    QKLog::logFunctionName(__func__)
        .logAlways(true)
        .forTraceKey(TraceCallerIDGhostWindow)
        .logUsingFormat(u"replacing current contact (%@) by new contact (%@)", m_name, newName);
    m_fadeOutTimer.cancel();
    takeContent(dictionary);
    startWaiting();
    raise();
    update();
    // Needed even when the new content is as wide as the old: takeContent has resized the card to
    // its own width, and the layout must stretch it to the stack again.
    if (m_delegate)
        m_delegate->ghostWindowContactViewFrameChanged(this);
    return true;
}

QString QKCallerIDGhostWindowContactView::uid() const
{
    // Rounding leaves the factor just above 0.5 after five steps of 0.1, so the card still names
    // its line then; the sixth step ends that.
    return m_alphaFactor > 0.5 ? m_uid : QString();
}

void QKCallerIDGhostWindowContactView::handleTimer()
{
    m_fadeOutTimer = {};
    if (m_alphaFactor > 0) {
        // Ten subtractions leave a tiny positive rest, so an eleventh step follows and takes the
        // factor to about -0.1. paintEvent returns early for such values, before they reach a
        // colour.
        m_alphaFactor -= 0.1;
        update();
        scheduleNextStep();
        return;
    }
    // The height ends the shrinking: a full card goes from 148 to 98, 48 and 10, while even the
    // narrowest, 358 wide, is still 58 wide by then.
    if (width() > 20 && height() > 20) {
        const QSize smaller(std::max(width() - 100, 10), std::max(height() - 50, 10));
        // The layout reads the needed width, not width(), so it must shrink too or the card would
        // be stretched back.
        m_sizeNeeded = smaller;
        resize(smaller);
        update();
        if (m_delegate)
            m_delegate->ghostWindowContactViewFrameChanged(this);
        scheduleNextStep();
        return;
    }
    hide();
    // The delegate gives the card up for deletion, so this call comes last and no timer is armed
    // after it.
    if (m_delegate)
        m_delegate->ghostWindowContactViewGone(this);
}

void QKCallerIDGhostWindowContactView::scheduleNextStep()
{
    QPointer<QKCallerIDGhostWindowContactView> self(this);
    // After the wait, a full card needs eleven fade steps, three shrinking steps and the call that
    // hides it: 15 calls with 14 pauses of 0.03 seconds, about 0.42 seconds in all.
    m_fadeOutTimer = m_environment->timers().schedule(kFadeStepSeconds, [self] {
        if (self)
            self->handleTimer();
    });
}

void QKCallerIDGhostWindowContactView::paintEvent(QPaintEvent*)
{
    const double f = m_alphaFactor;
    if (f < 0.01)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int w = width();
    const int h = height();

    // At the full height of 148 the square's top is 148 - 10 - 128 = 10, so it has the same margin
    // above and below.
    const QRect square(kMargin, h - kMargin - kPictureSide, kPictureSide, kPictureSide);
    if (!m_image.isNull()) {
        painter.setOpacity(f);
        painter.drawImage(QPoint(square.x() + (kPictureSide - m_image.width()) / 2, square.y() + (kPictureSide - m_image.height()) / 2),
                          m_image);
        // The texts carry the fade factor in their colours. Left at f, the painter's opacity would
        // fade them twice.
        painter.setOpacity(1.0);
    } else {
        painter.fillRect(square, QColor::fromRgbF(0, 0, 0, static_cast<float>(f * 0.5)));
    }

    // The column grows when a wider card stretches this one. A name 300 wide in a card stretched
    // to 558 has a column of 400 and starts at 148 + 50 = 198.
    const int textWidth = w - kPictureColumn;
    // This is 0 without a name, and the organisation then moves up to 20 pixels below the top.
    const int nameHeight = heightOf(m_name, nameFont());
    if (m_name) {
        const QString shown = elided(*m_name, nameFont(), textWidth);
        drawShadowedText(painter, QPoint(kTextLeft + (textWidth - widthOf(shown, nameFont())) / 2, kMargin), shown, nameFont(), f);
    }
    if (m_organization) {
        const QString shown = elided(*m_organization, organizationFont(), textWidth);
        drawShadowedText(painter, QPoint(kTextLeft + (textWidth - widthOf(shown, organizationFont())) / 2, kMargin + nameHeight + kMargin),
                         shown, organizationFont(), f);
    }
    if (m_number)
        drawShadowedText(painter, QPoint(kTextLeft, h - kMargin - heightOf(m_number, numberFont())),
                         elided(*m_number, numberFont(), textWidth), numberFont(), f);
}

std::optional<QString> QKCallerIDGhostWindowContactView::numberConnectionStringWithPhoneNumber(const std::optional<QString>& phoneNumber,
                                                                                               const std::optional<QString>& connectionName,
                                                                                               qsizetype connectionCount)
{
    const bool severalLines = connectionCount >= 2;
    if (phoneNumber && connectionName)
        return severalLines ? *connectionName + QStringLiteral(":  ") + *phoneNumber : *phoneNumber;
    if (phoneNumber)
        return phoneNumber;
    if (connectionName)
        return severalLines ? *connectionName : QString();
    return std::nullopt;
}

int QKCallerIDGhostWindowContactView::determineWidthWithDictionary(const velmor::Dictionary& dictionary, qsizetype connectionCount)
{
    // Built by the same function as the painted line, so the measured text is the one shown,
    // connection name included.
    const auto number = numberConnectionStringWithPhoneNumber(text(dictionary, CallerCardKey::phoneNumber),
                                                              text(dictionary, CallerCardKey::connectionName), connectionCount);
    const int widest =
        std::max({kMinimumTextWidth, widthOf(text(dictionary, CallerCardKey::name), nameFont()),
                  widthOf(text(dictionary, CallerCardKey::organization), organizationFont()), widthOf(number, numberFont())});
    // A widest text of 300 gives a card of 458. Short or missing texts give 358, and texts beyond
    // the limit give 1158.
    return widest + kPictureColumn;
}

QImage QKCallerIDGhostWindowContactView::constrainedImage(const QImage& image, QSize size)
{
    if (image.isNull())
        return {};
    // The smaller ratio wins, so neither side exceeds the target: 256 by 128 into 128 by 128 gives
    // 0.5 and a picture of 128 by 64. A picture of 64 by 64 gets the factor 2.
    const double scale = std::min(static_cast<double>(size.width()) / image.width(), static_cast<double>(size.height()) / image.height());
    const QSize scaled(static_cast<int>(image.width() * scale), static_cast<int>(image.height() * scale));
    return image.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

std::uint64_t QKCallerIDGhostWindowContactView::displayPriorityOf(const velmor::Dictionary& dictionary)
{
    const velmor::Value priority = dictionary.value(CallerCardKey::searchResultsPriority);
    if (priority.isNull())
        return std::numeric_limits<std::uint64_t>::max();
    // A given rank is cut to 32 bits and so stays below the 64-bit maximum that stands for a
    // missing one. Even -1, which becomes 4294967295, beats a dictionary without a rank.
    return static_cast<std::uint32_t>(priority.longLongValue());
}

std::optional<std::int64_t> QKCallerIDGhostWindowContactView::callIDOf(const velmor::Dictionary& dictionary)
{
    const velmor::Value callID = dictionary.value(CallerCardKey::callID);
    // No call ID is kept apart from call 0, so that such a dictionary is never taken for an
    // earlier or a later call.
    if (callID.isNull())
        return std::nullopt;
    return callID.longLongValue();
}
