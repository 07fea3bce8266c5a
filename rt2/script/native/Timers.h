#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "rt2/core/ObjectRef.h"

namespace vesko {

class NativeContext;
class ScriptFunctionHandle;

// The native side of setTimeout and setInterval: the native context's table of script timers.
//
// Timers count down in whole milliseconds, once per frame, by the frame's elapsed time; there
// is no thread of their own, so nothing fires between frames and a paused runtime does not count
// down. A frame's elapsed time began before the scripts of the frame before it ran, so a timer
// set by a script counts, in its first tick, only the time since it was set (or re-armed), read
// from the clock the runtime gives; a slow script or start-up before it does not make it fire
// early. A timer added during a tick waits for the next one, and a timer removed during a tick
// is only flagged until the tick ends, so callbacks may add and remove freely.
// Main thread only.
class Timers {
public:
    // The owning native context; the table itself needs nothing from it.
    explicit Timers(NativeContext* context = nullptr);
    ~Timers();
    Timers(const Timers&) = delete;
    Timers& operator=(const Timers&) = delete;

    // Nothing to set up; the native context calls it with its other systems.
    bool init() { return true; }
    // Monotonic seconds, on the clock whose differences the frames' elapsed times are. Without
    // one, a timer counts the whole of each tick.
    void setClock(std::function<double()> clock) { m_clock = std::move(clock); }

    // A new timer for `function` (kept alive while the timer lives); its id. Ids start at 1
    // and are never reused within the table.
    uint32_t add(bool repeat, int64_t interval, ObjectRef<ScriptFunctionHandle> function);
    // A task of the page's messaging (a posted message's delivery): it runs at the next tick,
    // before the tick's timers, in the order queued. The tasks of one tick share a budget of
    // time: a storm of messages (each answered with more) is taken in slices, so the page's
    // timers and frames go on beside it, as a browser's event loop picks between its sources.
    void queueTask(ObjectRef<ScriptFunctionHandle> function);
    // Cancels the timer; false when no timer has that id.
    bool remove(uint32_t id);
    // The per-frame tick: `elapsed` seconds of the frame.
    void update(float elapsed);
    // Deletes every timer, releasing the functions.
    void clear();

    // Live and pending timers that are not removed (tests and diagnostics).
    size_t activeCount() const;
    // Tasks queued and not run yet.
    size_t queuedTaskCount() const { return m_tasks.size(); }

    // How long one tick runs queued tasks before it leaves the rest to the next.
    static constexpr double kTaskBudgetMs = 8;

private:
    struct Timer {
        uint32_t id;
        int64_t interval; // milliseconds
        ObjectRef<ScriptFunctionHandle> function;
        bool repeat;
        bool removed;
        int64_t remaining; // milliseconds until due
        double armedAt; // the clock when it was set or re-armed; NaN once it has counted a tick
    };

    double clockNow() const;
    void runTasks();

    void markRemoved(Timer& timer);

    std::function<double()> m_clock;
    uint32_t m_lastId { 0 };
    // Ascending ids; every id in m_added is above every id in m_timers.
    std::vector<std::unique_ptr<Timer>> m_timers;
    std::vector<std::unique_ptr<Timer>> m_added;
    std::deque<ObjectRef<ScriptFunctionHandle>> m_tasks;
};

} // namespace vesko
