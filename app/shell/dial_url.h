#pragma once

// The number that a URL of the schemes "call:", "callto:", "tel:" or the application's own
// scheme asks to dial. Pure: it only reads the text.
//
// The scheme is matched with its letter case. The rest must hold no further ":"; its
// percent escapes are decoded and a leading "//" is dropped; control characters are
// removed. A malformed escape, or a number longer than kMaximumDialURLNumberLength, makes
// the URL malformed rather than dialling part of it. Nothing after the colon dials the
// empty text (which the dial window refuses with a beep).

#include <QString>

inline constexpr qsizetype kMaximumDialURLNumberLength = 64;

struct DialURLRequest {
    enum class Kind {
        Ignore,    // another scheme: not for this program
        Malformed, // an accepted scheme, but nothing sound to dial
        Dial,
    };
    Kind kind = Kind::Ignore;
    QString number; // for Dial
    QString scheme; // the text before the first ":", for Malformed's log line
};

DialURLRequest parseDialURL(const QString& url, const QString& ownScheme);
