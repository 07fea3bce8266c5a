#pragma once

#include <cstdint>
#include <vector>

namespace vesko {

class NativeContext;

// One platform touch event: the touches' ids, positions in pixels (location in the view
// times the content scale) and timestamps.
struct TouchBatch {
    std::vector<int64_t> ids;
    std::vector<float> xs;
    std::vector<float> ys;
    std::vector<double> timestamps;
    float contentScale { 1 };

    int count() const { return static_cast<int>(ids.size()); }
};

// The native context's touch system.
//
// Minimal version: touches are handed to the game as they come (begin 0, end 1, move 2,
// cancel 3), without the per-frame move budget and tap detection of the full system, which
// replaces this file.
class TouchSystem {
public:
    explicit TouchSystem(NativeContext* context);

    bool init();
    bool isEnabled() const { return m_enabled; }
    // Once per frame, first step of the frame function.
    void update();

    void touchesBegin(const TouchBatch& batch);
    void touchesMove(const TouchBatch& batch);
    void touchesEnd(const TouchBatch& batch);
    void touchesCancel(const TouchBatch& batch);
    // Sends a cancel for every active touch and forgets them.
    void cancelAllTouches();

    const std::vector<int64_t>& activeTouches() const { return m_active; }

private:
    void deliver(int type, const TouchBatch& batch);

    NativeContext* m_context;
    bool m_enabled { false };
    std::vector<int64_t> m_active;
};

} // namespace vesko
