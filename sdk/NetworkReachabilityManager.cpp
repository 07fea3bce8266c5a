/*
 * Turns the platform's reachability flags for the default route into one Status and passes it to
 * the status block. startMonitoring creates and schedules a watcher. The watcher's callback and
 * one queued first read both go through report. report drops any call whose generation no longer
 * matches m_generation, and both startMonitoring and stopMonitoring bump it, so nothing from a
 * stopped or replaced run reaches the block.
 */
#include "sdk/NetworkReachabilityManager.h"

#include <netinet/in.h>

#include "platform/foundation/RunLoop.h"
#include "platform/reachability/Reachability.h"

NetworkReachabilityManager& NetworkReachabilityManager::sharedManager()
{
    static NetworkReachabilityManager manager;
    return manager;
}

NetworkReachabilityManager::~NetworkReachabilityManager()
{
    // Clears the callback, which captures this, before the instance goes.
    stopMonitoring();
}

NetworkReachabilityManager::Status NetworkReachabilityManager::statusForFlags(std::optional<uint32_t> flags)
{
    if (!flags)
        return Status::Unknown;
    bool reachable = (*flags & platform::kReachabilityReachable) != 0;
    bool needsConnection = (*flags & platform::kReachabilityConnectionRequired) != 0;
    bool automatic
        = (*flags & (platform::kReachabilityConnectionOnDemand | platform::kReachabilityConnectionOnTraffic))
        != 0;
    bool needsUser = (*flags & platform::kReachabilityInterventionRequired) != 0;
    // A needed connection only counts against the route when it cannot come up by itself. With
    // on-demand or on-traffic set and no user step, the route is reachable; otherwise it is not.
    if (!reachable || (needsConnection && (!automatic || needsUser)))
        return Status::NotReachable;
    return (*flags & platform::kReachabilityIsWWAN) ? Status::ReachableViaWWAN : Status::ReachableViaWiFi;
}

void NetworkReachabilityManager::startMonitoring()
{
    stopMonitoring();
    // An all-zero IPv4 address stands for the default route.
    sockaddr_in zero {};
    zero.sin_family = AF_INET;
    m_reachability = platform::Reachability::createWithAddress(reinterpret_cast<const sockaddr*>(&zero));
    if (!m_reachability)
        return;
    uint64_t generation = ++m_generation;
    m_reachability->setCallback([this, generation](uint32_t flags) { report(generation, flags); });
    m_reachability->scheduleWithMainRunLoop();
    // The watcher is captured by shared pointer, so it lives until this first read runs even if
    // monitoring stopped meanwhile; the generation check then drops the result.
    platform::dispatchToMain([this, generation, reachability = m_reachability] {
        uint32_t flags = 0;
        bool readable = reachability->getFlags(flags);
        report(generation, readable ? std::optional(flags) : std::nullopt);
    });
}

void NetworkReachabilityManager::stopMonitoring()
{
    ++m_generation;
    if (!m_reachability)
        return;
    m_reachability->unscheduleFromRunLoop();
    m_reachability->setCallback(nullptr);
    m_reachability.reset();
}

void NetworkReachabilityManager::report(uint64_t generation, std::optional<uint32_t> flags)
{
    if (generation != m_generation)
        return;
    m_status = statusForFlags(flags);
    if (StatusBlock block = m_block) // the block may replace itself
        block(m_status);
}
