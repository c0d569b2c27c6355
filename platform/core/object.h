#pragma once

#include "core/export.h"

#include <QString>
#include <typeinfo>

namespace velmor {

// The root of the system's class hierarchy: every class that is created by name,
// observed, logged as a caller or passed as a notification's object derives from it.
// It gives a class name (the registered one when the class was registered, else the
// demangled C++ name) and a description for "%@".
class VELMOR_CORE_EXPORT Object {
public:
    Object() = default;
    Object(const Object&) = default;
    Object& operator=(const Object&) = default;
    virtual ~Object();

    // The name of the object's dynamic class, as the class registry knows it.
    virtual QString className() const;
    // The text "%@" prints: "<ClassName: 0x...>" unless a class says better.
    virtual QString description() const;

    // The name for a C++ type: its registered class name, else the demangled name
    // without namespaces.
    static QString classNameFor(const std::type_info& type);
};

} // namespace velmor
