#include "dialwindow/dial_window_support.h"

#include "core/bundle.h"

#include <algorithm>

namespace dialwindow {

// The program's text for `key`; `english` where its strings have none.
QString localized(const QString& key, const QString& english)
{
    const std::shared_ptr<velmor::Bundle> bundle = velmor::Bundle::mainBundle();
    return bundle ? bundle->localizedStringForKey(key, english) : english;
}

QString describe(const QRect& rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

QString describe(QSize size)
{
    return QStringLiteral("{%1, %2}").arg(size.width()).arg(size.height());
}

QString describe(QPoint point)
{
    return QStringLiteral("{%1, %2}").arg(point.x()).arg(point.y());
}

velmor::UserDefaults& defaults()
{
    return velmor::UserDefaults::standard();
}

// A setting's integer, with its built-in value where none is registered.
std::int64_t integerSetting(const QString& key, std::int64_t builtIn)
{
    const velmor::Value value = defaults().objectForKey(key);
    return value.isNull() ? builtIn : value.integerValue();
}

bool containsDecimalDigit(const std::optional<QString>& text)
{
    return text && std::any_of(text->cbegin(), text->cend(), [](QChar c) { return c.isDigit(); });
}

} // namespace dialwindow
