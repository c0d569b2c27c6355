#pragma once

#include "foundation/QKLog.h"

#include "core/user_defaults.h"
#include "core/value.h"

#include "scoped_defaults.h"

namespace velmor::test {

// Fresh user defaults for the test, holding `values` (trace keys and settings), with the
// trace-key snapshot rebuilt from them.
inline void useDefaults(const QString& domain, const Dictionary& values)
{
    UserDefaults::resetStandardForTesting(domain);
    UserDefaults::standard().setPersistentDomain(values);
    QKLog::initializeTraceDefaultsDict();
}

} // namespace velmor::test
