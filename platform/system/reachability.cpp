/*
 * Holds the process-wide reachability service behind a mutex; shared() makes it when the slot is
 * empty, and setShared() fills or empties the slot.
 */
#include "system/reachability.h"

#include "system/netlink_reachability.h"

#include <mutex>

namespace velmor {

ReachabilityTarget::~ReachabilityTarget() = default;
ReachabilityService::~ReachabilityService() = default;

namespace {

struct SharedService {
    std::mutex mutex;
    std::shared_ptr<ReachabilityService> service;
};

SharedService& sharedService()
{
    // Never deleted, so code running during static destruction can still lock the mutex.
    static auto* const shared = new SharedService(); // lives until the process ends
    return *shared;
}

} // namespace

std::shared_ptr<ReachabilityService> ReachabilityService::shared()
{
    SharedService& shared = sharedService();
    std::lock_guard lock(shared.mutex);
    if (!shared.service)
        shared.service = NetlinkReachabilityService::create();
    return shared.service;
}

void ReachabilityService::setShared(std::shared_ptr<ReachabilityService> service)
{
    SharedService& shared = sharedService();
    std::lock_guard lock(shared.mutex);
    // Earlier callers of shared() keep the service they hold; only later calls see the change.
    shared.service = std::move(service);
}

} // namespace velmor
