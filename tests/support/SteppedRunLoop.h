#pragma once

#include <cstdint>
#include <functional>

namespace vesko::test {

// Puts the main run loop on its virtual clock for the lifetime of the object (starting at
// 0 s, frame 0). The destructor drops what the test left queued (closures, timers, display
// links), returns to the real clock and unpins the wall clock.
class SteppedRunLoop {
public:
    SteppedRunLoop();
    ~SteppedRunLoop();
    SteppedRunLoop(const SteppedRunLoop&) = delete;
    SteppedRunLoop& operator=(const SteppedRunLoop&) = delete;

    // Steps n frames of 1/60 s.
    void step(int frames = 1);
    // Moves the clock without frames, firing timers at their own times.
    void advance(double seconds);
    // Steps frames until the predicate holds; false after maxFrames frames without it.
    bool stepUntil(const std::function<bool()>& predicate, int maxFrames = 600);
    // Runs closures posted so far without moving the clock.
    void drain();
    // Waits in real time (without moving the clock) for closures posted from other threads
    // until the predicate holds; false after the timeout.
    bool waitFor(const std::function<bool()>& predicate, double timeoutSeconds = 10);

    double now() const;
    uint64_t frame() const;
};

} // namespace vesko::test
