#include "preferences/pane_texts.h"

#include "foundation/process_info.h"

#include "core/bundle.h"

#include <QRegularExpression>

#include <memory>

using namespace Qt::StringLiterals;

QString localizedPaneText(const QString& key, const QString& english)
{
    const std::shared_ptr<velmor::Bundle> bundle = velmor::Bundle::mainBundle();
    return bundle ? bundle->localizedStringForKey(key, english) : english;
}

QString withDisplayName(const QString& text)
{
    static const QRegularExpression program(u"\\bvelmor\\b"_s, QRegularExpression::CaseInsensitiveOption);
    return QString(text).replace(program, QKFoundation::shortApplicationName());
}
