#pragma once

// What every property-list form can carry, shared by the readers and writers of each so
// that a value one of them reads is one all of them can write.
//
// Internal to the core library.

#include <QString>
#include <QStringView>

#include <cmath>

namespace velmor::plistlimits {

// 2^61 seconds from 2001-01-01: the XML form writes dates of at most 11 year digits.
inline constexpr double kDateLimit = 2305843009213693952.0;

inline bool isRepresentableDate(double secondsSinceReferenceDate)
{
    return std::abs(secondsSinceReferenceDate) < kDateLimit; // false for NaN as well
}

// The index of the first surrogate that is not half of a pair; -1 when there is none.
// Such text has no UTF-8 form: XML cannot carry it and other readers refuse it.
inline qsizetype loneSurrogateAt(QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0xd800 || c > 0xdfff)
            continue;
        if (c <= 0xdbff && i + 1 < n && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        return i;
    }
    return -1;
}

inline QString dateRangeReason(double seconds)
{
    return QStringLiteral("the date %1 lies beyond what property lists hold").arg(seconds);
}

// Without the text, which may be a secret.
inline QString loneSurrogateReason(QStringView text, qsizetype at)
{
    return QStringLiteral("a string holds the lone surrogate U+%1 at index %2")
        .arg(static_cast<unsigned>(text[at].unicode()), 4, 16, QLatin1Char('0'))
        .arg(at);
}

} // namespace velmor::plistlimits
