/*
 * Keeps a dictionary and its change observers under one mutex. Reads copy what they need while
 * holding the lock; changes edit the entries, release the lock and then call notify(), which locks
 * again to copy the observer list. Between the two locks another thread may change the entries, so
 * an observer that reads the value back can see a newer one than the change it was told about.
 */
#include "core/mutable_dictionary.h"

namespace velmor {

MutableDictionary::Ptr MutableDictionary::create(Dictionary initial)
{
    return Ptr(new MutableDictionary(std::move(initial)));
}

MutableDictionary::Ptr MutableDictionary::mutableCopy() const
{
    return create(snapshot());
}

Dictionary MutableDictionary::snapshot() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

Value MutableDictionary::value(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_entries.value(key);
}

bool MutableDictionary::contains(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_entries.contains(key);
}

qsizetype MutableDictionary::count() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

std::optional<QString> MutableDictionary::stringForKey(const QString& key) const
{
    const Value v = value(key);
    if (v.isString())
        return v.string();
    return std::nullopt;
}

void MutableDictionary::setValue(const QString& key, const Value& value)
{
    {
        std::lock_guard lock(m_mutex);
        if (value.isNull())
            m_entries.remove(key);
        else
            m_entries.insert(key, value);
    }
    // The scope above has to end first: notify() locks the same non-recursive mutex. The call is
    // made even if the value was equal or the removed key was absent.
    notify(key);
}

void MutableDictionary::removeValue(const QString& key)
{
    setValue(key, Value());
}

void MutableDictionary::setDictionary(const Dictionary& entries)
{
    {
        std::lock_guard lock(m_mutex);
        m_entries = entries;
    }
    notify(QString());
}

void MutableDictionary::addEntries(const Dictionary& entries)
{
    {
        std::lock_guard lock(m_mutex);
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            m_entries.insert(it.key(), it.value());
    }
    notify(QString());
}

int MutableDictionary::addChangeObserver(ChangeObserver observer)
{
    std::lock_guard lock(m_mutex);
    const int id = m_nextObserverId++;
    // Held by pointer, so copying the list in notify() is cheap and an observer removed during its
    // own call stays alive until it returns.
    m_observers.append({id, std::make_shared<ChangeObserver>(std::move(observer))});
    return id;
}

void MutableDictionary::removeChangeObserver(int id)
{
    std::lock_guard lock(m_mutex);
    m_observers.removeIf([id](const auto& entry) { return entry.first == id; });
}

void MutableDictionary::notify(const QString& key)
{
    decltype(m_observers) observers;
    {
        std::lock_guard lock(m_mutex);
        // Calling from a copy lets observers add or remove observers. One removed after this point
        // is still called in this round.
        observers = m_observers;
    }
    for (const auto& [id, observer] : observers)
        (*observer)(key);
}

} // namespace velmor
