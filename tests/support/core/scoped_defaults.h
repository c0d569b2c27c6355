#pragma once

#include "foundation/QKLog.h"

#include "core/user_defaults.h"
#include "core/value.h"

#include <QList>
#include <QPair>

namespace velmor::test {

// Sets user defaults (trace keys, settings) for a scope; trace keys take effect at once.
// Afterwards each key holds its earlier value in the persistent domain again (or none),
// and the trace snapshot is rebuilt from them.
class ScopedDefaults {
public:
    explicit ScopedDefaults(const Dictionary& values)
    {
        const Dictionary before = UserDefaults::standard().persistentDomain();
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            m_before.append({it.key(), before.value(it.key())});
            UserDefaults::standard().setObject(it.key(), it.value());
        }
        QKLog::initializeTraceDefaultsDict();
    }
    ~ScopedDefaults()
    {
        // A null value removes the key.
        for (const auto& [key, value] : m_before)
            UserDefaults::standard().setObject(key, value);
        QKLog::initializeTraceDefaultsDict();
    }
    ScopedDefaults(const ScopedDefaults&) = delete;
    ScopedDefaults& operator=(const ScopedDefaults&) = delete;

private:
    QList<QPair<QString, Value>> m_before;
};

} // namespace velmor::test
