#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// Seconds since 1970 (UTC), the device clock that countdowns and timestamps read. By default
// the system clock; once a test sets an epoch, the clock reads that epoch plus the time the
// main run loop's clock has moved since, so texts computed from it are repeatable. Main
// thread for the setters; any thread reads.
double wallClockNow();
// From now on the wall clock reads `secondsSince1970` at the run loop's current time.
void setWallClockEpoch(double secondsSince1970);
// Back to the system clock.
void useSystemWallClock();

// The one 32-bit random source the screens draw from. Tests install a source of their own;
// an empty function restores the default (seeded from the system). Returns the previous one.
uint32_t random32();
std::function<uint32_t()> setRandomSource(std::function<uint32_t()> source);

} // namespace platform
