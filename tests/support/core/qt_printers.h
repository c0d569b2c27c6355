#pragma once

// GoogleTest output for texts and values, so a failed comparison shows the text itself
// (GoogleTest prints optionals and lists through it). Each overload stands in the
// namespace of its type, where GoogleTest finds it, and is defined here only.

#include "core/value.h"

#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace velmor {
inline void PrintTo(const Value& value, std::ostream* os)
{
    *os << value.description().toStdString();
}
} // namespace velmor
