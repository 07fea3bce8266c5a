#include "rt2/script/native/Timers.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "rt2/core/object/ScriptValue.h"
#include "rt2/script/ScriptHandles.h"

namespace vesko {

Timers::Timers(NativeContext*)
{
}

Timers::~Timers()
{
    clear();
}

uint32_t Timers::add(bool repeat, int64_t interval, ObjectRef<ScriptFunctionHandle> function)
{
    uint32_t id = ++m_lastId;
    m_added.push_back(std::make_unique<Timer>(
        Timer { id, interval, std::move(function), repeat, false, interval, clockNow() }));
    return id;
}

void Timers::queueTask(ObjectRef<ScriptFunctionHandle> function)
{
    if (function)
        m_tasks.push_back(std::move(function));
}

void Timers::runTasks()
{
    // Tasks queued by these tasks wait for the next tick, as timers added in a tick do.
    size_t count = m_tasks.size();
    const auto start = std::chrono::steady_clock::now();
    const auto budget = std::chrono::duration<double, std::milli>(kTaskBudgetMs);
    while (count-- > 0 && !m_tasks.empty()) {
        ObjectRef<ScriptFunctionHandle> function = std::move(m_tasks.front());
        m_tasks.pop_front();
        function->call(ScriptValue::Undefined, nullptr, 0, nullptr);
        if (std::chrono::steady_clock::now() - start >= budget)
            break;
    }
}

double Timers::clockNow() const
{
    return m_clock ? m_clock() : NAN;
}

void Timers::markRemoved(Timer& timer)
{
    timer.removed = true;
    timer.function = nullptr;
}

bool Timers::remove(uint32_t id)
{
    // Ids ascend through both lists, so one list can hold the id.
    auto& list = (m_timers.empty() || m_timers.back()->id < id) ? m_added : m_timers;
    for (auto& timer : list) {
        if (timer->id == id) {
            markRemoved(*timer);
            return true;
        }
    }
    return false;
}

void Timers::update(float elapsed)
{
    runTasks();
    if (!m_added.empty()) {
        for (auto& timer : m_added)
            m_timers.push_back(std::move(timer));
        m_added.clear();
    }
    if (m_timers.empty())
        return;

    // Whole milliseconds, truncated; a non-finite or absurd frame time counts as no time.
    double milliseconds = static_cast<double>(elapsed) * 1000.0;
    int64_t step = std::isfinite(milliseconds) && std::fabs(milliseconds) < 1e15
        ? static_cast<int64_t>(milliseconds)
        : 0;

    // What a timer set since the last tick counts: the time since it was set, never more than
    // the tick.
    const double now = clockNow();
    auto counted = [&](Timer& timer) {
        if (std::isnan(timer.armedAt))
            return step;
        const double since = (now - timer.armedAt) * 1000.0;
        timer.armedAt = NAN;
        if (!(since >= 0))
            return int64_t(0);
        return since < static_cast<double>(step) ? static_cast<int64_t>(since) : step;
    };

    bool anyRemoved = false;
    // The timers due in this tick, with how far into the tick each fell due. Callbacks only
    // append to m_added and flag timers, so the list and its pointers stay put.
    struct Due {
        int64_t at;
        Timer* timer;
    };
    std::vector<Due> due;
    for (const std::unique_ptr<Timer>& entry : m_timers) {
        Timer* timer = entry.get();
        if (timer->removed) {
            anyRemoved = true;
            continue;
        }
        const int64_t at = timer->remaining;
        timer->remaining -= counted(*timer);
        if (timer->remaining <= 0)
            due.push_back({ at, timer });
    }
    // AD-HOC: a long frame runs its due timers in the order of their due times, ties in the
    // order they were added (the list is in id order), as a browser's timer queue does.
    std::stable_sort(due.begin(), due.end(), [](const Due& a, const Due& b) { return a.at < b.at; });

    for (const Due& entry : due) {
        Timer* timer = entry.timer;
        // An earlier callback of this tick cancelled it.
        if (timer->removed) {
            anyRemoved = true;
            continue;
        }
        if (timer->function) {
            // The extra reference keeps the function while its own callback removes the timer.
            ObjectRef<ScriptFunctionHandle> function = timer->function;
            function->call(ScriptValue::Undefined, nullptr, 0, nullptr);
        }
        if (timer->repeat && !timer->removed) {
            // A late tick does not shorten the next period; missed periods are not made up.
            timer->remaining = timer->interval;
            timer->armedAt = clockNow();
        } else {
            markRemoved(*timer);
            anyRemoved = true;
        }
    }

    if (anyRemoved) {
        m_timers.erase(std::remove_if(m_timers.begin(), m_timers.end(),
                           [](const std::unique_ptr<Timer>& timer) { return timer->removed; }),
            m_timers.end());
    }
}

void Timers::clear()
{
    m_tasks.clear();
    m_timers.clear();
    m_added.clear();
}

size_t Timers::activeCount() const
{
    auto live = [](const std::unique_ptr<Timer>& timer) { return !timer->removed; };
    return std::count_if(m_timers.begin(), m_timers.end(), live)
        + std::count_if(m_added.begin(), m_added.end(), live);
}

} // namespace vesko
