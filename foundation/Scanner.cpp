/*
 * Moves a scanner to or past the next occurrence of a text, with setScanLocation() keeping the
 * position between 0 and the text's size.
 */
#include "foundation/Scanner.h"

#include <algorithm>

namespace QKFoundation {

void Scanner::setScanLocation(qsizetype location)
{
    m_location = std::clamp<qsizetype>(location, 0, m_text.size());
}

bool scanUpToString(Scanner& scanner, const QString& text)
{
    if (scanner.isAtEnd())
        return false;
    const qsizetype found = scanner.string().indexOf(text, scanner.scanLocation());
    if (found < 0)
        return false;
    scanner.setScanLocation(found);
    return true;
}

bool scanPastString(Scanner& scanner, const QString& text)
{
    const qsizetype start = scanner.scanLocation();
    if (!scanUpToString(scanner, text))
        return false;
    // An empty text is found right where the scanner stands, so the search above succeeded and has
    // to be turned into a failure.
    if (text.isEmpty()) {
        scanner.setScanLocation(start);
        return false;
    }
    scanner.setScanLocation(scanner.scanLocation() + text.size());
    return true;
}

} // namespace QKFoundation
