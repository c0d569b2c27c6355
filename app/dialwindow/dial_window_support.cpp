#include "dialwindow/dial_window_support.h"

#include <algorithm>

namespace dialwindow {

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
