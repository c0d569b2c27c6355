#pragma once

#include "core/export.h"
#include "core/object.h"

#include <QString>

#include <concepts>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <type_traits>
#include <typeindex>
#include <typeinfo>

namespace velmor {

// Maps class names to factories and C++ types, so that classes can be created by the name
// a property list gives (a plug-in's principal class, a connection class). Classes register
// themselves with VELMOR_REGISTER_CLASS when their shared object is loaded. Thread-safe.
class VELMOR_CORE_EXPORT ClassRegistry {
public:
    using Factory = std::function<std::shared_ptr<Object>()>;

    ClassRegistry() = default; // independent registries for tests; the system uses shared()
    ClassRegistry(const ClassRegistry&) = delete;
    ClassRegistry& operator=(const ClassRegistry&) = delete;

    // The process-wide registry, created on first use and kept until the process ends.
    static ClassRegistry& shared();

    // Registers `name` for `type`. A name is registered once: a second registration of it
    // is refused (logged, false), so the class found first keeps its name. A null factory
    // registers the name only (for abstract classes). A type registered under several
    // names reports the first through nameOf().
    bool registerClass(const QString& name, const std::type_info& type, Factory factory);

    // Registers T under `name` with a factory that default-constructs it, or with no
    // factory when T is abstract or has no default constructor.
    template <class T>
    requires std::derived_from<T, Object>
    bool registerType(const QString& name)
    {
        Factory factory;
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
            factory = [] { return std::shared_ptr<Object>(std::make_shared<T>()); };
        return registerClass(name, typeid(T), std::move(factory));
    }

    // A new instance of the class registered as `name`; null when the name is unknown or
    // the class cannot be created by name. The factory's exceptions pass through.
    std::shared_ptr<Object> create(const QString& name) const;
    bool contains(const QString& name) const;
    // The registered name of a C++ type, if any.
    std::optional<QString> nameOf(const std::type_info& type) const;

private:
    struct Entry {
        std::type_index type;
        Factory factory;
    };
    mutable std::shared_mutex m_mutex;
    std::map<QString, Entry> m_byName;
    std::map<std::type_index, QString> m_byType;
};

// "Is a kind of": whether `object` is a T or of a class derived from it.
template <class T>
bool isKindOf(const Object* object)
{
    return dynamic_cast<const T*>(object) != nullptr;
}

namespace detail {
// The class name of a possibly qualified C++ name: "a::b::Foo" gives "Foo".
VELMOR_CORE_EXPORT QString unqualifiedClassName(const char* spelled);
} // namespace detail

} // namespace velmor

#define VELMOR_CLASS_REGISTRY_CONCAT_(a, b) a##b
#define VELMOR_CLASS_REGISTRY_CONCAT(a, b) VELMOR_CLASS_REGISTRY_CONCAT_(a, b)

// Registers ClassName with the shared registry when the shared object (or program) that
// holds this line is loaded, so dlopen() of a plug-in registers its classes before it
// returns. Write it, with a semicolon, at namespace scope in a .cpp. The registered name
// is the class name without namespaces; the _AS form gives the name explicitly.
#define VELMOR_REGISTER_CLASS(ClassName) VELMOR_REGISTER_CLASS_WITH_NAME_(ClassName, ::velmor::detail::unqualifiedClassName(#ClassName))
#define VELMOR_REGISTER_CLASS_AS(ClassName, nameString) VELMOR_REGISTER_CLASS_WITH_NAME_(ClassName, QStringLiteral(nameString))
#define VELMOR_REGISTER_CLASS_WITH_NAME_(ClassName, nameExpression)                                                                        \
    [[maybe_unused]] static const bool VELMOR_CLASS_REGISTRY_CONCAT(velmorClassRegistered_, __COUNTER__) =                                 \
        ::velmor::ClassRegistry::shared().registerType<ClassName>(nameExpression)
