#pragma once

// Small helpers that the dial window controller's files share: the trace lines' forms of
// frames and sizes, and the user defaults it reads. Inside this library only.

#include "core/user_defaults.h"

#include <QLatin1StringView>

#include <QPoint>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>

namespace dialwindow {

// The trace lines' forms: "{width, height}", "{x, y}" (frames: velmor::describeFrame()).
QString describe(QSize size);
QString describe(QPoint point);

velmor::UserDefaults& defaults();
// The integer of a setting that the dial window or the connections declare, with its
// declared built-in value where the defaults hold none.
std::int64_t integerSetting(QLatin1StringView key);

bool containsDecimalDigit(const std::optional<QString>& text);

} // namespace dialwindow
