#include "contacts/case_insensitive_text.h"

#include <algorithm>
#include <array>

namespace {

// Longer parts go to Qt: nobody types them.
constexpr qsizetype kLongestDirectPart = 64;

} // namespace

int compareIgnoringCase(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (!isAscii(x) || !isAscii(y)) {
            const int order = a.compare(b, Qt::CaseInsensitive);
            return (order > 0) - (order < 0);
        }
        if (foldedAscii(x) != foldedAscii(y))
            return foldedAscii(x) < foldedAscii(y) ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool containsIgnoringCase(QStringView text, QStringView part)
{
    const qsizetype length = part.size();
    if (length == 0 || length > kLongestDirectPart || length > text.size())
        return text.contains(part, Qt::CaseInsensitive);
    std::array<char16_t, kLongestDirectPart> folded;
    for (qsizetype j = 0; j < length; ++j) {
        const char16_t c = part[j].unicode();
        if (!isAscii(c))
            return text.contains(part, Qt::CaseInsensitive);
        folded[static_cast<std::size_t>(j)] = foldedAscii(c);
    }
    // A character outside ASCII never equals a folded ASCII one here, so a match found is
    // Qt's match too.
    const qsizetype lastStart = text.size() - length;
    bool plain = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        plain = plain && isAscii(c);
        if (i > lastStart || foldedAscii(c) != folded[0])
            continue;
        qsizetype j = 1;
        while (j < length && foldedAscii(text[i + j].unicode()) == folded[static_cast<std::size_t>(j)])
            ++j;
        if (j == length)
            return true;
    }
    // Some characters outside ASCII fold onto ASCII ones (the Kelvin sign onto "k").
    return plain ? false : text.contains(part, Qt::CaseInsensitive);
}
