#pragma once

// Qt's comparison and search of texts without regard to letter case, answered directly
// for plain ASCII: Qt folds every character through the Unicode tables, which made
// ranking and filtering long contact lists slow. The answers are always Qt's.

#include <QStringView>

// Case folding changes no ASCII character but the capitals, and none of them outside.
constexpr char16_t foldedAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

constexpr bool isAscii(char16_t c)
{
    return c < 0x80;
}

// QStringView::compare(b, Qt::CaseInsensitive), as -1, 0 or +1.
int compareIgnoringCase(QStringView a, QStringView b);

// QStringView::contains(part, Qt::CaseInsensitive).
bool containsIgnoringCase(QStringView text, QStringView part);
