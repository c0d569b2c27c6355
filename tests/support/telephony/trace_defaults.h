#pragma once

#include "foundation/QKLog.h"

#include "core/user_defaults.h"
#include "core/value.h"

#include <QStringList>

namespace velmor::test {

// Fresh user defaults for the test, holding `values` (trace keys and settings), with the
// trace-key snapshot rebuilt from them.
inline void useDefaults(const QString& domain, const Dictionary& values)
{
    UserDefaults::resetStandardForTesting(domain);
    UserDefaults::standard().setPersistentDomain(values);
    QKLog::initializeTraceDefaultsDict();
}

// Sets user defaults (trace keys, ActiveConnections, ...) for a scope; trace keys take
// effect at once. The keys are removed again afterwards.
class ScopedDefaults {
public:
    explicit ScopedDefaults(const Dictionary& values)
        : m_keys(values.keys())
    {
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            UserDefaults::standard().setObject(it.key(), it.value());
        QKLog::initializeTraceDefaultsDict();
    }
    ~ScopedDefaults()
    {
        for (const QString& key : m_keys)
            UserDefaults::standard().removeObject(key);
        QKLog::initializeTraceDefaultsDict();
    }
    ScopedDefaults(const ScopedDefaults&) = delete;
    ScopedDefaults& operator=(const ScopedDefaults&) = delete;

private:
    QStringList m_keys;
};

} // namespace velmor::test
