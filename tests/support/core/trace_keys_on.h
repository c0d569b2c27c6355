#pragma once

#include "foundation/QKLog.h"

#include "core/user_defaults.h"
#include "core/value.h"

#include "scoped_defaults.h"

#include <QStringList>

namespace velmor::test {

// Turns the trace keys on in the standard user defaults ("YES", as a user sets them) and
// rebuilds the trace snapshot, so they take effect at once. For a test whose defaults are
// fresh and dropped afterwards; TraceKeysOn restores them itself.
inline void turnTraceKeysOn(const QStringList& keys)
{
    for (const QString& key : keys)
        UserDefaults::standard().setObject(key, Value("YES"));
    QKLog::initializeTraceDefaultsDict();
}

// The trace keys on ("YES") for a scope, restored afterwards.
class TraceKeysOn : public ScopedDefaults {
public:
    explicit TraceKeysOn(const QStringList& keys)
        : ScopedDefaults(yesFor(keys))
    {}

private:
    static Dictionary yesFor(const QStringList& keys)
    {
        Dictionary values;
        for (const QString& key : keys)
            values.insert(key, Value("YES"));
        return values;
    }
};

} // namespace velmor::test
