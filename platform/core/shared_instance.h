#pragma once

#include <memory>
#include <mutex>

namespace velmor {

// The process-wide instance of T, made on first use: std::make_shared<T>(), then T's
// two-phase `bool init()`.
//
// - Never destroyed: the instance and what it holds outlive main(), so they stay valid
//   in atexit handlers and in the destructors of other statics.
// - An instance whose init() answers false is not kept: that call answers null, and the
//   next call makes a new instance and tries again. Once one is kept, every call answers
//   that same instance.
// - Thread-safe: calls are serialised, so concurrent first calls make one instance and
//   share it. init() runs under that lock, so it must not ask for the shared instance of
//   the same T (it would deadlock). Whether T may be made off the main thread at all is
//   T's own contract.
//
// Call it from one out-of-line function of T's own library (T::sharedInstance()), so
// the process holds one copy of its state however the libraries are linked and loaded.
template <class T>
std::shared_ptr<T> sharedInstanceOf()
{
    struct Slot {
        std::mutex mutex;
        std::shared_ptr<T> instance;
    };
    static auto* const slot = new Slot(); // never destroyed, see above
    const std::lock_guard lock(slot->mutex);
    if (!slot->instance) {
        auto made = std::make_shared<T>();
        if (made->init())
            slot->instance = std::move(made);
    }
    return slot->instance;
}

} // namespace velmor
