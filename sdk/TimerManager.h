#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/RunLoop.h"

// A block run every timeI ticks of the task timer.
class Task {
public:
    Task(uint64_t timeI, std::function<void()> handler);
    static std::shared_ptr<Task> initWithTimer(uint64_t timeI, std::function<void()> handler);

    const std::string& taskID() const { return m_taskID; }
    uint64_t timeI() const { return m_timeI; }
    void setTimeI(uint64_t value) { m_timeI = value; }
    const std::function<void()>& event() const { return m_event; }
    void setEvent(std::function<void()> event) { m_event = std::move(event); }

private:
    std::string m_taskID;
    uint64_t m_timeI = 0;
    std::function<void()> m_event;
};

// A one-second ticker that runs tasks at fixed intervals. Its tick counter runs through 0 to
// 58 and starts again; a task runs on the ticks whose counter is a multiple of its timeI (a
// timeI of 0 at counter 0 only). Main thread.
class TimerManager {
public:
    static constexpr int kCounterPeriod = 59;

    static TimerManager& shareManager();

    // Starts the ticker on the main run loop.
    TimerManager();
    ~TimerManager();
    TimerManager(const TimerManager&) = delete;
    TimerManager& operator=(const TimerManager&) = delete;

    // Registers the task unless one with the same taskID is registered.
    void runTask(const std::shared_ptr<Task>& task);
    // Removes that task object.
    void cancelTaskWithID(const std::shared_ptr<Task>& task);
    // Removes every task with that taskID.
    void cancelTaskWithtaskid(std::string_view taskID);

    const std::vector<std::shared_ptr<Task>>& taskArray() const { return m_taskArray; }
    int tickCounter() const { return m_counter; }

    // One tick of the ticker (what the one-second timer runs).
    void tick();

private:
    std::vector<std::shared_ptr<Task>> m_taskArray;
    platform::TimerId m_timer = 0;
    int m_counter = 0;
};
