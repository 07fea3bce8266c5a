#include "platform/foundation/DispatchTimer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform {

std::shared_ptr<DispatchTimerSource> DispatchTimerSource::create()
{
    return std::make_shared<DispatchTimerSource>(Token {});
}

DispatchTimerSource::~DispatchTimerSource()
{
    disarm();
}

void DispatchTimerSource::setTimer(double startDelay, double interval, double leeway)
{
    if (m_cancelled)
        return;
    m_startDelay = std::isfinite(startDelay) && startDelay > 0 ? startDelay : 0;
    m_interval = std::isfinite(interval) && interval > 0 ? interval : 0;
    m_leeway = std::isfinite(leeway) && leeway > 0 ? leeway : 0;
    if (!m_suspended)
        arm(m_startDelay);
}

void DispatchTimerSource::resume()
{
    if (m_cancelled || !m_suspended)
        return;
    m_suspended = false;
    if (m_startDelay >= 0)
        arm(m_startDelay);
}

void DispatchTimerSource::suspend()
{
    if (m_cancelled || m_suspended)
        return;
    m_suspended = true;
    disarm();
}

void DispatchTimerSource::cancel()
{
    m_cancelled = true;
    disarm();
    m_handler = nullptr;
}

void DispatchTimerSource::arm(double delay)
{
    disarm();
    RunLoop& loop = RunLoop::main();
    // Later firings keep the phase of the first: each is due a whole number of intervals
    // after the start.
    m_nextDue = loop.now() + delay;
    schedule();
}

void DispatchTimerSource::schedule()
{
    RunLoop& loop = RunLoop::main();
    // The run loop holds the source only weakly: a source nobody keeps stops.
    std::weak_ptr<DispatchTimerSource> weak = weak_from_this();
    uint64_t generation = ++m_generation;
    auto fireIfCurrent = [weak, generation] {
        auto source = weak.lock();
        if (source && source->m_generation == generation)
            source->fire();
    };
    // Due now means the loop's shortest timer (0.1 ms); the phase stays on the start.
    m_timer = loop.addTimer(std::max(m_nextDue - loop.now(), 0.0), false, std::move(fireIfCurrent));
}

void DispatchTimerSource::disarm()
{
    ++m_generation;
    if (m_timer)
        RunLoop::main().cancelTimer(std::exchange(m_timer, 0));
}

void DispatchTimerSource::fire()
{
    m_timer = 0;
    if (m_cancelled || m_suspended)
        return;
    auto self = shared_from_this();
    if (m_interval > 0) {
        m_nextDue += m_interval;
        schedule();
    }
    if (auto handler = m_handler)
        handler();
}

} // namespace platform
