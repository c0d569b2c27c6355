#include "dialwindow/number_text.h"

#include "foundation/string_extensions.h"

QString cleanedNumberText(const QString& text)
{
    const QString trimmed = QKFoundation::trim(text);
    QString cleaned;
    cleaned.reserve(trimmed.size());
    for (const char32_t c : trimmed.toUcs4()) {
        if (QChar::isSpace(c)) {
            cleaned.append(u' ');
            continue;
        }
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            continue;
        cleaned.append(QString::fromUcs4(&c, 1));
    }
    return cleaned;
}
