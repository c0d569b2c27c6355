#pragma once

// Small helpers that the dial window controller's files share: the program's texts, the
// trace lines' forms of frames and sizes, and the user defaults it reads. Inside this
// library only.

#include "core/user_defaults.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>

namespace dialwindow {

// The program's text for `key`; `english` where its strings have none.
QString localized(const QString& key, const QString& english);

// The trace lines' forms: "{{x, y}, {width, height}}", "{width, height}", "{x, y}".
QString describe(const QRect& rect);
QString describe(QSize size);
QString describe(QPoint point);

velmor::UserDefaults& defaults();
// A setting's integer, with its built-in value where none is registered.
std::int64_t integerSetting(const QString& key, std::int64_t builtIn);

bool containsDecimalDigit(const std::optional<QString>& text);

} // namespace dialwindow
