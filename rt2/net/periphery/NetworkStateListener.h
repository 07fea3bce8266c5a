#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {
class Reachability;
} // namespace platform

namespace vesko {

// Network status as the host and the scripts see it.
enum NetworkStatus : long {
    NotReachable = 0,
    ReachableViaWWAN = 1,
    ReachableViaWiFi = 2,
};

// The process-wide monitor on the default route: its status and the change callback, called
// on the main run loop once per change of status.
class ReachabilityMonitor {
public:
    using ChangeCallback = std::function<void(long status)>;

    ReachabilityMonitor();
    ~ReachabilityMonitor();
    ReachabilityMonitor(const ReachabilityMonitor&) = delete;
    ReachabilityMonitor& operator=(const ReachabilityMonitor&) = delete;

    long status() const { return m_status; }
    void setChangeCallback(ChangeCallback callback) { m_callback = std::move(callback); }
    // The platform's change function: stores a new status and calls the callback.
    void reachabilityChanged(uint32_t flags);

    // The status of a set of flags; also writes the "Reachability Flag Status" line.
    static long statusForFlags(uint32_t flags);

    // The monitor of the last listener created, or null.
    static ReachabilityMonitor* current();

private:
    ChangeCallback m_callback;
    long m_status { NotReachable };
    std::shared_ptr<platform::Reachability> m_reachability;
};

// The player's reachability watcher. Creating one makes a new process-wide monitor (replacing
// the earlier one); the monitor outlives the listener. Main thread only.
class NetworkStateListener {
public:
    NetworkStateListener();
    ~NetworkStateListener() = default;

    void init() { }
    long getNetworkStatus() const;
    // Replaces the monitor's change callback.
    void setNetworkStatusChangeCallback(std::function<void(long status)> callback);
};

} // namespace vesko
