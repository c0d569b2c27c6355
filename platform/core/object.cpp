/*
 * Names objects for logs and lookups: description() asks the virtual className(), which passes the
 * dynamic type to classNameFor(), where a registered name wins over the demangled one.
 */
#include "core/object.h"

#include "core/class_registry.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace velmor {

Object::~Object() = default;

QString Object::className() const
{
    return classNameFor(typeid(*this));
}

QString Object::description() const
{
    return QStringLiteral("<%1: 0x%2>").arg(className(), QString::number(reinterpret_cast<quintptr>(this), 16));
}

QString Object::classNameFor(const std::type_info& type)
{
    if (std::optional<QString> registered = ClassRegistry::shared().nameOf(type))
        return *std::move(registered);
    int status = 0;
    // The demangler allocates with malloc, hence free as the deleter. If it fails, the raw type
    // name is used.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    QString name = QString::fromUtf8(status == 0 && demangled ? demangled.get() : type.name());
    // Namespaces are an artefact of the C++ build; the system's class names have none.
    const qsizetype colon = name.lastIndexOf(QLatin1String("::"));
    // For "velmor::Object" the last "::" is at 6, so the text from 8 on, "Object", remains.
    return colon >= 0 ? name.mid(colon + 2) : name;
}

} // namespace velmor
