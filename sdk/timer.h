#pragma once

#include <cstdint>

#include "platform/foundation/RunLoop.h"

// The online-seconds counter: counts the seconds since the player's role was last reported.
// Main thread.
class timer {
public:
    static timer& sharedInstance();

    timer() = default;
    ~timer();
    timer(const timer&) = delete;
    timer& operator=(const timer&) = delete;

    // Starts counting, or restarts the one-second phase: one count now, then one every
    // second. The count itself goes on from its value.
    void createTimerWithTime();

    int32_t mnowTime() const { return m_mnowTime; }
    void setMnowTime(int32_t value) { m_mnowTime = value; }

private:
    void count();

    int32_t m_mnowTime = 0;
    platform::TimerId m_source = 0;
};
