#pragma once

// Inside QKTelephony only. Lines and host names travel as 7-bit ASCII: text with any
// other character is not sent.

#include <QString>

namespace qktelephony_detail {

inline bool isAscii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() > 0x7F)
            return false;
    return true;
}

} // namespace qktelephony_detail
