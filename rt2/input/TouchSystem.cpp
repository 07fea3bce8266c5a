/*
 * Maps one platform touch callback at a time into script touch events. Each callback arrives as a
 * TouchBatch of backing-store pixels. The batch is scaled to view points, each platform identity
 * is mapped to a reusable slot in m_records, and the same arrays are rewritten in place to carry
 * slot numbers and compacted entries to the sink. Moves go out at once while the per-frame budget
 * lasts. After that, each finger's latest position waits in its record with movePending set, and
 * update, the first step of every frame, sends those positions in one event and restores the
 * budget. A tap needs the only finger down, under 0.5 s and under 10 points of travel on each
 * axis.
 */
#include "rt2/input/TouchSystem.h"

#include <chrono>
#include <cmath>
#include <vector>

#include "platform/ui/views/View.h"
#include "rt2/core/gl/ScreenMetrics.h"

namespace vesko {

// ---- TouchBatch ----

TouchBatch::TouchBatch(int count)
    : m_count(count > 0 ? count : 0)
    , m_ids(m_inlineIds)
    , m_xs(m_inlineXs)
    , m_ys(m_inlineYs)
    , m_timestamps(m_inlineTimestamps)
{
    // Above ten touches, all four arrays move to the heap together. Otherwise capacity stays 10
    // and the pointers aim into the object itself, which is why copying is deleted.
    if (m_count > kInlineCapacity) {
        m_capacity = m_count;
        m_heapIds = std::make_unique<int64_t[]>(m_count);
        m_heapXs = std::make_unique<float[]>(m_count);
        m_heapYs = std::make_unique<float[]>(m_count);
        m_heapTimestamps = std::make_unique<double[]>(m_count);
        m_ids = m_heapIds.get();
        m_xs = m_heapXs.get();
        m_ys = m_heapYs.get();
        m_timestamps = m_heapTimestamps.get();
    }
}

TouchBatch::TouchBatch(const platform::TouchSet& touches, const platform::View* view, double contentScale)
    : TouchBatch(static_cast<int>(touches.size()))
{
    // Indexes the set positionally, and the count comes from its size.
    for (int i = 0; i < m_count; ++i) {
        const platform::Touch& touch = *touches[i];
        platform::Point location = touch.locationInView(view);
        set(i, touch.identifier(), static_cast<float>(location.x * contentScale),
            static_cast<float>(location.y * contentScale), touch.timestamp());
    }
}

// No bounds check is done: i must lie below count.
void TouchBatch::set(int i, int64_t id, float x, float y, double timestamp)
{
    m_ids[i] = id;
    m_xs[i] = x;
    m_ys[i] = y;
    m_timestamps[i] = timestamp;
}

// ---- TouchSystem ----

namespace {

int64_t steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Grows the box seen since the begin: one side per axis and position, as the slot has
// always done it.
void extendBounds(TouchRecord& record, float x, float y)
{
    // Because minX never exceeds maxX after beginRecord, a value below minX cannot also be above
    // maxX, so the else branches only skip an impossible case.
    if (record.minX > x)
        record.minX = x;
    else if (record.maxX < x)
        record.maxX = x;
    if (record.minY > y)
        record.minY = y;
    else if (record.maxY < y)
        record.maxY = y;
}

// kMinMove and kTapBox are in view points, and kTapSeconds is compared with differences of the
// platform's touch timestamps.
constexpr float kMinMove = 0.01f;
constexpr double kTapSeconds = 0.5;
constexpr float kTapBox = 10;

} // namespace

TouchSystem::TouchSystem(Sink sink, Clock clock)
    : m_sink(std::move(sink))
    , m_clock(clock ? std::move(clock) : Clock(steadyNanoseconds))
{
}

bool TouchSystem::init()
{
    // Clearing the records makes slot numbers start again at 0.
    m_enabled = true;
    m_moveBudgetMs = kMoveBudgetMs;
    m_activeCount = 0;
    m_tapCandidate = false;
    m_records.clear();
    return true;
}

void TouchSystem::send(int type, int count, const int64_t* ids, const float* xs, const float* ys)
{
    if (m_sink)
        m_sink(type, count, ids, xs, ys);
}

void TouchSystem::sendMoves(int count, const int64_t* ids, const float* xs, const float* ys)
{
    // The sink call's duration is charged in whole microseconds. For example, 2,345,678 ns becomes
    // 2345 µs, which takes 2.345 ms off the budget. The budget may go negative, and touchesMove
    // treats anything at or below 0 as spent.
    int64_t start = m_clock();
    send(Move, count, ids, xs, ys);
    int64_t elapsed = m_clock() - start;
    // Whole microseconds, as milliseconds.
    m_moveBudgetMs -= static_cast<double>(elapsed / 1000) / 1000.0;
}

void TouchSystem::toViewPoints(TouchBatch& batch) const
{
    float ratio = ScreenMetrics::getDevicePixelRatio();
    // A zero, negative, NaN or infinite ratio counts as 1. With a ratio of 2, pixel x 300 becomes
    // 150 points.
    if (!(ratio > 0) || !std::isfinite(ratio))
        ratio = 1;
    float r = 1.0f / ratio;
    for (int i = 0; i < batch.count(); ++i) {
        batch.xs()[i] *= r;
        batch.ys()[i] *= r;
    }
}

TouchRecord* TouchSystem::findOrAddTouch(int64_t identity, bool create, bool* created)
{
    if (created)
        *created = false;
    TouchRecord* freeSlot = nullptr;
    // One pass finds the finger's active slot or else the first free one, which gives the lowest
    // free slot number.
    for (TouchRecord& record : m_records) {
        if (record.active && record.id == identity)
            return &record;
        if (!record.active && !freeSlot)
            freeSlot = &record;
    }
    if (!create)
        return nullptr;
    if (!freeSlot) {
        TouchRecord record;
        // A new slot's index equals its position. push_back can reallocate, so a record pointer
        // stays valid only until a later call adds a slot.
        record.index = static_cast<int64_t>(m_records.size());
        m_records.push_back(record);
        freeSlot = &m_records.back();
    }
    freeSlot->movePending = false;
    freeSlot->active = true;
    freeSlot->id = identity;
    if (created)
        *created = true;
    // Counted only when a slot is claimed, not when an active one is found.
    ++m_activeCount;
    return freeSlot;
}

void TouchSystem::beginRecord(TouchRecord& record, float x, float y, double timestamp)
{
    record.x = x;
    record.y = y;
    record.minX = record.maxX = x;
    record.minY = record.maxY = y;
    record.movePending = false;
    record.startTime = timestamp;
}

void TouchSystem::touchesBegin(TouchBatch& batch)
{
    if (!m_enabled)
        return;
    toViewPoints(batch);
    // Fingers put down together are one touchstart with each of them changed, as in a browser.
    for (int i = 0; i < batch.count(); ++i) {
        // With create set, this never returns null.
        TouchRecord* record = findOrAddTouch(batch.ids()[i], true);
        beginRecord(*record, batch.xs()[i], batch.ys()[i], batch.timestamps()[i]);
        batch.ids()[i] = record->index;
    }
    if (batch.count() > 0)
        send(Begin, batch.count(), batch.ids(), batch.xs(), batch.ys());
    // True only if this begin leaves exactly one finger down. A second finger clears it, so
    // neither of the two can tap.
    m_tapCandidate = m_activeCount == 1;
}

void TouchSystem::touchesMove(TouchBatch& batch)
{
    if (!m_enabled)
        return;
    toViewPoints(batch);
    // Decided once per batch: every finger in it is either sent or kept. Deferral lasts until
    // update.
    bool deferred = m_movesPending || m_moveBudgetMs <= 0;
    m_movesPending = deferred;
    int outgoing = 0;
    for (int j = 0; j < batch.count(); ++j) {
        float x = batch.xs()[j];
        float y = batch.ys()[j];
        bool created = false;
        TouchRecord* record = findOrAddTouch(batch.ids()[j], true, &created);
        if (created) {
            // A finger we do not know (say, after the background cancelled it): it begins here.
            beginRecord(*record, x, y, batch.timestamps()[j]);
            batch.ids()[j] = record->index;
            // The unknown finger gets its own one-entry begin. tapCandidate is left as it was.
            send(Begin, 1, &batch.ids()[j], &batch.xs()[j], &batch.ys()[j]);
            continue;
        }
        if (deferred) {
            record->movePending = true;
            record->x = x;
            record->y = y;
        } else if (std::fabs(x - record->x) >= kMinMove || std::fabs(y - record->y) >= kMinMove) {
            batch.ids()[outgoing] = record->index;
            batch.xs()[outgoing] = x;
            batch.ys()[outgoing] = y;
            ++outgoing;
            record->x = x;
            record->y = y;
        }
        // Deferred and too-small moves still widen the tap box.
        extendBounds(*record, x, y);
    }
    if (outgoing > 0 && !deferred)
        sendMoves(outgoing, batch.ids(), batch.xs(), batch.ys());
}

void TouchSystem::update()
{
    if (!m_enabled)
        return;
    // The budget is restored even when nothing waits.
    m_moveBudgetMs = kMoveBudgetMs;
    if (!m_movesPending)
        return;
    m_movesPending = false;
    TouchBatch batch(static_cast<int>(m_records.size()));
    int count = 0;
    for (TouchRecord& record : m_records) {
        if (!record.active || !record.movePending)
            continue;
        record.movePending = false;
        // The timestamp is 0 because the sink takes no times.
        batch.set(count++, record.index, record.x, record.y, 0);
    }
    if (count > 0)
        sendMoves(count, batch.ids(), batch.xs(), batch.ys());
}

void TouchSystem::touchesEnd(TouchBatch& batch)
{
    if (!m_enabled)
        return;
    toViewPoints(batch);
    // Fingers lifted together are one touchend with each of them changed, as in a browser; the
    // taps among them follow it. The batch is compacted to the fingers known.
    std::vector<bool> taps(static_cast<size_t>(batch.count()), false);
    int ended = 0;
    for (int i = 0; i < batch.count(); ++i) {
        // Fingers without an active slot are skipped, and nothing is created for them.
        TouchRecord* record = findOrAddTouch(batch.ids()[i], false);
        if (!record)
            continue;
        float x = batch.xs()[i];
        float y = batch.ys()[i];
        extendBounds(*record, x, y);
        // taps is indexed by the compacted position. For example, a finger down at 1.0 s and up at
        // 1.3 s with a 4 by 6 point box taps if it was the only finger at its begin.
        taps[static_cast<size_t>(ended)] = batch.timestamps()[i] - record->startTime < kTapSeconds
            && m_tapCandidate && record->maxX - record->minX < kTapBox
            && record->maxY - record->minY < kTapBox;
        batch.ids()[ended] = record->index;
        batch.xs()[ended] = x;
        batch.ys()[ended] = y;
        ++ended;
        record->active = false;
        record->movePending = false;
        --m_activeCount;
    }
    if (ended == 0)
        return;
    send(End, ended, batch.ids(), batch.xs(), batch.ys());
    // Each tap is its own one-finger event, sent after the shared end.
    for (int i = 0; i < ended; ++i) {
        if (taps[static_cast<size_t>(i)])
            send(Tap, 1, &batch.ids()[i], &batch.xs()[i], &batch.ys()[i]);
    }
}

void TouchSystem::touchesCancel(TouchBatch& batch)
{
    if (!m_enabled)
        return;
    toViewPoints(batch);
    int cancelled = 0;
    // Cancelled fingers never tap, and their positions do not widen any box.
    for (int i = 0; i < batch.count(); ++i) {
        TouchRecord* record = findOrAddTouch(batch.ids()[i], false);
        if (!record)
            continue;
        batch.ids()[cancelled] = record->index;
        batch.xs()[cancelled] = batch.xs()[i];
        batch.ys()[cancelled] = batch.ys()[i];
        ++cancelled;
        record->active = false;
        record->movePending = false;
        --m_activeCount;
    }
    if (cancelled > 0)
        send(Cancel, cancelled, batch.ids(), batch.xs(), batch.ys());
}

void TouchSystem::cancelAllTouches()
{
    // One touchcancel with every finger changed.
    TouchBatch batch(static_cast<int>(m_records.size()));
    int count = 0;
    // Sends each finger's last stored position, deferred ones included. m_enabled is not checked
    // here.
    for (TouchRecord& record : m_records) {
        if (!record.active)
            continue;
        record.active = false;
        record.movePending = false;
        batch.set(count++, record.index, record.x, record.y, 0);
    }
    if (count > 0)
        send(Cancel, count, batch.ids(), batch.xs(), batch.ys());
    // The cancelled fingers' deferred moves are discarded, so update sends nothing for them.
    m_movesPending = false;
    m_activeCount = 0;
}

} // namespace vesko
