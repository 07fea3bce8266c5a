/*
 * Forwards every call to the process's main run loop, so all instances drive one shared loop and
 * clock. Construction and destruction both discard whatever is queued, so work from one test never
 * runs under another.
 */
#include "tests/support/SteppedRunLoop.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/WallClock.h"

namespace vesko::test {

namespace {

platform::RunLoop& loop()
{
    return platform::RunLoop::main();
}

} // namespace

SteppedRunLoop::SteppedRunLoop()
{
    // Discarded before switching clocks, so nothing queued earlier runs on the virtual clock.
    loop().discardAll();
    loop().useVirtualClock(0);
}

SteppedRunLoop::~SteppedRunLoop()
{
    loop().discardAll();
    loop().useRealClock();
    // A wall clock pinned to the virtual clock would drift with the real one from now on.
    platform::useSystemWallClock();
}

void SteppedRunLoop::step(int frames)
{
    for (int i = 0; i < frames; ++i)
        loop().stepFrame();
}

void SteppedRunLoop::advance(double seconds)
{
    loop().advance(seconds);
}

bool SteppedRunLoop::stepUntil(const std::function<bool()>& predicate, int maxFrames)
{
    // Checks before each frame: a predicate already true returns with zero frames. Otherwise at
    // most maxFrames frames run (600 by default, 10 s at 1/60 s), with one last check after the
    // final frame.
    for (int i = 0; i < maxFrames; ++i) {
        if (predicate())
            return true;
        loop().stepFrame();
    }
    return predicate();
}

void SteppedRunLoop::drain()
{
    loop().runPending();
}

bool SteppedRunLoop::waitFor(const std::function<bool()>& predicate, double timeoutSeconds)
{
    return loop().runUntil(predicate, timeoutSeconds);
}

double SteppedRunLoop::now() const
{
    return loop().now();
}

uint64_t SteppedRunLoop::frame() const
{
    return loop().frameNumber();
}

} // namespace vesko::test
