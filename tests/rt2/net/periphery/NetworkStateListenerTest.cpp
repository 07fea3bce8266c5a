/*
 * Checks how reachability flags map to a network status and to a one-line flag log, and how
 * NetworkStateListener reports changes of that status. Tests set flags with
 * Reachability::injectFlags and then call loop.drain() to deliver the queued notifications, so a
 * callback fires only after a drain. The ReachabilityMonitor returned by current() outlives each
 * listener and each test, so the fixture's TearDown clears its callback and the injected flags.
 */
#include "rt2/net/periphery/NetworkStateListener.h"

#include <gtest/gtest.h>
#include <vector>

#include "platform/reachability/Reachability.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SteppedRunLoop.h"

using platform::Reachability;
using vesko::NetworkStateListener;
using vesko::ReachabilityMonitor;

namespace {

// Each constant is named by the letter the log line prints for its flag: W and R first, then t, c,
// C, i, D, l, d, with '-' for a clear bit.
constexpr uint32_t R = platform::kReachabilityReachable;
constexpr uint32_t W = platform::kReachabilityIsWWAN;
constexpr uint32_t c = platform::kReachabilityConnectionRequired;
constexpr uint32_t C = platform::kReachabilityConnectionOnTraffic;
constexpr uint32_t D = platform::kReachabilityConnectionOnDemand;
constexpr uint32_t i = platform::kReachabilityInterventionRequired;
constexpr uint32_t t = platform::kReachabilityTransientConnection;
constexpr uint32_t l = platform::kReachabilityIsLocalAddress;
constexpr uint32_t d = platform::kReachabilityIsDirect;

class NetworkState : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The monitor stays for the process: it must not call into this test's locals later.
        if (ReachabilityMonitor* monitor = ReachabilityMonitor::current())
            monitor->setChangeCallback({});
        // Clears the injected flags so they do not carry into the next test.
        Reachability::clearInjectedFlags();
    }

    // drain() runs what the injected flag changes queued; until then no callback has run.
    vesko::test::SteppedRunLoop loop;
};

// Traced from the table: R alone gives WiFi, R|W gives WWAN even with c, and R|c gives
// NotReachable. Adding C or D to R|c gives WiFi again, unless i is also set.
TEST(ReachabilityStatus, FlagsMapToStatusesAndAreLogged)
{
    struct Case {
        uint32_t flags;
        long status;
        const char* line;
    };
    const Case cases[] = {
        { 0, vesko::NotReachable, "Reachability Flag Status: -- -------" },
        { W, vesko::NotReachable, "Reachability Flag Status: W- -------" },
        { R, vesko::ReachableViaWiFi, "Reachability Flag Status: -R -------" },
        { R | W, vesko::ReachableViaWWAN, "Reachability Flag Status: WR -------" },
        { R | W | c, vesko::ReachableViaWWAN, "Reachability Flag Status: WR -c-----" },
        { R | c, vesko::NotReachable, "Reachability Flag Status: -R -c-----" },
        { R | c | C, vesko::ReachableViaWiFi, "Reachability Flag Status: -R -cC----" },
        { R | c | D, vesko::ReachableViaWiFi, "Reachability Flag Status: -R -c--D--" },
        { R | c | C | i, vesko::NotReachable, "Reachability Flag Status: -R -cCi---" },
        { R | t | l | d, vesko::ReachableViaWiFi, "Reachability Flag Status: -R t----ld" },
    };
    for (const Case& each : cases) {
        vesko::test::LogCapture log;
        EXPECT_EQ(ReachabilityMonitor::statusForFlags(each.flags), each.status) << each.line;
        // A new LogCapture is made on each pass, so exactly one line per statusForFlags call is
        // expected.
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0], each.line);
    }
}

TEST_F(NetworkState, OneCallbackPerChangeOfStatus)
{
    Reachability::injectFlags(0);
    NetworkStateListener listener;
    listener.init();
    EXPECT_EQ(listener.getNetworkStatus(), vesko::NotReachable);
    // Runs whatever init queued before a callback exists, so `changes` records only the injections
    // below.
    loop.drain();

    std::vector<long> changes;
    listener.setNetworkStatusChangeCallback([&](long status) { changes.push_back(status); });
    // Eight injections give four callbacks. A repeat such as R then R, or a change with the same
    // status such as R then R|d, or R|W|c then R|W, calls nothing.
    for (uint32_t flags : { R, R, R | d, R | W | c, R | W, 0u, 0u, R | c | D })
        Reachability::injectFlags(flags);
    loop.drain();
    EXPECT_EQ(changes,
        (std::vector<long> { vesko::ReachableViaWiFi, vesko::ReachableViaWWAN, vesko::NotReachable,
            vesko::ReachableViaWiFi }));
    EXPECT_EQ(listener.getNetworkStatus(), vesko::ReachableViaWiFi);

    // A later callback replaces the earlier one.
    std::vector<long> replaced;
    listener.setNetworkStatusChangeCallback([&](long status) { replaced.push_back(status); });
    Reachability::injectFlags(0);
    loop.drain();
    // The first callback got nothing from the last injection.
    EXPECT_EQ(changes.size(), 4u);
    EXPECT_EQ(replaced, std::vector<long> { vesko::NotReachable });
}

TEST_F(NetworkState, UnreadableFlagsAtCreationReadAsNotReachable)
{
    Reachability::injectUnreadableFlags();
    NetworkStateListener listener;
    EXPECT_EQ(listener.getNetworkStatus(), vesko::NotReachable);
    std::vector<long> changes;
    listener.setNetworkStatusChangeCallback([&](long status) { changes.push_back(status); });
    Reachability::injectFlags(R);
    loop.drain();
    EXPECT_EQ(changes, std::vector<long> { vesko::ReachableViaWiFi });
}

// The callback set through the first listener still fires after that listener is destroyed. Once a
// second listener exists, that callback gets nothing more.
TEST_F(NetworkState, ANewListenerWatchesAfreshAndTheMonitorOutlivesIt)
{
    Reachability::injectFlags(R);
    std::vector<long> first;
    {
        NetworkStateListener listener;
        listener.setNetworkStatusChangeCallback([&](long status) { first.push_back(status); });
    }
    ASSERT_NE(ReachabilityMonitor::current(), nullptr);
    Reachability::injectFlags(0);
    loop.drain();
    EXPECT_EQ(first, std::vector<long> { vesko::NotReachable });

    NetworkStateListener second;
    EXPECT_EQ(second.getNetworkStatus(), vesko::NotReachable);
    Reachability::injectFlags(R);
    loop.drain();
    EXPECT_EQ(first.size(), 1u); // the earlier monitor stopped
    EXPECT_EQ(second.getNetworkStatus(), vesko::ReachableViaWiFi);
}

TEST_F(NetworkState, ReportsTheMachinesCurrentState)
{
    std::optional<uint32_t> flags = Reachability::readSystemFlags();
    ASSERT_TRUE(flags.has_value());
    NetworkStateListener listener;
    // Only the Reachable bit decides the expected status here.
    long expected = (*flags & R) ? vesko::ReachableViaWiFi : vesko::NotReachable;
    EXPECT_EQ(listener.getNetworkStatus(), expected);
}

} // namespace
