#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/foundation/RunLoop.h"

namespace platform {

// A dispatch timer source: created suspended, armed with a start delay and an interval, and
// run by `resume`. Its handler runs on the main run loop (virtual clock in tests), which is
// where the callers' handlers do their work anyway. Main thread only.
class DispatchTimerSource : public std::enable_shared_from_this<DispatchTimerSource> {
public:
    static std::shared_ptr<DispatchTimerSource> create();

    ~DispatchTimerSource();
    DispatchTimerSource(const DispatchTimerSource&) = delete;
    DispatchTimerSource& operator=(const DispatchTimerSource&) = delete;

    // First firing `startDelay` seconds from now (0: at once), then every `interval` seconds;
    // an interval that is not positive and finite fires once. The leeway is kept for callers:
    // the virtual clock fires on time. Re-arming a running source restarts its schedule.
    void setTimer(double startDelay, double interval, double leeway = 0);
    void setEventHandler(std::function<void()> handler) { m_handler = std::move(handler); }
    void resume();
    void suspend();
    // Stops for good; the handler is released.
    void cancel();
    bool isCancelled() const { return m_cancelled; }
    bool isSuspended() const { return m_suspended; }
    double leeway() const { return m_leeway; }

    struct Token { };
    explicit DispatchTimerSource(Token) { }

private:
    void arm(double delay);
    void schedule();
    void disarm();
    void fire();

    std::function<void()> m_handler;
    double m_startDelay { -1 };
    double m_interval { 0 };
    double m_leeway { 0 };
    double m_nextDue { 0 };
    TimerId m_timer { 0 };
    // Bumped whenever the schedule changes, so that a firing already posted is dropped.
    uint64_t m_generation { 0 };
    bool m_suspended { true };
    bool m_cancelled { false };
};

} // namespace platform
