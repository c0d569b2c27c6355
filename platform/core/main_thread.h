#pragma once

#include "core/export.h"

#include <functional>

class QObject;

namespace velmor {

// Whether the caller runs on the main thread: the thread of the application object (the
// one whose event loop drives the program), or, while no application object exists, the
// first thread that asked.
VELMOR_CORE_EXPORT bool isMainThread();

// Runs `fn` on the main thread.
//
// On the main thread it runs at once, before this returns, and the result is true. From any
// other thread it is queued to the main thread's event loop, where exceptions it throws
// are caught at the event-loop boundary and logged. Without `wait` the result says whether
// it was queued; with `wait` the caller blocks until it ran and the result is true.
//
// Safe while the application quits: without an application object, once its event loop
// has ended (QCoreApplication::exec() returned) and until the main thread handles events
// again, and while the application object is destroyed, nothing is queued and the result
// is false. Calls still queued when the loop ends are dropped: they never run, and their
// waiting callers return false at once instead of hanging.
VELMOR_CORE_EXPORT bool performOnMainThread(std::function<void()> fn, bool wait);

// As above, with the call tied to `context`, an object of the main thread, as Qt ties a
// queued call to its context object: a call still queued when the context is destroyed is
// dropped with it (it never runs, and a waiting caller returns false at once), so a call
// that reaches into the context's owner never runs once the owner is gone. The context must
// be alive while this is called. A null context, or one that does not belong to the main
// thread, runs nothing and the result is false.
VELMOR_CORE_EXPORT bool performOnMainThread(QObject* context, std::function<void()> fn, bool wait);

} // namespace velmor
