#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/views/Touch.h"

namespace platform {
class View;
}

namespace vesko {

// The touches of one platform callback as parallel arrays. Up to ten touches live in inline
// storage, so an ordinary batch never allocates; larger ones take all four arrays from the
// heap. The touch system rewrites the arrays in place (ids become slot numbers, moves are
// compacted to the front).
class TouchBatch {
public:
    static constexpr int kInlineCapacity = 10;

    // A batch of `count` touches (negative counts as 0), contents unset.
    explicit TouchBatch(int count);
    // One entry per touch of the set, in its order: the touch's identity, its location in
    // `view` times the content scale (backing-store pixels), its event time.
    TouchBatch(const platform::TouchSet& touches, const platform::View* view, double contentScale);
    TouchBatch(const TouchBatch&) = delete;
    TouchBatch& operator=(const TouchBatch&) = delete;

    int count() const { return m_count; }
    int capacity() const { return m_capacity; }
    int64_t* ids() { return m_ids; }
    float* xs() { return m_xs; }
    float* ys() { return m_ys; }
    double* timestamps() { return m_timestamps; }
    const int64_t* ids() const { return m_ids; }
    const float* xs() const { return m_xs; }
    const float* ys() const { return m_ys; }
    const double* timestamps() const { return m_timestamps; }

    // Fills entry i (0 <= i < count).
    void set(int i, int64_t id, float x, float y, double timestamp);

private:
    int m_count { 0 };
    int m_capacity { kInlineCapacity };
    int64_t* m_ids;
    float* m_xs;
    float* m_ys;
    double* m_timestamps;
    int64_t m_inlineIds[kInlineCapacity];
    float m_inlineXs[kInlineCapacity];
    float m_inlineYs[kInlineCapacity];
    double m_inlineTimestamps[kInlineCapacity];
    std::unique_ptr<int64_t[]> m_heapIds;
    std::unique_ptr<float[]> m_heapXs;
    std::unique_ptr<float[]> m_heapYs;
    std::unique_ptr<double[]> m_heapTimestamps;
};

// One slot: a finger from its begin to its end or cancel. Slots are reused, never removed,
// so the numbers scripts see stay small.
struct TouchRecord {
    int64_t id { 0 };
    int64_t index { 0 };
    float x { 0 }, y { 0 };
    float minX { 0 }, maxX { 0 }, minY { 0 }, maxY { 0 };
    bool movePending { false };
    bool active { false };
    double startTime { 0 };
};

// Turns the game view's touch callbacks into the game's touch events: begin 0, end 1, move 2,
// cancel 3, tap 4. Every finger gets the lowest free slot number; positions reach scripts in
// view points; moves under 0.01 points are dropped; move events may take 10 ms of script time
// per frame, after which the latest position of each moving finger waits for the next frame.
// Main thread only.
class TouchSystem {
public:
    enum EventType : int { Begin = 0, End = 1, Move = 2, Cancel = 3, Tap = 4 };

    // Where events go: the native context's script delivery.
    using Sink
        = std::function<void(int type, int count, const int64_t* ids, const float* xs, const float* ys)>;
    // A monotonic clock in nanoseconds; the move budget is measured with it.
    using Clock = std::function<int64_t()>;

    static constexpr double kMoveBudgetMs = 10.0;

    // Disabled until init. Without a clock the steady clock is used.
    explicit TouchSystem(Sink sink, Clock clock = {});

    bool init();
    bool isEnabled() const { return m_enabled; }
    // First step of every frame: restores the budget and sends the deferred moves.
    void update();

    void touchesBegin(TouchBatch& batch);
    void touchesMove(TouchBatch& batch);
    void touchesEnd(TouchBatch& batch);
    void touchesCancel(TouchBatch& batch);
    // The application went to the background: every finger that is down is cancelled.
    void cancelAllTouches();

    // The active slot of `identity`; with create, a free (or new) slot for it. `created` tells
    // which happened.
    TouchRecord* findOrAddTouch(int64_t identity, bool create, bool* created = nullptr);

    int activeCount() const { return m_activeCount; }
    bool movesPending() const { return m_movesPending; }
    double moveBudgetMs() const { return m_moveBudgetMs; }
    const std::vector<TouchRecord>& records() const { return m_records; }

private:
    void send(int type, int count, const int64_t* ids, const float* xs, const float* ys);
    // A move call, timed and charged against the frame's budget.
    void sendMoves(int count, const int64_t* ids, const float* xs, const float* ys);
    void toViewPoints(TouchBatch& batch) const;
    void beginRecord(TouchRecord& record, float x, float y, double timestamp);

    Sink m_sink;
    Clock m_clock;
    bool m_enabled { false };
    std::vector<TouchRecord> m_records;
    int m_activeCount { 0 };
    bool m_tapCandidate { false };
    bool m_movesPending { false };
    double m_moveBudgetMs { 0 };
};

} // namespace vesko
