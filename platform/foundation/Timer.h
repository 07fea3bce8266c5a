#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/RunLoop.h"

namespace platform {

enum class Repeats { No, Yes };

// A timer scheduled on the main run loop's clock (virtual in tests). The run loop keeps a
// scheduled timer alive until it is invalidated or, for a one-shot timer, has fired; callers
// may keep a reference to invalidate it. Main thread only.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Block = std::function<void(Timer&)>;

    // First firing one interval from now. Intervals that are not positive and finite fire as
    // soon as the run loop can (0.1 ms).
    static std::shared_ptr<Timer> scheduled(double interval, Repeats repeats, Block block);

    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Runs the block once, now, without moving the schedule of a repeating timer; a one-shot
    // timer is invalidated by it. Nothing when the timer is no longer valid.
    void fire();
    void invalidate();
    bool isValid() const { return m_valid; }
    double timeInterval() const { return m_interval; }
    bool repeats() const { return m_repeats == Repeats::Yes; }

    struct Token { };
    Timer(Token, double interval, Repeats repeats, Block block);

private:
    void scheduledFire();

    double m_interval;
    Repeats m_repeats;
    Block m_block;
    TimerId m_id { 0 };
    bool m_valid { true };
};

} // namespace platform
