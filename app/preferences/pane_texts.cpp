/*
 * Replaces the program's name in texts, as a whole word only, so "velmorish" would stay as it is.
 */
#include "preferences/pane_texts.h"

#include "foundation/process_info.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

QString withDisplayName(const QString& text)
{
    static const QRegularExpression program(u"\\bvelmor\\b"_s, QRegularExpression::CaseInsensitiveOption);
    return QString(text).replace(program, QKFoundation::shortApplicationName());
}
