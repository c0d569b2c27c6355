#pragma once

#include "core/export.h"
#include "core/value.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace velmor {

// A dictionary that several owners share and change: a connection's configuration, its
// editable copy and the settings panel bound to it hold the same object, so a change by
// one is seen by all. Always held through std::shared_ptr.
//
// Every operation is thread-safe. Readers on other threads (contact searches converting
// numbers) take snapshot(), an immutable Dictionary that later changes do not touch.
// Change observers run on the thread that made the change, after the lock is released.
class VELMOR_CORE_EXPORT MutableDictionary : public std::enable_shared_from_this<MutableDictionary> {
public:
    using Ptr = std::shared_ptr<MutableDictionary>;
    using ChangeObserver = std::function<void(const QString& key)>; // empty key: everything changed

    static Ptr create(Dictionary initial = {});

    // A new dictionary with the same entries (a one-level copy: values are immutable).
    Ptr mutableCopy() const;

    Dictionary snapshot() const;
    Value value(const QString& key) const;
    bool contains(const QString& key) const;
    qsizetype count() const;

    // A null value removes the key.
    void setValue(const QString& key, const Value& value);
    void removeValue(const QString& key);
    // Replaces every entry.
    void setDictionary(const Dictionary& entries);
    // Adds or replaces the given entries.
    void addEntries(const Dictionary& entries);

    // The system's readers on one entry (see Value): an absent key is NO, 0 or null.
    bool boolForKey(const QString& key) const { return value(key).boolValue(); }
    std::int64_t integerForKey(const QString& key) const { return value(key).integerValue(); }
    std::optional<QString> stringForKey(const QString& key) const;

    // Observers are told after every change. The returned id removes the observer.
    int addChangeObserver(ChangeObserver observer);
    void removeChangeObserver(int id);

    MutableDictionary(const MutableDictionary&) = delete;
    MutableDictionary& operator=(const MutableDictionary&) = delete;

private:
    explicit MutableDictionary(Dictionary initial)
        : m_entries(std::move(initial))
    {}
    void notify(const QString& key);

    mutable std::mutex m_mutex;
    Dictionary m_entries;
    QList<std::pair<int, std::shared_ptr<ChangeObserver>>> m_observers;
    int m_nextObserverId = 1;
};

} // namespace velmor
