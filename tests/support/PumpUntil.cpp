/*
 * Polls a condition against a steady-clock deadline, pumping between checks and sleeping 1 ms per
 * round; with an empty pump it only sleeps.
 */
#include "tests/support/PumpUntil.h"

#include <thread>

namespace vesko::test {

bool pumpUntil(
    const std::function<bool()>& done, const std::function<void()>& pump, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (pump) {
            pump();
            // Rechecked right after pumping, so a pump that completes the condition returns
            // without another sleep.
            if (done())
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace vesko::test
