#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

struct sockaddr;

namespace platform {

// Reachability flags, numbered as the system numbers them.
enum ReachabilityFlags : uint32_t {
    kReachabilityTransientConnection = 1u << 0,
    kReachabilityReachable = 1u << 1,
    kReachabilityConnectionRequired = 1u << 2,
    kReachabilityConnectionOnTraffic = 1u << 3,
    kReachabilityInterventionRequired = 1u << 4,
    kReachabilityConnectionOnDemand = 1u << 5,
    kReachabilityIsLocalAddress = 1u << 16,
    kReachabilityIsDirect = 1u << 17,
    kReachabilityIsWWAN = 1u << 18,
};

// Whether an address can be reached. On this platform only the default route counts: the
// machine's routing table (read through rtnetlink) with a default route means reachable, over
// a local link (Linux cannot tell a mobile network apart). A scheduled object watches the
// table on a small thread of its own and calls its callback on the main run loop when the
// flags change.
//
// Tests inject flags process-wide: while injected flags are set every object reports them, and
// each injection is delivered to every scheduled object as a change call.
class Reachability : public std::enable_shared_from_this<Reachability> {
public:
    using Callback = std::function<void(uint32_t flags)>;

    // For an IPv4 or IPv6 socket address; the zero address stands for the default route.
    // Null for a null address or another family.
    static std::shared_ptr<Reachability> createWithAddress(const sockaddr* address);
    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    // The current flags; false when they cannot be read.
    bool getFlags(uint32_t& flags) const;

    // The change function, called on the main run loop. Main thread.
    void setCallback(Callback callback);
    // Starts delivering changes on the main run loop (watching the routing table on a thread).
    // Returns false when the watch cannot start; injected changes are delivered either way.
    bool scheduleWithMainRunLoop();
    void unscheduleFromRunLoop();
    bool isScheduled() const;

    // Test injection. The flags are reported by every object and sent as a change call to
    // every scheduled one.
    static void injectFlags(uint32_t flags);
    // Makes every object's flags unreadable (no change call).
    static void injectUnreadableFlags();
    // Back to the machine's routing table (scheduled objects get a change call when their
    // flags differ from the injected ones).
    static void clearInjectedFlags();

    // The flags of the machine's routing table, read now: reachable when a default route
    // exists; nullopt when the table cannot be read.
    static std::optional<uint32_t> readSystemFlags();

private:
    struct Private { };

public:
    explicit Reachability(Private);

private:
    void deliver(uint32_t flags);
    // Posts a change call with the flags to every scheduled object (nothing for nullopt).
    static void postToScheduled(const std::optional<uint32_t>& flags);
    void watchLoop(int netlinkSocket, int wakeFd);

    mutable std::mutex m_mutex;
    Callback m_callback; // main thread
    std::thread m_watcher;
    int m_wakeFd { -1 };
    bool m_scheduled { false };
    std::optional<uint32_t> m_lastWatched; // under m_mutex
};

} // namespace platform
