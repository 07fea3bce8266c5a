#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Reachability;
} // namespace platform

// The HTTP client's shared network monitor: one status for the default route, reported to a
// status-change block on the main thread once when monitoring starts and then on every change
// until it stops. Main thread.
class NetworkReachabilityManager {
public:
    enum class Status { Unknown = -1, NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };
    using StatusBlock = std::function<void(Status)>;

    static NetworkReachabilityManager& sharedManager();

    NetworkReachabilityManager() = default;
    ~NetworkReachabilityManager();
    NetworkReachabilityManager(const NetworkReachabilityManager&) = delete;
    NetworkReachabilityManager& operator=(const NetworkReachabilityManager&) = delete;

    void setReachabilityStatusChangeBlock(StatusBlock block) { m_block = std::move(block); }
    // Restarts monitoring when it runs already. The first report comes on a later turn of
    // the main run loop.
    void startMonitoring();
    // May be called from the status block.
    void stopMonitoring();
    bool isMonitoring() const { return m_reachability != nullptr; }
    Status networkReachabilityStatus() const { return m_status; }

    // Unreadable flags make the status unknown.
    static Status statusForFlags(std::optional<uint32_t> flags);

private:
    void report(uint64_t generation, std::optional<uint32_t> flags);

    StatusBlock m_block;
    Status m_status = Status::Unknown;
    std::shared_ptr<platform::Reachability> m_reachability;
    // Bumped at every start and stop, so that a report queued for an earlier run is dropped.
    uint64_t m_generation = 0;
};
