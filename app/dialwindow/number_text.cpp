/*
 * Cleans a number's text in one pass over whole code points, so that surrogate pairs are judged as
 * one character.
 */
#include "dialwindow/number_text.h"

#include "foundation/character_sets.h"
#include "foundation/string_extensions.h"

QString cleanedNumberText(const QString& text)
{
    const QString trimmed = QKFoundation::trim(text);
    QString cleaned;
    cleaned.reserve(trimmed.size());
    for (const char32_t c : trimmed.toUcs4()) {
        // Tested before the control set, because tabs and line feeds are control characters too
        // and would vanish.
        if (QChar::isSpace(c)) {
            cleaned.append(u' ');
            continue;
        }
        if (QKFoundation::CharacterSet::control().contains(c))
            continue;
        cleaned.append(QString::fromUcs4(&c, 1));
    }
    return cleaned;
}
