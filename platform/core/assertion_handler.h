#pragma once

#include "core/export.h"

#include <QString>

#include <memory>

namespace velmor {

class Object;

// Handles failed assertions for one thread. Each thread has its own handler: a default one
// is created on its first failed assertion, and a thread may install its own with
// setCurrent() (the application replaces the main thread's at start; other threads keep
// the default).
//
// The default handler writes "*** Assertion failure in ..." through the core log sink
// (standard error until the application plugs in its logger) and raises
// NSInternalInconsistencyException with the description as its reason. A subclass may
// log and return instead; the asserting code then goes on.
class VELMOR_CORE_EXPORT AssertionHandler {
public:
    AssertionHandler() = default;
    AssertionHandler(const AssertionHandler&) = delete;
    AssertionHandler& operator=(const AssertionHandler&) = delete;
    virtual ~AssertionHandler();

    // The calling thread's handler. The reference stays valid until the thread installs
    // another one.
    static AssertionHandler& current();
    // Installs `handler` for the calling thread; null brings back a default one.
    static void setCurrent(std::shared_ptr<AssertionHandler> handler);

    // A failed assertion in the operation `method` of `object`; with `isClass` the
    // operation is one of the object's class rather than of the instance. The default
    // logs "*** Assertion failure in -[ClassName method], file:line" ("+" for a class
    // operation) and raises.
    virtual void handleFailureInMethod(const QString& method, const Object* object, bool isClass, const QString& file, int line,
                                       const QString& description);
    // A failed assertion in the plain routine `function`. The default logs
    // "*** Assertion failure in function(), file:line" and raises.
    virtual void handleFailureInFunction(const QString& function, const QString& file, int line, const QString& description);
};

} // namespace velmor
