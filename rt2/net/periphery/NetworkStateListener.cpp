/*
 * Watches reachability of the default route through one process-wide monitor, which each
 * NetworkStateListener built replaces. The monitor takes platform change notices on the main run
 * loop, maps the flags to a status, and calls the stored callback only when that status changes.
 * The listener's queries go to whichever monitor is current, reporting NotReachable when none
 * exists.
 */
#include "rt2/net/periphery/NetworkStateListener.h"

#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/reachability/Reachability.h"
#include "platform/sys/SystemLog.h"

namespace vesko {

namespace {

// Held in a function-local static so the monitor lives past the listener that made it, until the
// next listener replaces it.
std::unique_ptr<ReachabilityMonitor>& globalMonitor()
{
    static std::unique_ptr<ReachabilityMonitor> monitor;
    return monitor;
}

} // namespace

ReachabilityMonitor::ReachabilityMonitor()
{
    // The zero IPv4 address stands for the default route.
    sockaddr_in zeroAddress {};
    zeroAddress.sin_family = AF_INET;
    m_reachability
        = platform::Reachability::createWithAddress(reinterpret_cast<const sockaddr*>(&zeroAddress));
    // When the platform gives no reachability object, the monitor stays NotReachable and never
    // hears of changes.
    if (!m_reachability)
        return;
    m_reachability->setCallback([this](uint32_t flags) { reachabilityChanged(flags); });
    m_reachability->scheduleWithMainRunLoop();
    uint32_t flags = 0;
    // The initial status is read at once, so status() is right before any change notice; if the
    // flags can't be read, it stays NotReachable.
    if (m_reachability->getFlags(flags))
        m_status = statusForFlags(flags);
}

ReachabilityMonitor::~ReachabilityMonitor()
{
    if (m_reachability) {
        m_reachability->setCallback({});
        m_reachability->unscheduleFromRunLoop();
    }
}

void ReachabilityMonitor::reachabilityChanged(uint32_t flags)
{
    long status = statusForFlags(flags);
    // Flag changes that map to the same status, such as WWAN to WWAN with other bits flipped, call
    // nothing.
    if (status == m_status)
        return;
    m_status = status;
    if (m_callback) {
        ChangeCallback callback = m_callback; // the callback may replace itself
        callback(status);
    }
}

long ReachabilityMonitor::statusForFlags(uint32_t flags)
{
    auto mark = [flags](uint32_t flag, char set) { return (flags & flag) ? set : '-'; };
    char line[64];
    std::snprintf(line, sizeof line, "Reachability Flag Status: %c%c %c%c%c%c%c%c%c",
        mark(platform::kReachabilityIsWWAN, 'W'), mark(platform::kReachabilityReachable, 'R'),
        mark(platform::kReachabilityTransientConnection, 't'),
        mark(platform::kReachabilityConnectionRequired, 'c'),
        mark(platform::kReachabilityConnectionOnTraffic, 'C'),
        mark(platform::kReachabilityInterventionRequired, 'i'),
        mark(platform::kReachabilityConnectionOnDemand, 'D'),
        mark(platform::kReachabilityIsLocalAddress, 'l'), mark(platform::kReachabilityIsDirect, 'd'));
    platform::systemLog(line);

    if (!(flags & platform::kReachabilityReachable))
        return NotReachable;
    // The mobile network comes first: it may also need a connection brought up.
    if (flags & platform::kReachabilityIsWWAN)
        return ReachableViaWWAN;
    // Reachable without a connection required counts as WiFi. With one required, it is still WiFi
    // when the connection comes up on traffic or demand without user intervention, and
    // NotReachable otherwise.
    if (!(flags & platform::kReachabilityConnectionRequired))
        return ReachableViaWiFi;
    bool onTrafficOrDemand
        = flags & (platform::kReachabilityConnectionOnTraffic | platform::kReachabilityConnectionOnDemand);
    if (onTrafficOrDemand && !(flags & platform::kReachabilityInterventionRequired))
        return ReachableViaWiFi;
    return NotReachable;
}

ReachabilityMonitor* ReachabilityMonitor::current()
{
    return globalMonitor().get();
}

NetworkStateListener::NetworkStateListener()
{
    // A new listener watches afresh; the earlier monitor stops, so only one reports changes.
    globalMonitor().reset();
    globalMonitor() = std::make_unique<ReachabilityMonitor>();
}

long NetworkStateListener::getNetworkStatus() const
{
    ReachabilityMonitor* monitor = ReachabilityMonitor::current();
    return monitor ? monitor->status() : NotReachable;
}

void NetworkStateListener::setNetworkStatusChangeCallback(std::function<void(long status)> callback)
{
    if (ReachabilityMonitor* monitor = ReachabilityMonitor::current())
        monitor->setChangeCallback(std::move(callback));
}

} // namespace vesko
