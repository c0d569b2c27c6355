#pragma once

// The trace-key snapshot behind QKLog: an immutable picture of the user defaults whose
// names begin with "Trace", taken at one moment and replaced only by a rebuild.
//
// Readers take no lock: each thread keeps the snapshot it read last, and an atomic
// generation number, raised by every rebuild, tells it when to fetch the new one (under
// the class lock). A rebuild swaps in a new snapshot under that lock; a reader that still
// holds the old one keeps a valid, unchanged object until it lets it go.

#include "core/value.h"

#include <QAnyStringView>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace QKFoundation {

// Both classes serve this library only: hidden, so its calls to them go direct.
class [[gnu::visibility("hidden")]] TraceSnapshot
{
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
    // Whether the key is present and on. Most keys asked for are off: a filter of the keys
    // that are on turns most of them away before the look-up.
    bool isOn(QAnyStringView key) const;
    std::int64_t integerValue(QAnyStringView key) const
    {
        const Entry* e = find(key);
        return e ? e->integer : 0;
    }

    const QStringList& activeKeys() const
    {
        return m_activeKeys;
    }
    bool anyKeyActive() const
    {
        return !m_activeKeys.isEmpty();
    }

private:
    // An open-addressing table over the entries, keyed by a hash of the key's UTF-16 code
    // units, so that a look-up costs one hash and, as a rule, one comparison.
    struct Slot {
        std::uint32_t hash = 0;
        std::int32_t index = -1; // into m_entries; -1 for an empty slot
    };

    template <class View>
    const Entry* findUnits(View key, std::uint32_t hash) const;

    std::vector<Entry> m_entries; // in the dictionary's key order
    std::vector<Slot> m_slots;    // a power of two, at least twice the entries
    std::uint64_t m_onFilter = 0; // one bit, chosen by the hash, for every key that is on
    QStringList m_activeKeys;
};

// The process-wide snapshot, the class lock that guards its replacement, and the reads.
class [[gnu::visibility("hidden")]] TraceState
{
public:
    static TraceState& shared();

    // Runs fn(const TraceSnapshot&) on the current snapshot, building it first when there
    // is none yet. Takes no lock once this thread has read the current snapshot; fn may
    // read again (also after another thread rebuilt) but must not rebuild itself.
    template <class F>
    decltype(auto) withSnapshot(F && fn)
    {
        const Reading reading(*this);
        return fn(reading.snapshot());
    }

    // Rebuilds from the merged view of the user defaults.
    void rebuild();

private:
    struct ThreadCache;

    // Keeps one snapshot alive for the length of a read: the thread's cached one, or, for
    // a read that cannot use the cache, one of its own.
    class Reading {
    public:
        explicit Reading(TraceState& state);
        ~Reading()
        {
            if (m_cacheReaders)
                --*m_cacheReaders;
        }
        Reading(const Reading&) = delete;
        Reading& operator=(const Reading&) = delete;
        const TraceSnapshot& snapshot() const { return *m_snapshot; }

    private:
        const TraceSnapshot* m_snapshot = nullptr;
        int* m_cacheReaders = nullptr; // the count of reads of the thread's cache, when this is one
        std::shared_ptr<const TraceSnapshot> m_own;
    };

    // This thread's cache; null once the thread has destroyed it.
    static ThreadCache* threadCache();
    // The current snapshot and its generation, built when there is none; under the lock.
    std::shared_ptr<const TraceSnapshot> current(std::uint64_t * generation);
    void rebuildLocked();

    std::recursive_mutex m_mutex; // recursive: building may log, and a log line reads
    std::shared_ptr<const TraceSnapshot> m_current;
    std::atomic<std::uint64_t> m_generation{0}; // 0 until the first build
};

} // namespace QKFoundation
