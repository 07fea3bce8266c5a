#include "platform/foundation/Timer.h"

#include <cmath>
#include <utility>

namespace platform {

std::shared_ptr<Timer> Timer::scheduled(double interval, Repeats repeats, Block block)
{
    auto timer = std::make_shared<Timer>(Token {}, interval, repeats, std::move(block));
    // The run loop's closure holds the timer: a scheduled timer lives until it is done.
    timer->m_id = RunLoop::main().addTimer(
        timer->m_interval, repeats == Repeats::Yes, [timer] { timer->scheduledFire(); });
    return timer;
}

Timer::Timer(Token, double interval, Repeats repeats, Block block)
    : m_interval(std::isfinite(interval) && interval > 0 ? interval : 0)
    , m_repeats(repeats)
    , m_block(std::move(block))
{
}

Timer::~Timer() = default;

void Timer::scheduledFire()
{
    if (!m_valid)
        return;
    if (m_repeats == Repeats::No) {
        // The run loop has dropped its one-shot entry by now.
        m_id = 0;
        m_valid = false;
    }
    auto self = shared_from_this();
    if (m_block)
        m_block(*this);
}

void Timer::fire()
{
    if (!m_valid)
        return;
    auto self = shared_from_this();
    if (m_repeats == Repeats::No)
        invalidate();
    if (m_block)
        m_block(*this);
}

void Timer::invalidate()
{
    if (!m_valid)
        return;
    m_valid = false;
    if (m_id)
        RunLoop::main().cancelTimer(std::exchange(m_id, 0));
}

} // namespace platform
