/*
 * Gives milliseconds since start from the main run loop's clock, which reads in seconds, or 0
 * before start.
 */
#include "rt2/core/periphery/Performance.h"

#include "platform/foundation/RunLoop.h"

namespace vesko {

void Performance::start()
{
    m_startSeconds = platform::RunLoop::main().now();
    m_started = true;
}

double Performance::now() const
{
    if (!m_started)
        return 0;
    // With a start at 2.0 s and a clock reading of 2.5 s, this gives 500.
    return (platform::RunLoop::main().now() - m_startSeconds) * 1000.0;
}

} // namespace vesko
