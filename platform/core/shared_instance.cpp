#include "core/shared_instance.h"

#include <mutex>
#include <vector>

namespace velmor {

namespace {

struct Drops {
    std::mutex mutex;
    std::vector<std::function<void()>> drops;
};

Drops& drops()
{
    static Drops* const all = new Drops; // registered from static slots that are never destroyed
    return *all;
}

} // namespace

void detail::registerSharedInstanceDrop(std::function<void()> drop)
{
    Drops& all = drops();
    const std::lock_guard lock(all.mutex);
    all.drops.push_back(std::move(drop));
}

void dropSharedInstancesForTesting()
{
    std::vector<std::function<void()>> each;
    {
        Drops& all = drops();
        const std::lock_guard lock(all.mutex);
        each = all.drops;
    }
    // Not under the lock: an instance let go may make another type's instance first.
    for (const auto& drop : each)
        drop();
}

} // namespace velmor
