/*
 * Keeps two maps under one reader-writer lock, from names to factories and from types back to
 * names. Registration writes both under the exclusive lock; lookups share it.
 */
#include "core/class_registry.h"

#include "core/log_sink.h"

#include <mutex>

namespace velmor {

ClassRegistry& ClassRegistry::shared()
{
    // Never destroyed: class names are asked for while the process ends (logging from
    // destructors of other process-wide objects).
    static ClassRegistry* const registry = new ClassRegistry;
    return *registry;
}

bool ClassRegistry::registerClass(const QString& name, const std::type_info& type, Factory factory)
{
    {
        std::unique_lock lock(m_mutex);
        if (!m_byName.contains(name)) {
            m_byName.emplace(name, Entry{std::type_index(type), std::move(factory)});
            // Leaves an earlier entry alone: a type registered as "A" and then "B" can be created
            // by either name, while nameOf() gives "A".
            m_byType.try_emplace(std::type_index(type), name);
            return true;
        }
    }
    logToSink(QStringLiteral("Class ") + name + QStringLiteral(" is registered already; the first registration is kept"));
    return false;
}

std::shared_ptr<Object> ClassRegistry::create(const QString& name) const
{
    Factory factory;
    {
        std::shared_lock lock(m_mutex);
        const auto it = m_byName.find(name);
        if (it == m_byName.end() || !it->second.factory)
            return nullptr;
        // Copied so that it can be called after the lock is released; a constructor that itself
        // registers or looks up a class would otherwise risk a deadlock.
        factory = it->second.factory;
    }
    return factory();
}

bool ClassRegistry::contains(const QString& name) const
{
    std::shared_lock lock(m_mutex);
    return m_byName.contains(name);
}

std::optional<QString> ClassRegistry::nameOf(const std::type_info& type) const
{
    std::shared_lock lock(m_mutex);
    const auto it = m_byType.find(std::type_index(type));
    if (it == m_byType.end())
        return std::nullopt;
    return it->second;
}

namespace detail {

QString unqualifiedClassName(const char* spelled)
{
    QString name = QString::fromLatin1(spelled).trimmed();
    const qsizetype colon = name.lastIndexOf(QLatin1String("::"));
    // In "a::b::Foo" the last "::" is at 4, so the name starts at 6.
    return colon >= 0 ? name.mid(colon + 2).trimmed() : name;
}

} // namespace detail

} // namespace velmor
