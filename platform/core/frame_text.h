#pragma once

// A rectangle as the trace lines write it: "{{x, y}, {width, height}}".

#include "core/export.h"

#include <QRect>
#include <QString>

namespace velmor {

VELMOR_CORE_EXPORT QString describeFrame(const QRect& frame);

} // namespace velmor
