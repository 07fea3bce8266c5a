#pragma once

#include <chrono>
#include <functional>

namespace vesko::test {

// Runs `pump` (such as AsyncTaskSystem::runMainQueue) and checks `done` until it holds, with a
// short sleep between rounds so that other threads move on. False once `limit` of real time
// passed: a guard against a hang, never a timing assertion.
bool pumpUntil(const std::function<bool()>& done, const std::function<void()>& pump = {},
    std::chrono::milliseconds limit = std::chrono::seconds(30));

} // namespace vesko::test
