/*
 * Tests Reachability against the machine's routing table, injected flag values, and route changes
 * made in a private network namespace. Helpers read /proc's route tables independently of the code
 * under test, and send raw rtnetlink requests to bring loopback up and to add or delete a default
 * route. The fixture's SteppedRunLoop delivers callbacks only when a test drains or waits on it,
 * and TearDown clears the injected flags so no test sees another's.
 */
#include "platform/reachability/Reachability.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/SteppedRunLoop.h"

using platform::Reachability;

namespace {

// NLMSG_OK without its comparison of the signed remaining length with the unsigned message
// length, which some compilers reject as a sign mismatch.
bool messageFits(const nlmsghdr* header, int length)
{
    // The remaining length is checked before nlmsg_len is read, and the comparison is widened to
    // signed 64 bits so an overlong message is rejected rather than wrapped.
    return length >= static_cast<int>(sizeof(nlmsghdr)) && header->nlmsg_len >= sizeof(nlmsghdr)
        && static_cast<int64_t>(header->nlmsg_len) <= length;
}

std::shared_ptr<Reachability> defaultRoute()
{
    // The all-zero IPv4 address, whose reachability follows the default route.
    sockaddr_in zero {};
    zero.sin_family = AF_INET;
    return Reachability::createWithAddress(reinterpret_cast<const sockaddr*>(&zero));
}

// The kernel's own text tables, read independently of rtnetlink.
bool procListsADefaultRoute()
{
    std::ifstream v4("/proc/net/route");
    std::string line;
    std::getline(v4, line); // header
    while (std::getline(v4, line)) {
        std::istringstream fields(line);
        std::string interface, destination, gateway, flags, refs, use, metric, mask;
        fields >> interface >> destination >> gateway >> flags >> refs >> use >> metric >> mask;
        // Fields are hexadecimal; a zero destination with a zero mask is the IPv4 default route.
        if (destination == "00000000" && mask == "00000000")
            return true;
    }
    std::ifstream v6("/proc/net/ipv6_route");
    while (std::getline(v6, line)) {
        std::istringstream fields(line);
        std::string destination, prefixLength, source, sourceLength, nextHop, metric, refs, use, flags,
            device;
        fields >> destination >> prefixLength >> source >> sourceLength >> nextHop >> metric >> refs >> use
            >> flags >> device;
        // Default unicast routes; the kernel's unreachable placeholder has RTF_REJECT (0x200).
        if (destination == std::string(32, '0') && prefixLength == "00" && device != "lo"
            && !(std::stoul(flags, nullptr, 16) & 0x200))
            return true;
    }
    return false;
}

// Sends one rtnetlink request and waits for its acknowledgement; false on any error.
bool netlinkRequest(int fd, nlmsghdr* request)
{
    // Shared across calls, so each request carries a new sequence number that its acknowledgement
    // is matched by.
    static uint32_t sequence = 100;
    // NLM_F_ACK makes the kernel answer with NLMSG_ERROR, whose error field is 0 on success and a
    // negative errno otherwise.
    request->nlmsg_flags |= NLM_F_REQUEST | NLM_F_ACK;
    request->nlmsg_seq = ++sequence;
    if (::send(fd, request, request->nlmsg_len, 0) < 0)
        return false;
    char buffer[4096];
    for (;;) {
        ssize_t received = ::recv(fd, buffer, sizeof buffer, 0);
        if (received < 0)
            return false;
        int length = static_cast<int>(received);
        // Walks every message in the datagram; replies for other sequence numbers are skipped and
        // the outer loop reads again.
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); messageFits(header, length);
             header = NLMSG_NEXT(header, length)) {
            if (header->nlmsg_seq == request->nlmsg_seq && header->nlmsg_type == NLMSG_ERROR)
                return static_cast<nlmsgerr*>(NLMSG_DATA(header))->error == 0;
        }
    }
}

bool setLoopbackUp(int fd)
{
    struct {
        nlmsghdr header;
        ifinfomsg link;
    } request {};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
    request.header.nlmsg_type = RTM_NEWLINK;
    request.link.ifi_family = AF_UNSPEC;
    request.link.ifi_index = static_cast<int>(if_nametoindex("lo"));
    // ifi_change limits the change to the IFF_UP bit and leaves the other link flags alone.
    request.link.ifi_flags = IFF_UP;
    request.link.ifi_change = IFF_UP;
    return netlinkRequest(fd, &request.header);
}

// Adds or deletes the IPv4 default route through the loopback interface.
bool changeDefaultRoute(int fd, uint16_t type)
{
    struct {
        nlmsghdr header;
        rtmsg route;
        char attributes[64];
    } request {};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = type;
    // With EXCL, adding fails if the route already exists; a delete leaves the flags for
    // netlinkRequest to set.
    if (type == RTM_NEWROUTE)
        request.header.nlmsg_flags = NLM_F_CREATE | NLM_F_EXCL;
    request.route.rtm_family = AF_INET;
    request.route.rtm_table = RT_TABLE_MAIN;
    request.route.rtm_protocol = RTPROT_BOOT;
    // Link scope and no gateway send traffic straight out of the interface; no destination and a
    // zero rtm_dst_len make this the default route.
    request.route.rtm_scope = RT_SCOPE_LINK;
    request.route.rtm_type = RTN_UNICAST;
    // The RTA_OIF attribute starts at the aligned end of the rtmsg and holds the output interface
    // index.
    auto* oif = reinterpret_cast<rtattr*>(
        reinterpret_cast<char*>(&request) + NLMSG_ALIGN(request.header.nlmsg_len));
    oif->rta_type = RTA_OIF;
    oif->rta_len = RTA_LENGTH(sizeof(int));
    int index = static_cast<int>(if_nametoindex("lo"));
    std::memcpy(RTA_DATA(oif), &index, sizeof index);
    // The length grows to cover the appended attribute: 4 header bytes plus a 4-byte int.
    request.header.nlmsg_len = NLMSG_ALIGN(request.header.nlmsg_len) + RTA_ALIGN(oif->rta_len);
    return netlinkRequest(fd, &request.header);
}

class ReachabilityTest : public ::testing::Test {
protected:
    // Injected flags are process-wide, so each test resets them.
    void TearDown() override { Reachability::clearInjectedFlags(); }

    vesko::test::SteppedRunLoop loop;
};

TEST_F(ReachabilityTest, ReadsTheMachinesRoutingTable)
{
    std::optional<uint32_t> flags = Reachability::readSystemFlags();
    ASSERT_TRUE(flags.has_value()) << "the routing table could not be read";
    // Reachable exactly when /proc lists a default route, and never anything but 0 or reachable.
    EXPECT_EQ(*flags == platform::kReachabilityReachable, procListsADefaultRoute());
    EXPECT_TRUE(*flags == 0 || *flags == platform::kReachabilityReachable);

    auto reachability = defaultRoute();
    ASSERT_NE(reachability, nullptr);
    uint32_t read = 0xffff;
    ASSERT_TRUE(reachability->getFlags(read));
    EXPECT_EQ(read, *flags);
}

TEST_F(ReachabilityTest, OnlyInternetAddressesAreWatched)
{
    sockaddr_in6 zero6 {};
    zero6.sin6_family = AF_INET6;
    EXPECT_NE(Reachability::createWithAddress(reinterpret_cast<const sockaddr*>(&zero6)), nullptr);
    sockaddr other {};
    other.sa_family = AF_UNIX;
    EXPECT_EQ(Reachability::createWithAddress(&other), nullptr);
    EXPECT_EQ(Reachability::createWithAddress(nullptr), nullptr);
}

TEST_F(ReachabilityTest, InjectedChangesReachScheduledObjectsOnTheMainRunLoop)
{
    auto scheduled = defaultRoute();
    auto idle = defaultRoute();
    std::vector<uint32_t> heard, idleHeard;
    scheduled->setCallback([&](uint32_t flags) { heard.push_back(flags); });
    idle->setCallback([&](uint32_t flags) { idleHeard.push_back(flags); });
    ASSERT_TRUE(scheduled->scheduleWithMainRunLoop());
    EXPECT_TRUE(scheduled->isScheduled());

    uint32_t wwan = platform::kReachabilityReachable | platform::kReachabilityIsWWAN;
    // The change is posted to the run loop, not delivered inside injectFlags.
    Reachability::injectFlags(wwan);
    EXPECT_TRUE(heard.empty()); // delivered by the run loop, not inside the call
    loop.drain();
    EXPECT_EQ(heard, std::vector<uint32_t> { wwan });
    uint32_t flags = 0;
    // An unscheduled object still reads the injected flags but gets no callback.
    EXPECT_TRUE(idle->getFlags(flags));
    EXPECT_EQ(flags, wwan);

    // While the flags are unreadable, getFlags fails and scheduled objects hear nothing.
    Reachability::injectUnreadableFlags();
    EXPECT_FALSE(idle->getFlags(flags));
    loop.drain();
    EXPECT_EQ(heard.size(), 1u);

    scheduled->unscheduleFromRunLoop();
    Reachability::injectFlags(0);
    loop.drain();
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_TRUE(idleHeard.empty());
}

TEST_F(ReachabilityTest, AnObjectDestroyedWithAChangeInFlightHearsNothing)
{
    std::vector<uint32_t> heard;
    auto reachability = defaultRoute();
    reachability->setCallback([&](uint32_t flags) { heard.push_back(flags); });
    reachability->scheduleWithMainRunLoop();
    Reachability::injectFlags(platform::kReachabilityReachable);
    // Released with the change already injected; draining must not call into it.
    reachability.reset();
    loop.drain();
    EXPECT_TRUE(heard.empty());
}

TEST_F(ReachabilityTest, RouteChangesReachTheCallbackOncePerChange)
{
    // A network namespace of our own, empty at first: its routing table is ours to change.
    // The watcher thread inherits the namespace of the thread that schedules it.
    std::shared_ptr<Reachability> reachability;
    std::vector<uint32_t> heard;
    int control = -1;
    bool isolated = false;
    int error = 0;
    // unshare affects only the calling thread, so a throwaway thread takes the new namespace and
    // the test thread keeps the original; the netlink socket opened there stays bound to the new
    // one.
    std::thread setup([&] {
        if (::unshare(CLONE_NEWNET) != 0) {
            error = errno;
            return;
        }
        isolated = true;
        control = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
        reachability = defaultRoute();
        reachability->setCallback([&](uint32_t flags) { heard.push_back(flags); });
        reachability->scheduleWithMainRunLoop();
    });
    setup.join();
    // Creating a namespace can fail, for example without the needed privilege; the test is then
    // skipped with the reason.
    if (!isolated)
        GTEST_SKIP() << "no network namespace for this test: " << std::strerror(error);
    ASSERT_GE(control, 0);

    // Loopback coming up adds local routes only: still no default route, nothing heard.
    ASSERT_TRUE(setLoopbackUp(control));
    // A default route through loopback makes the namespace reachable, which is heard once.
    ASSERT_TRUE(changeDefaultRoute(control, RTM_NEWROUTE));
    ASSERT_TRUE(loop.waitFor([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, std::vector<uint32_t> { platform::kReachabilityReachable });

    ASSERT_TRUE(changeDefaultRoute(control, RTM_DELROUTE));
    // Deleting the route brings a second callback, with flags 0.
    ASSERT_TRUE(loop.waitFor([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard[1], 0u);

    reachability.reset(); // stops and joins the watcher
    loop.drain();
    // No callback arrives once the watcher is stopped.
    EXPECT_EQ(heard.size(), 2u);
    ::close(control);
}

} // namespace
