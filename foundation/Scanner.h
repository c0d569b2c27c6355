#pragma once

// A scanner: a text and a position in it (in UTF-16 code units), moved forward by the
// scanning operations. It skips no characters on its own.

#include "foundation/export.h"

#include <QString>

namespace QKFoundation {

class QKFOUNDATION_EXPORT Scanner {
public:
    explicit Scanner(QString text)
        : m_text(std::move(text))
    {}

    const QString& string() const { return m_text; }
    qsizetype scanLocation() const { return m_location; }
    // Clamped to the text.
    void setScanLocation(qsizetype location);
    bool isAtEnd() const { return m_location >= m_text.size(); }

private:
    QString m_text;
    qsizetype m_location = 0;
};

// Moves the scanner up to the next occurrence of `text` and answers true (also when it
// stands on it already). When `text` does not occur, the scanner stays where it was and
// the answer is false.
QKFOUNDATION_EXPORT bool scanUpToString(Scanner& scanner, const QString& text);
// As scanUpToString(), then past `text` itself: on success the scanner stands behind it;
// otherwise it stays where it was and the answer is false. An empty `text` is never
// scanned past.
QKFOUNDATION_EXPORT bool scanPastString(Scanner& scanner, const QString& text);

} // namespace QKFoundation
