#pragma once

#include <chrono>
#include <functional>

namespace vesko::test {

// Runs `pump` (such as AsyncTaskSystem::runMainQueue) and checks `done` until it holds, with a
// short sleep between rounds so that other threads move on. False once `limit` of real time
// passed: a guard against a hang, never a timing assertion.
bool pumpUntil(const std::function<bool()>& done, const std::function<void()>& pump = {},
    std::chrono::milliseconds limit = std::chrono::seconds(30));
// The same with the limit in seconds.
inline bool pumpUntil(const std::function<bool()>& done, const std::function<void()>& pump, double seconds)
{
    return pumpUntil(done, pump, std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000)));
}

} // namespace vesko::test
