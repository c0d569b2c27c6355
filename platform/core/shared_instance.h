#pragma once

#include "core/export.h"

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace velmor {

namespace detail {

// Called once per type: `drop` lets the type's instance go.
VELMOR_CORE_EXPORT void registerSharedInstanceDrop(std::function<void()> drop);

template <class T>
struct SharedInstanceSlot {
    std::mutex mutex;
    std::shared_ptr<T> instance;
};

template <class T>
SharedInstanceSlot<T>& sharedInstanceSlot()
{
    static auto* const slot = [] {
        auto* made = new SharedInstanceSlot<T>(); // never destroyed, see sharedInstanceOf()
        registerSharedInstanceDrop([made] {
            std::shared_ptr<T> dropped;
            const std::lock_guard lock(made->mutex);
            dropped.swap(made->instance);
            // `dropped` is released after the lock: its destructor may ask for the instance.
        });
        return made;
    }();
    return *slot;
}

} // namespace detail

// The process-wide instance of T, made on first use by `make`, which answers a ready
// instance or null.
//
// - Never destroyed by the program: the instance and what it holds outlive main(), so
//   they stay valid in atexit handlers and in the destructors of other statics.
// - A null answer is not kept: that call answers null, and the next call tries again.
//   Once an instance is kept, every call answers that same instance (until a test drops
//   it, see below).
// - Thread-safe: calls are serialised, so concurrent first calls make one instance and
//   share it. `make` runs under that lock, so it must not ask for the shared instance of
//   the same T (it would deadlock). Whether T may be made off the main thread at all is
//   T's own contract.
//
// Call it from one out-of-line function of T's own library (T::sharedInstance()), so
// the process holds one copy of its state however the libraries are linked and loaded.
template <class T, class Make>
std::shared_ptr<T> sharedInstanceOf(Make&& make)
{
    detail::SharedInstanceSlot<T>& slot = detail::sharedInstanceSlot<T>();
    const std::lock_guard lock(slot.mutex);
    if (!slot.instance)
        slot.instance = std::forward<Make>(make)();
    return slot.instance;
}

// The same, made by std::make_shared<T>() and T's two-phase `bool init()`; an instance
// whose init() answers false is not kept.
template <class T>
std::shared_ptr<T> sharedInstanceOf()
{
    return sharedInstanceOf<T>([]() -> std::shared_ptr<T> {
        auto made = std::make_shared<T>();
        return made->init() ? made : nullptr;
    });
}

// For tests that start every case in a new world (a new home, new settings): lets every
// instance made by sharedInstanceOf() go, so that the next call makes a new one in that
// world. An instance still held elsewhere lives on, no longer shared. The program never
// calls it.
VELMOR_CORE_EXPORT void dropSharedInstancesForTesting();

} // namespace velmor
