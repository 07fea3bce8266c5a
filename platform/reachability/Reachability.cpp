/*
 * Decides reachability from the kernel's routing table: hasDefaultRoute dumps one family's routes
 * over a netlink socket, and readSystemFlags reports reachable when either family has a default
 * unicast route of the main table. Scheduling an object opens a netlink socket subscribed to route
 * and link events, plus an eventfd, and a watcher thread rereads the table after each burst of
 * events and posts changed flags to the main run loop. A process-wide registry under its own mutex
 * holds injected test flags and weak references to scheduled objects. Injected flags override
 * getFlags and silence the watcher's posts.
 */
#include "platform/reachability/Reachability.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/sys/SystemLog.h"
#include "platform/sys/Thread.h"

namespace platform {

namespace {

// NLMSG_OK without its comparison of the signed remaining length with the unsigned message
// length, which some compilers reject as a sign mismatch.
bool messageFits(const nlmsghdr* header, int length)
{
    // Example: with 20 bytes left and a header claiming 24, the last test fails and the walk stops
    // instead of reading past the received data.
    return length >= static_cast<int>(sizeof(nlmsghdr)) && header->nlmsg_len >= sizeof(nlmsghdr)
        && static_cast<int64_t>(header->nlmsg_len) <= length;
}

// Process-wide injection for tests, and the scheduled objects that hear about it.
struct Injection {
    // False makes getFlags fail for every object; flags is then ignored.
    bool readable { true };
    uint32_t flags { 0 };
};

// One mutex guards both the injection and the list. The list is of weak pointers, so registering
// never keeps an object alive.
struct Registry {
    std::mutex mutex;
    std::optional<Injection> injected;
    std::vector<std::weak_ptr<Reachability>> scheduled;
};

Registry& registry()
{
    // A function-local static is built on first call, whatever the order of static initialisation.
    static Registry instance;
    return instance;
}

// Owns one descriptor and closes it when destroyed, so each early return closes what was opened;
// release() hands ownership on and leaves -1 behind.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// Whether a route dump message describes a default route of the main table.
bool isDefaultRoute(const nlmsghdr* header)
{
    // A message too short to hold an rtmsg is rejected before its body is read.
    if (header->nlmsg_type != RTM_NEWROUTE || header->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
        return false;
    const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(header));
    // A destination prefix length of 0 is the default destination; only unicast routes count.
    if (route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST)
        return false;
    // A route whose link is down (an unplugged cable, a lost access point) reaches nothing.
    if (route->rtm_flags & (RTNH_F_LINKDOWN | RTNH_F_DEAD))
        return false;
    // rtm_table holds 8 bits, so tables above 255 only appear in the RTA_TABLE attribute, which
    // replaces it when present.
    uint32_t table = route->rtm_table;
    int length = static_cast<int>(RTM_PAYLOAD(header));
    for (const rtattr* attribute = RTM_RTA(route); RTA_OK(attribute, length);
         attribute = RTA_NEXT(attribute, length)) {
        if (attribute->rta_type == RTA_TABLE && RTA_PAYLOAD(attribute) >= sizeof(uint32_t))
            std::memcpy(&table, RTA_DATA(attribute), sizeof table);
    }
    return table == RT_TABLE_MAIN;
}

// Dumps the routes of one family; nullopt when the table cannot be read.
std::optional<bool> hasDefaultRoute(unsigned char family)
{
    // Each dump uses a fresh socket, which FileDescriptor closes on every return.
    FileDescriptor fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (fd.get() < 0)
        return std::nullopt;
    // With a two-second receive timeout, a kernel that never answers makes recvfrom fail, and the
    // function returns nullopt instead of blocking the caller.
    timeval timeout { 2, 0 };
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

    struct {
        nlmsghdr header;
        rtmsg route;
    } request {};
    constexpr uint32_t kSequence = 1;
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    // A dump asks for every route of the family; the answer is a multipart series that ends with
    // NLMSG_DONE.
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = kSequence;
    request.route.rtm_family = family;
    sockaddr_nl kernel {};
    kernel.nl_family = AF_NETLINK;
    // A zeroed sockaddr_nl has pid 0, which addresses the kernel.
    if (::sendto(fd.get(), &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
            sizeof kernel)
        < 0)
        return std::nullopt;

    bool found = false;
    // One recvfrom can return several messages, which the inner loop walks.
    std::vector<char> buffer(32 * 1024);
    for (;;) {
        sockaddr_nl sender {};
        socklen_t senderLength = sizeof sender;
        ssize_t received = ::recvfrom(
            fd.get(), buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (sender.nl_pid != 0) // only the kernel answers
            continue;
        int length = static_cast<int>(received);
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer.data()); messageFits(header, length);
             header = NLMSG_NEXT(header, length)) {
            // Messages that carry a different sequence number are skipped.
            if (header->nlmsg_seq != kSequence)
                continue;
            if (header->nlmsg_type == NLMSG_DONE)
                return found;
            if (header->nlmsg_type == NLMSG_ERROR)
                return std::nullopt;
            // Reading goes on after a match until NLMSG_DONE, so an error reported later in the
            // dump still yields nullopt.
            found = found || isDefaultRoute(header);
        }
    }
}

// Reads errno, so it must run before any other call can change it.
void logFailure(const char* what)
{
    char line[160];
    std::snprintf(line, sizeof line, "Reachability: %s: %s", what, std::strerror(errno));
    systemLog(line);
}

} // namespace

std::shared_ptr<Reachability> Reachability::createWithAddress(const sockaddr* address)
{
    // The address is only checked, never kept: every object reports the machine's default route.
    if (!address || (address->sa_family != AF_INET && address->sa_family != AF_INET6))
        return nullptr;
    // The Private tag lets make_shared reach the public constructor while other code cannot name
    // the tag. Objects are therefore always owned by a shared_ptr, which weak_from_this in
    // scheduling needs.
    return std::make_shared<Reachability>(Private {});
}

Reachability::Reachability(Private)
{
}

Reachability::~Reachability()
{
    // The watcher thread runs on this object, so it is stopped and joined before the members go
    // away.
    unscheduleFromRunLoop();
}

std::optional<uint32_t> Reachability::readSystemFlags()
{
    // Either family's default route reaches the internet; a local link is all Linux can tell.
    std::optional<bool> v4 = hasDefaultRoute(AF_INET);
    std::optional<bool> v6 = hasDefaultRoute(AF_INET6);
    // Nullopt only when both families fail. A family that cannot be read counts as having no
    // route: v4 unreadable and v6 without a default route gives 0.
    if (!v4 && !v6)
        return std::nullopt;
    bool reachable = v4.value_or(false) || v6.value_or(false);
    return reachable ? uint32_t { kReachabilityReachable } : 0u;
}

bool Reachability::getFlags(uint32_t& flags) const
{
    {
        std::lock_guard lock(registry().mutex);
        // The injection is checked under the registry lock. The system read happens outside it,
        // because it can block for up to two seconds per family.
        if (registry().injected) {
            if (!registry().injected->readable)
                return false;
            flags = registry().injected->flags;
            return true;
        }
    }
    std::optional<uint32_t> system = readSystemFlags();
    if (!system)
        return false;
    flags = *system;
    return true;
}

void Reachability::setCallback(Callback callback)
{
    m_callback = std::move(callback);
}

bool Reachability::isScheduled() const
{
    std::lock_guard lock(m_mutex);
    return m_scheduled;
}

bool Reachability::scheduleWithMainRunLoop()
{
    // The run loop outlives every object that posts to it (it is built first).
    RunLoop::main();
    {
        std::lock_guard lock(m_mutex);
        // Scheduling twice is a no-op that returns true.
        if (m_scheduled)
            return true;
        m_scheduled = true;
        // The baseline keeps the first event from posting flags that did not change.
        m_lastWatched = readSystemFlags();
    }
    {
        std::lock_guard lock(registry().mutex);
        auto& scheduled = registry().scheduled;
        // Expired entries are pruned each time an object is scheduled. Entries of unscheduled
        // objects stay, and deliver filters them out through isScheduled.
        std::erase_if(scheduled, [](const std::weak_ptr<Reachability>& entry) { return entry.expired(); });
        scheduled.push_back(weak_from_this());
    }

    // Non-blocking, so the drain loop in watchLoop ends with EAGAIN once the queue is empty.
    FileDescriptor netlink(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
    if (netlink.get() < 0) {
        logFailure("cannot open the routing socket");
        // On these failures m_scheduled and the registry entry stay set, so injected changes are
        // still delivered.
        return false;
    }
    sockaddr_nl local {};
    local.nl_family = AF_NETLINK;
    // Joins the multicast groups for IPv4 and IPv6 route changes and for link changes.
    local.nl_groups = RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE | RTMGRP_LINK;
    if (::bind(netlink.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) < 0) {
        logFailure("cannot watch the routing table");
        return false;
    }
    FileDescriptor wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (wake.get() < 0) {
        logFailure("cannot create the watcher's wake-up");
        return false;
    }

    std::lock_guard lock(m_mutex);
    // The object keeps the eventfd so that unscheduling can signal it; the netlink socket's
    // ownership passes to the thread.
    m_wakeFd = wake.release();
    m_watcher = std::thread(&Reachability::watchLoop, this, netlink.release(), m_wakeFd);
    return true;
}

void Reachability::unscheduleFromRunLoop()
{
    // The thread and the eventfd are taken out under the lock, but the signal and the join happen
    // outside it. The watcher takes m_mutex after each read, so joining while holding the lock
    // could deadlock.
    std::thread watcher;
    int wakeFd = -1;
    {
        std::lock_guard lock(m_mutex);
        m_scheduled = false;
        watcher = std::move(m_watcher);
        wakeFd = std::exchange(m_wakeFd, -1);
    }
    if (wakeFd >= 0) {
        uint64_t one = 1;
        // Writing to the eventfd makes the watcher's poll report it, and the watcher then returns.
        [[maybe_unused]] ssize_t written = ::write(wakeFd, &one, sizeof one);
    }
    if (watcher.joinable())
        watcher.join();
    // The eventfd is closed only after the join, so the watcher never polls a closed descriptor.
    if (wakeFd >= 0)
        ::close(wakeFd);
}

void Reachability::watchLoop(int netlinkSocket, int wakeFd)
{
    setThreadName("VeskoReachability");
    FileDescriptor netlink(netlinkSocket);
    std::vector<char> buffer(16 * 1024);
    for (;;) {
        // Both descriptors are polled at once and the wake check comes first, so a stop request
        // wins over pending route events.
        pollfd fds[2] = { { wakeFd, POLLIN, 0 }, { netlink.get(), POLLIN, 0 } };
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            logFailure("watch stopped");
            return;
        }
        if (fds[0].revents)
            return;
        if (!fds[1].revents)
            continue;
        // Any route or link event (or an overrun) means: read the table again.
        for (;;) {
            // Drains every queued message without parsing it, because any event means a reread.
            // ENOBUFS means events were lost, which a reread covers too; EAGAIN ends the drain.
            ssize_t received = ::recv(netlink.get(), buffer.data(), buffer.size(), 0);
            if (received > 0 || (received < 0 && (errno == EINTR || errno == ENOBUFS)))
                continue;
            break;
        }

        std::optional<uint32_t> flags = readSystemFlags();
        {
            std::lock_guard lock(m_mutex);
            // Nullopt also becomes the new baseline, though it is never posted. So 2, then
            // unreadable, then 2 posts 2 a second time.
            if (!m_scheduled || flags == m_lastWatched)
                continue;
            m_lastWatched = flags;
        }
        if (!flags)
            continue;
        {
            std::lock_guard lock(registry().mutex);
            // m_lastWatched is updated even while flags are injected, so clearing the injection
            // compares against the machine's latest flags.
            if (registry().injected) // injected flags stand in for the machine's
                continue;
        }
        // The object can be destroyed before the run loop runs the task, so the task holds only a
        // weak pointer.
        std::weak_ptr<Reachability> weak = weak_from_this();
        RunLoop::main().post([weak, value = *flags] {
            if (auto self = weak.lock())
                self->deliver(value);
        });
    }
}

void Reachability::deliver(uint32_t flags)
{
    // Checked on the main thread at delivery time, so an unschedule made after the post still
    // stops the call.
    if (!isScheduled() || !m_callback)
        return;
    // A callback that calls setCallback would otherwise destroy the function that is running.
    Callback callback = m_callback; // the callback may replace itself
    callback(flags);
}

void Reachability::postToScheduled(const std::optional<uint32_t>& flags)
{
    // Strong references are collected under the lock and posted outside it, which keeps the
    // targets alive while the tasks are queued.
    std::vector<std::shared_ptr<Reachability>> targets;
    {
        std::lock_guard lock(registry().mutex);
        for (const auto& entry : registry().scheduled) {
            if (auto target = entry.lock())
                targets.push_back(std::move(target));
        }
    }
    if (!flags)
        return;
    for (const auto& target : targets) {
        std::weak_ptr<Reachability> weak = target;
        RunLoop::main().post([weak, value = *flags] {
            if (auto self = weak.lock())
                self->deliver(value);
        });
    }
}

void Reachability::injectFlags(uint32_t flags)
{
    {
        std::lock_guard lock(registry().mutex);
        // The injection is stored before the posts, so a callback that calls getFlags sees the
        // injected value.
        registry().injected = Injection { true, flags };
    }
    postToScheduled(flags);
}

void Reachability::injectUnreadableFlags()
{
    std::lock_guard lock(registry().mutex);
    // No change call: only getFlags sees this injection.
    registry().injected = Injection { false, 0 };
}

void Reachability::clearInjectedFlags()
{
    std::optional<Injection> previous;
    {
        std::lock_guard lock(registry().mutex);
        previous = std::exchange(registry().injected, std::nullopt);
    }
    std::optional<uint32_t> system = readSystemFlags();
    // Example: injected 2 and system 2 posts nothing. An unreadable injection always leads to a
    // post once the system flags can be read.
    if (previous && previous->readable && system == previous->flags)
        return;
    postToScheduled(system);
}

} // namespace platform
