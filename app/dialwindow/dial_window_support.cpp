/*
 * Formats sizes and points for traces and gives access to the user defaults, without keeping state
 * of its own.
 */
#include "dialwindow/dial_window_support.h"
#include "dialwindow/settings_keys.h"

#include "connections/settings_keys.h"

#include "core/declared_settings.h"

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

// The key is looked up in both declaration tables, so one call serves the dial window's own
// settings and those of the connections.
std::int64_t integerSetting(QLatin1StringView key)
{
    return velmor::declaredSetting({velmor::settings::dialWindowSettingsKeys, velmor::settings::connectionsSettingsKeys}, key)
        .integerValue();
}

// Absent and empty texts give false; isDigit() also accepts decimal digits of other scripts.
bool containsDecimalDigit(const std::optional<QString>& text)
{
    return text && std::any_of(text->cbegin(), text->cend(), [](QChar c) { return c.isDigit(); });
}

} // namespace dialwindow
