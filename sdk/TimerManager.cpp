/*
 * Keeps a list of shared tasks and runs them from one repeating one-second timer on the main run
 * loop. The constructor starts that timer and the destructor cancels it. runTask adds a task once
 * per taskID, and the two cancel calls remove tasks by object or by ID. tick walks a copy of the
 * list and fires each task whose interval divides the wrapping counter.
 */
#include "sdk/TimerManager.h"

#include <algorithm>

#include "platform/foundation/Uuid.h"

// Each task gets a fresh UUID string as its ID, so two tasks built from the same interval and
// handler are still distinct to runTask.
Task::Task(uint64_t timeI, std::function<void()> handler)
    : m_taskID(platform::makeUuidString())
    , m_timeI(timeI)
    , m_event(std::move(handler))
{
}

std::shared_ptr<Task> Task::initWithTimer(uint64_t timeI, std::function<void()> handler)
{
    return std::make_shared<Task>(timeI, std::move(handler));
}

TimerManager& TimerManager::shareManager()
{
    static TimerManager manager;
    return manager;
}

// The timer captures this, so it calls tick on this instance. Copying is deleted, which keeps that
// pointer the manager's own.
TimerManager::TimerManager()
    : m_timer(platform::RunLoop::main().addTimer(1.0, true, [this] { tick(); }))
{
}

TimerManager::~TimerManager()
{
    platform::RunLoop::main().cancelTimer(m_timer);
}

void TimerManager::runTask(const std::shared_ptr<Task>& task)
{
    if (!task)
        return;
    // Duplicates are judged by taskID, not by pointer.
    bool registered = std::any_of(m_taskArray.begin(), m_taskArray.end(),
        [&task](const auto& other) { return other->taskID() == task->taskID(); });
    if (!registered)
        m_taskArray.push_back(task);
}

void TimerManager::cancelTaskWithID(const std::shared_ptr<Task>& task)
{
    // Matches by pointer equality, so a different Task object that carries the same taskID stays
    // registered.
    std::erase(m_taskArray, task);
}

void TimerManager::cancelTaskWithtaskid(std::string_view taskID)
{
    std::erase_if(m_taskArray, [taskID](const auto& task) { return task->taskID() == taskID; });
}

void TimerManager::tick()
{
    // The counter wraps before it is used, so it only takes the values 0 to 58. An interval of 10
    // fires at 0, 10, 20, 30, 40 and 50, then again at 0 nine ticks after 50.
    if (m_counter == kCounterPeriod)
        m_counter = 0;
    int counter = m_counter;
    // A task's event may register or cancel tasks: the tick walks the list as it was, and
    // skips a task cancelled by an earlier event of the same tick.
    std::vector<std::shared_ptr<Task>> tasks = m_taskArray;
    for (const auto& task : tasks) {
        if (std::find(m_taskArray.begin(), m_taskArray.end(), task) == m_taskArray.end())
            continue;
        uint64_t interval = task->timeI();
        // An interval of 0 would divide by zero, so it is treated as firing only when the counter
        // is 0.
        bool due = interval == 0 ? counter == 0 : static_cast<uint64_t>(counter) % interval == 0;
        if (due && task->event())
            task->event()();
    }
    ++m_counter;
}
