#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <thread>

#include "platform/sys/FrameTrace.h"
#include "platform/sys/SystemLog.h"
#include "platform/sys/Thread.h"

namespace platform {

namespace {

constexpr double kMinimumTimerInterval = 0.0001;
// Virtual frames add 1/60 repeatedly; a timer due within this much of the clock is due.
constexpr double kClockTolerance = 1e-7;
// A traced idle wait that ends later than this after its time counts as a late wake-up.
constexpr double kLateWakeUp = 0.002;

std::atomic<std::thread::id>& mainThreadId()
{
    static std::atomic<std::thread::id> id { std::this_thread::get_id() };
    return id;
}

// Claims the main thread while static objects are built, which happens on the process's
// main thread before any other thread exists.
[[maybe_unused]] const bool mainThreadClaimed = (RunLoop::main(), true);

bool requireMainThread(const char* what)
{
    if (isMainThread())
        return true;
    std::string line = "RunLoop: ";
    line += what;
    line += " called off the main thread; ignored";
    systemLog(line);
    return false;
}

} // namespace

bool isMainThread()
{
    return mainThreadId().load() == std::this_thread::get_id();
}

void setMainThread()
{
    mainThreadId().store(std::this_thread::get_id());
}

void dispatchToMain(std::function<void()> fn)
{
    RunLoop::main().post(std::move(fn));
}

RunLoop& RunLoop::main()
{
    static RunLoop* loop = [] {
        mainThreadId(); // the first caller's thread owns the loop unless set otherwise
        // Never destroyed: other threads may still post while the process exits.
        return new RunLoop();
    }();
    return *loop;
}

RunLoop::RunLoop()
{
    m_realEpoch = realNow();
}

double RunLoop::realNow() const
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double RunLoop::nowLocked() const
{
    return m_virtual ? m_virtualNow : realNow();
}

double RunLoop::now() const
{
    std::lock_guard lock(m_mutex);
    return nowLocked();
}

bool RunLoop::isVirtual() const
{
    std::lock_guard lock(m_mutex);
    return m_virtual;
}

uint64_t RunLoop::frameNumber() const
{
    return m_frameNumber.load();
}

void RunLoop::post(std::function<void()> fn)
{
    if (!fn)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_posted.push_back({ ++m_postSequence, std::move(fn) });
    }
    m_wake.notify_all();
}

TimerId RunLoop::addTimer(double interval, bool repeats, std::function<void()> fn)
{
    if (!fn)
        return 0;
    if (!(interval >= kMinimumTimerInterval)) // also catches NaN
        interval = kMinimumTimerInterval;
    TimerId id;
    {
        std::lock_guard lock(m_mutex);
        id = m_nextTimerId++;
        Timer timer;
        timer.interval = interval;
        timer.repeats = repeats;
        timer.due = nowLocked() + interval;
        timer.fn = std::make_shared<std::function<void()>>(std::move(fn));
        m_timerQueue.emplace(timer.due, id);
        m_timers.emplace(id, std::move(timer));
    }
    m_wake.notify_all();
    return id;
}

void RunLoop::cancelTimer(TimerId id)
{
    std::lock_guard lock(m_mutex);
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return;
    m_timerQueue.erase({ it->second.due, id });
    m_timers.erase(it);
}

std::shared_ptr<DisplayLink> RunLoop::addDisplayLink(std::function<void()> fn, int frameInterval)
{
    auto link = std::make_shared<DisplayLink>(DisplayLink::Token {}, std::move(fn), frameInterval);
    {
        std::lock_guard lock(m_mutex);
        // The first active link starts counting refreshes from now, not from the last tick.
        if (!m_virtual && !hasActiveLinksLocked())
            m_lastRealFrame = static_cast<uint64_t>((realNow() - m_realEpoch) / kFrameDuration);
        m_links.push_back(link);
    }
    m_wake.notify_all();
    return link;
}

std::function<void()> RunLoop::setLayoutHook(std::function<void()> hook)
{
    std::lock_guard lock(m_mutex);
    std::swap(m_layoutHook, hook);
    return hook;
}

// Pops the earliest timer due at or before the limit and runs it. A repeating timer is put
// back before its callback runs, so the callback can cancel it.
bool RunLoop::fireOneTimer(double limit, bool moveVirtualClock)
{
    std::shared_ptr<std::function<void()>> fn;
    {
        std::lock_guard lock(m_mutex);
        if (m_timerQueue.empty())
            return false;
        auto [due, id] = *m_timerQueue.begin();
        if (due > limit + kClockTolerance)
            return false;
        m_timerQueue.erase(m_timerQueue.begin());
        auto it = m_timers.find(id);
        fn = it->second.fn;
        if (moveVirtualClock)
            m_virtualNow = std::max(m_virtualNow, due);
        if (it->second.repeats) {
            Timer& timer = it->second;
            double next = due + timer.interval;
            double now = nowLocked();
            if (next <= now) // fell behind on the real clock: skip the missed firings
                next += std::floor((now - next) / timer.interval + 1) * timer.interval;
            timer.due = next;
            m_timerQueue.emplace(next, id);
        } else {
            m_timers.erase(it);
        }
    }
    (*fn)();
    return true;
}

// Runs the closures that were queued when the drain began, one at a time, so a nested run
// loop started by one of them keeps the FIFO order.
size_t RunLoop::drainPosted()
{
    uint64_t last;
    {
        std::lock_guard lock(m_mutex);
        last = m_postSequence;
    }
    size_t count = 0;
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard lock(m_mutex);
            if (m_posted.empty() || m_posted.front().sequence > last)
                break;
            fn = std::move(m_posted.front().fn);
            m_posted.pop_front();
        }
        {
            frametrace::Span span("posted");
            fn();
        }
        ++count;
    }
    return count;
}

void RunLoop::tickDisplayLinks(uint64_t frame, double timestamp)
{
    m_frameNumber = frame;
    std::vector<std::shared_ptr<DisplayLink>> links;
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_links, [](const auto& weak) {
            auto link = weak.lock();
            return !link || !link->isValid();
        });
        for (const auto& weak : m_links) {
            if (auto link = weak.lock())
                links.push_back(std::move(link));
        }
    }
    // A link paused, invalidated or re-timed by an earlier callback of this frame sees that
    // change at once; links added during the frame tick from the next one on.
    for (const auto& link : links) {
        if (!link->m_fn || !link->isValid() || link->isPaused()
            || frame % static_cast<uint64_t>(link->frameInterval()) != 0)
            continue;
        link->m_timestamp = timestamp;
        link->m_fn();
    }
}

void RunLoop::runLayoutHook()
{
    std::function<void()> hook;
    {
        std::lock_guard lock(m_mutex);
        hook = m_layoutHook;
    }
    if (hook)
        hook();
}

bool RunLoop::hasActiveLinksLocked()
{
    for (const auto& weak : m_links) {
        auto link = weak.lock();
        if (link && link->isValid() && !link->isPaused())
            return true;
    }
    return false;
}

void RunLoop::realTurn()
{
    double now = realNow();
    while (fireOneTimer(now, false)) { }
    drainPosted();
    uint64_t frame = 0;
    {
        std::lock_guard lock(m_mutex);
        uint64_t current = static_cast<uint64_t>((realNow() - m_realEpoch) / kFrameDuration);
        if (current > m_lastRealFrame) {
            m_lastRealFrame = current;
            frame = current;
        }
    }
    if (frame)
        tickDisplayLinks(frame, m_realEpoch + static_cast<double>(frame) * kFrameDuration);
    runLayoutHook();
}

// Sleeps until something is posted, the next timer or display refresh is due, or the
// deadline passes (all on the real clock).
void RunLoop::waitForWork(double realDeadline)
{
    std::unique_lock lock(m_mutex);
    double wakeAt = realDeadline;
    if (!m_virtual) {
        if (!m_timerQueue.empty())
            wakeAt = std::min(wakeAt, m_timerQueue.begin()->first);
        if (hasActiveLinksLocked())
            wakeAt
                = std::min(wakeAt, m_realEpoch + static_cast<double>(m_lastRealFrame + 1) * kFrameDuration);
    }
    double wait = wakeAt - realNow();
    if (!m_posted.empty() || wait <= 0)
        return;
    // Traced, a wake-up that comes after the time asked for, less the thread's wait for a
    // processor meanwhile, is a part of its own: the time its timer fired late. Such a wait is no
    // work of the runtime's: on a virtual machine whose host holds its processors back, the
    // frame's thread sleeps on past its refresh with nothing of the process running.
    const bool traced = frametrace::enabled();
    const double queuedBefore = traced ? currentThreadRunQueueWaitSeconds() : 0;
    m_wake.wait_for(lock, std::chrono::duration<double>(wait), [this] { return !m_posted.empty(); });
    if (traced) {
        const double late = realNow() - wakeAt - (currentThreadRunQueueWaitSeconds() - queuedBefore);
        if (late > kLateWakeUp)
            frametrace::add("wake-late", late * 1e3);
    }
}

void RunLoop::runFor(double seconds)
{
    runUntil([] { return false; }, seconds);
}

bool RunLoop::runUntil(const std::function<bool()>& predicate, double timeout)
{
    if (!requireMainThread("runUntil"))
        return false;
    double deadline = realNow() + std::max(0.0, timeout);
    for (;;) {
        if (predicate && predicate())
            return true;
        if (isVirtual()) {
            drainPosted();
            runLayoutHook();
        } else {
            realTurn();
        }
        if (predicate && predicate())
            return true;
        if (realNow() >= deadline)
            return false;
        waitForWork(deadline);
    }
}

size_t RunLoop::runPending()
{
    if (!requireMainThread("runPending"))
        return 0;
    return drainPosted();
}

void RunLoop::useVirtualClock(double startSeconds)
{
    if (!requireMainThread("useVirtualClock"))
        return;
    std::lock_guard lock(m_mutex);
    double oldNow = nowLocked();
    m_virtual = true;
    m_virtualNow = startSeconds;
    m_virtualFrame = 0;
    m_frameNumber = 0;
    // Pending timers keep the time they had left.
    std::set<std::pair<double, TimerId>> queue;
    for (auto& [id, timer] : m_timers) {
        timer.due = startSeconds + std::max(0.0, timer.due - oldNow);
        queue.emplace(timer.due, id);
    }
    m_timerQueue = std::move(queue);
}

void RunLoop::useRealClock()
{
    if (!requireMainThread("useRealClock"))
        return;
    {
        std::lock_guard lock(m_mutex);
        if (!m_virtual)
            return;
        double oldNow = m_virtualNow;
        m_virtual = false;
        double now = realNow();
        std::set<std::pair<double, TimerId>> queue;
        for (auto& [id, timer] : m_timers) {
            timer.due = now + std::max(0.0, timer.due - oldNow);
            queue.emplace(timer.due, id);
        }
        m_timerQueue = std::move(queue);
        m_lastRealFrame = static_cast<uint64_t>((now - m_realEpoch) / kFrameDuration);
        m_frameNumber = m_lastRealFrame;
    }
    m_wake.notify_all();
}

void RunLoop::stepFrame()
{
    if (!requireMainThread("stepFrame"))
        return;
    double target;
    uint64_t frame;
    {
        std::lock_guard lock(m_mutex);
        if (!m_virtual) {
            systemLog("RunLoop: stepFrame needs the virtual clock; ignored");
            return;
        }
        target = m_virtualNow + kFrameDuration;
        frame = ++m_virtualFrame;
    }
    while (fireOneTimer(target, true)) { }
    {
        std::lock_guard lock(m_mutex);
        m_virtualNow = std::max(m_virtualNow, target);
    }
    drainPosted();
    tickDisplayLinks(frame, target);
    runLayoutHook();
}

void RunLoop::advance(double seconds)
{
    if (!requireMainThread("advance"))
        return;
    double target;
    {
        std::lock_guard lock(m_mutex);
        if (!m_virtual) {
            systemLog("RunLoop: advance needs the virtual clock; ignored");
            return;
        }
        target = m_virtualNow + std::max(0.0, std::isfinite(seconds) ? seconds : 0.0);
    }
    // Each timer fires at its own time, and the closures it posts run before the next one.
    while (fireOneTimer(target, true))
        drainPosted();
    {
        std::lock_guard lock(m_mutex);
        m_virtualNow = std::max(m_virtualNow, target);
    }
    drainPosted();
    runLayoutHook();
}

std::optional<double> RunLoop::nextTimerDue() const
{
    std::lock_guard lock(m_mutex);
    if (m_timerQueue.empty())
        return std::nullopt;
    return m_timerQueue.begin()->first;
}

bool RunLoop::hasPosted() const
{
    std::lock_guard lock(m_mutex);
    return !m_posted.empty();
}

void RunLoop::discardAll()
{
    std::deque<Posted> posted;
    std::map<TimerId, Timer> timers;
    std::vector<std::weak_ptr<DisplayLink>> links;
    {
        std::lock_guard lock(m_mutex);
        posted.swap(m_posted);
        timers.swap(m_timers);
        m_timerQueue.clear();
        links.swap(m_links);
    }
    for (const auto& weak : links) {
        if (auto link = weak.lock())
            link->invalidate();
    }
    // The closures are destroyed here, outside the lock: their captures may post again.
}

DisplayLink::DisplayLink(Token, std::function<void()> fn, int frameInterval)
    : m_fn(std::move(fn))
{
    setFrameInterval(frameInterval);
}

void DisplayLink::setFrameInterval(int frameInterval)
{
    m_frameInterval = std::max(1, frameInterval);
}

} // namespace platform
