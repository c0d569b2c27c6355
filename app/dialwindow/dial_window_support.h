#pragma once

// Small helpers that the dial window controller's files share: the trace lines' forms of
// frames and sizes, and the user defaults it reads. Inside this library only.

#include "core/user_defaults.h"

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
// A setting's integer, with its built-in value where none is registered.
std::int64_t integerSetting(const QString& key, std::int64_t builtIn);

bool containsDecimalDigit(const std::optional<QString>& text);

} // namespace dialwindow
