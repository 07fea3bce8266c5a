#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/foundation/NotificationCenter.h"

// Latches the application's memory warnings into a low-memory state that the player hands to
// the texture manager every frame. Memory goes low on a warning and comes back only when no
// warning is pending and the process uses less than 40 percent of physical memory.
//
// Created by the player's start on the main thread; the warning may arrive on any thread.
class MemoryUsageInfo {
public:
    // Where the figures come from; tests give their own. Empty functions use the system's.
    struct Source {
        std::function<uint64_t()> residentBytes;
        std::function<uint64_t()> physicalBytes;
    };

    MemoryUsageInfo();
    explicit MemoryUsageInfo(Source source);
    ~MemoryUsageInfo();
    MemoryUsageInfo(const MemoryUsageInfo&) = delete;
    MemoryUsageInfo& operator=(const MemoryUsageInfo&) = delete;

    // Registered for the application's memory-warning notification.
    void handleMemoryWarning();
    // Physical memory in MB, read once at creation.
    double getTotalMemorySize() const { return m_totalMemory; }
    // The resident size in MB now; 0 when it cannot be read.
    double usedMemory() const;
    // Updates and returns the low-memory state; called once per frame. Each call consumes a
    // pending warning.
    bool lowMemory();
    bool isLow() const { return m_lowMemory; }

private:
    Source m_source;
    std::atomic<bool> m_didReceiveMemoryWarning { false };
    bool m_lowMemory { false };
    double m_totalMemory { 0 };
    platform::ObserverToken m_observer { 0 };
};
