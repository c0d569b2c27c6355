#pragma once

// Qt's comparison and search of texts without regard to letter case, answered directly
// for plain ASCII: Qt folds every character through the Unicode tables, which made
// ranking and filtering long contact lists slow. The answers are always Qt's.

#include <QStringView>

// QStringView::compare(b, Qt::CaseInsensitive), as -1, 0 or +1.
int compareIgnoringCase(QStringView a, QStringView b);

// QStringView::contains(part, Qt::CaseInsensitive).
bool containsIgnoringCase(QStringView text, QStringView part);
