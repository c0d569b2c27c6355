#pragma once

// The trace-key snapshot behind QKLog: an immutable picture of the user defaults whose
// names begin with "Trace", taken at one moment and replaced only by a rebuild.
//
// Readers take the one recursive class lock, look keys up in the current snapshot and
// release the lock before they format anything. A rebuild swaps in a new snapshot under
// the same lock; a reader that still holds the old one keeps a valid, unchanged object.

#include "core/value.h"

#include <QAnyStringView>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace QKFoundation {

class TraceSnapshot {
public:
    struct Entry {
        QString key;
        bool on = false;          // the value's truth value
        std::int64_t integer = 0; // the value's integer value
    };

    TraceSnapshot() = default;
    // Takes every key of `defaults` that begins with "Trace" (letter case counts). The
    // active keys keep the dictionary's key order.
    explicit TraceSnapshot(const velmor::Dictionary& defaults);

    // The entry of a key, null when absent. Keys in UTF-16, Latin-1 or plain ASCII UTF-8
    // are looked up without allocating.
    const Entry* find(QAnyStringView key) const;
    bool isOn(QAnyStringView key) const
    {
        const Entry* e = find(key);
        return e && e->on;
    }
    std::int64_t integerValue(QAnyStringView key) const
    {
        const Entry* e = find(key);
        return e ? e->integer : 0;
    }

    const QStringList& activeKeys() const { return m_activeKeys; }
    bool anyKeyActive() const { return !m_activeKeys.isEmpty(); }

private:
    // An open-addressing table over the entries, keyed by a hash of the key's UTF-16 code
    // units, so that a look-up costs one hash and, as a rule, one comparison.
    struct Slot {
        std::uint32_t hash = 0;
        std::int32_t index = -1; // into m_entries; -1 for an empty slot
    };

    template <class View>
    const Entry* findUnits(View key) const;

    std::vector<Entry> m_entries; // in the dictionary's key order
    std::vector<Slot> m_slots;    // a power of two, at least twice the entries
    QStringList m_activeKeys;
};

// The process-wide snapshot and the class lock that guards it.
class TraceState {
public:
    static TraceState& shared();

    // Runs fn(const TraceSnapshot&) under the class lock, building the snapshot first when
    // there is none yet. fn must not rebuild: the snapshot it reads would go away.
    template <class F>
    decltype(auto) withSnapshot(F&& fn)
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (!m_current)
            rebuildLocked();
        return fn(std::as_const(*m_current));
    }

    // Rebuilds from the merged view of the user defaults.
    void rebuild();

private:
    void rebuildLocked();

    std::recursive_mutex m_mutex;
    std::shared_ptr<const TraceSnapshot> m_current;
};

} // namespace QKFoundation
