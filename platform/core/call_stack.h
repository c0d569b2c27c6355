#pragma once

// The calling thread's call stack as text, one frame a line (the function's symbol where
// the program exports it), for trace lines that say where a call came from.

#include "core/export.h"

#include <QString>

namespace velmor {

VELMOR_CORE_EXPORT QString currentCallStack();

} // namespace velmor
