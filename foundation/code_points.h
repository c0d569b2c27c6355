#pragma once

// Internal: walking a UTF-16 text one character at a time. A surrogate pair is one
// character; an unpaired surrogate stands for itself, so no text is ever rejected.

#include <QChar>
#include <QStringView>

namespace QKFoundation::detail {

struct CodePoint {
    char32_t value;
    qsizetype width; // code units: 1 or 2
};

// The character that starts at `index` (index < text.size()).
inline CodePoint codePointAt(QStringView text, qsizetype index)
{
    const QChar unit = text[index];
    if (unit.isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate())
        return {QChar::surrogateToUcs4(unit, text[index + 1]), 2};
    return {unit.unicode(), 1};
}

// The character that ends just before `end` (end > 0).
inline CodePoint codePointBefore(QStringView text, qsizetype end)
{
    const QChar unit = text[end - 1];
    if (unit.isLowSurrogate() && end >= 2 && text[end - 2].isHighSurrogate())
        return {QChar::surrogateToUcs4(text[end - 2], unit), 2};
    return {unit.unicode(), 1};
}

} // namespace QKFoundation::detail
