/*
 * Tests how reachability flags map to a status and how the monitor reports them. The monitor
 * reports first on a later loop turn after startMonitoring, then on each change, and stops
 * reporting after stopMonitoring, even when it is stopped from inside its own block. Flags are
 * injected through the platform layer, and a stepped run loop drives the reports.
 */
#include "sdk/NetworkReachabilityManager.h"

#include <gtest/gtest.h>

#include "platform/reachability/Reachability.h"
#include "tests/support/SteppedRunLoop.h"

namespace {

using Status = NetworkReachabilityManager::Status;

TEST(NetworkReachabilityManager, StatusOfFlags)
{
    struct Case {
        std::optional<uint32_t> flags;
        Status status;
    };
    // Unreadable flags give Unknown, and reachable without WWAN counts as WiFi. A required
    // connection counts only when it comes up on traffic; with on-demand plus intervention
    // required it is NotReachable.
    const Case cases[] = {
        { std::nullopt, Status::Unknown },
        { 0, Status::NotReachable },
        { platform::kReachabilityReachable, Status::ReachableViaWiFi },
        { platform::kReachabilityReachable | platform::kReachabilityIsWWAN, Status::ReachableViaWWAN },
        // A connection that must be set up first counts only when it comes up by itself.
        { platform::kReachabilityReachable | platform::kReachabilityConnectionRequired,
            Status::NotReachable },
        { platform::kReachabilityReachable | platform::kReachabilityConnectionRequired
                | platform::kReachabilityConnectionOnTraffic,
            Status::ReachableViaWiFi },
        { platform::kReachabilityReachable | platform::kReachabilityConnectionRequired
                | platform::kReachabilityConnectionOnDemand | platform::kReachabilityInterventionRequired,
            Status::NotReachable },
    };
    for (const Case& c : cases)
        EXPECT_EQ(NetworkReachabilityManager::statusForFlags(c.flags), c.status) << c.flags.value_or(~0u);
}

TEST(NetworkReachabilityManager, ReportsOnStartAndOnChangesUntilStopped)
{
    vesko::test::SteppedRunLoop loop;
    NetworkReachabilityManager monitor;
    std::vector<Status> seen;
    monitor.setReachabilityStatusChangeBlock([&](Status status) {
        seen.push_back(status);
        if (status == Status::ReachableViaWWAN)
            monitor.stopMonitoring(); // from inside the block
    });
    platform::Reachability::injectUnreadableFlags();
    monitor.startMonitoring();
    EXPECT_TRUE(seen.empty()); // the first report comes on a later turn
    loop.waitFor([&] { return !seen.empty(); }, 5);
    platform::Reachability::injectFlags(0);
    loop.waitFor([&] { return seen.size() == 2; }, 5);
    // The WWAN report stops monitoring from inside the block, so the injection after it produces
    // no report.
    platform::Reachability::injectFlags(platform::kReachabilityReachable | platform::kReachabilityIsWWAN);
    loop.waitFor([&] { return seen.size() == 3; }, 5);
    platform::Reachability::injectFlags(platform::kReachabilityReachable);
    loop.waitFor([] { return false; }, 0.1);
    EXPECT_EQ(
        seen, (std::vector<Status> { Status::Unknown, Status::NotReachable, Status::ReachableViaWWAN }));
    EXPECT_FALSE(monitor.isMonitoring());
    // The last status is kept after stopping.
    EXPECT_EQ(monitor.networkReachabilityStatus(), Status::ReachableViaWWAN);

    // A start followed at once by a stop reports nothing.
    monitor.startMonitoring();
    monitor.stopMonitoring();
    loop.waitFor([] { return false; }, 0.1);
    EXPECT_EQ(seen.size(), 3u);
    // Cleared so that injected flags do not carry over into other tests.
    platform::Reachability::clearInjectedFlags();
}

} // namespace
