#pragma once

#include "foundation/QKLog.h"

#include "core/user_defaults.h"
#include "core/value.h"

#include <QList>
#include <QPair>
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

// The trace keys on for a scope: afterwards each key holds its earlier value in the
// persistent domain again (or none), and the snapshot is rebuilt from them.
class TraceKeysOn {
public:
    explicit TraceKeysOn(const QStringList& keys)
    {
        const Dictionary before = UserDefaults::standard().persistentDomain();
        for (const QString& key : keys)
            m_before.append({key, before.value(key)});
        turnTraceKeysOn(keys);
    }
    ~TraceKeysOn()
    {
        // A null value removes the key.
        for (const auto& [key, value] : m_before)
            UserDefaults::standard().setObject(key, value);
        QKLog::initializeTraceDefaultsDict();
    }
    TraceKeysOn(const TraceKeysOn&) = delete;
    TraceKeysOn& operator=(const TraceKeysOn&) = delete;

private:
    QList<QPair<QString, Value>> m_before;
};

} // namespace velmor::test
