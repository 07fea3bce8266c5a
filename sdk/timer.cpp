#include "sdk/timer.h"

#include <limits>

timer& timer::sharedInstance()
{
    static timer instance;
    return instance;
}

timer::~timer()
{
    if (m_source)
        platform::RunLoop::main().cancelTimer(m_source);
}

void timer::count()
{
    // Saturates instead of wrapping after 68 years of play.
    if (m_mnowTime < std::numeric_limits<int32_t>::max())
        ++m_mnowTime;
}

void timer::createTimerWithTime()
{
    platform::RunLoop& loop = platform::RunLoop::main();
    // Replacing the source stops the earlier one, so a second report never counts twice a second.
    if (m_source)
        loop.cancelTimer(m_source);
    count();
    m_source = loop.addTimer(1.0, true, [this] { count(); });
}
