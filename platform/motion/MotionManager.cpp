/*
 * Runs one repeating main-run-loop timer per sensor channel. A start call builds a tick with
 * sampler, and run replaces any earlier timer and tick for that sensor. Each tick either takes a
 * waiting failure from MotionHardware or reads the sensor, then posts the handler call. Stopping
 * cancels the timer and clears the tick but keeps the interval.
 */
#include "platform/motion/MotionManager.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// One sample of a sensor: the reading, or the failure the hardware was told to give.
template <typename Reading, typename Handler>
std::function<void()> sampler(MotionSensor sensor, Reading (*read)(), Handler handler)
{
    return [sensor, read, handler = std::move(handler)]() {
        std::optional<MotionError> failure = MotionHardware::shared().takeFailure(sensor);
        if (failure) {
            RunLoop::main().post([handler, error = *failure]() { handler(nullptr, &error); });
            return;
        }
        // The reading is taken when the tick fires, not when the posted call runs. The posted call
        // holds its own copy of the handler and never touches the manager.
        RunLoop::main().post([handler, reading = read()]() { handler(&reading, nullptr); });
    };
}

Acceleration readAcceleration()
{
    return MotionHardware::shared().acceleration();
}

RotationRate readRotationRate()
{
    return MotionHardware::shared().rotationRate();
}

Attitude readAttitude()
{
    return MotionHardware::shared().attitude();
}

} // namespace

MotionManager::~MotionManager()
{
    for (Channel& channel : m_channels) {
        if (channel.timer)
            RunLoop::main().cancelTimer(channel.timer);
    }
}

void MotionManager::setUpdateInterval(MotionSensor sensor, double seconds)
{
    Channel& c = channel(sensor);
    // NaN and infinite intervals fall back to the minimum, as do short ones: 0.001 becomes 0.01.
    c.interval = std::isfinite(seconds) ? std::max(seconds, kMinimumInterval) : kMinimumInterval;
    if (c.timer) {
        RunLoop::main().cancelTimer(c.timer);
        schedule(c);
    }
}

void MotionManager::schedule(Channel& channel)
{
    // The tick is copied: the timer must not reach into a channel that a stop has reset.
    channel.timer = RunLoop::main().addTimer(channel.interval, true, channel.tick);
}

void MotionManager::run(MotionSensor sensor, std::function<void()> tick)
{
    // An absent sensor leaves any earlier timer and handler for it as they were.
    if (!isAvailable(sensor))
        return;
    Channel& c = channel(sensor);
    if (c.timer)
        RunLoop::main().cancelTimer(c.timer);
    c.tick = std::move(tick);
    schedule(c);
}

void MotionManager::startAccelerometerUpdates(AccelerometerHandler handler)
{
    run(MotionSensor::Accelerometer,
        sampler(MotionSensor::Accelerometer, readAcceleration, std::move(handler)));
}

void MotionManager::startGyroUpdates(GyroHandler handler)
{
    run(MotionSensor::Gyroscope, sampler(MotionSensor::Gyroscope, readRotationRate, std::move(handler)));
}

void MotionManager::startDeviceMotionUpdates(DeviceMotionHandler handler)
{
    run(MotionSensor::DeviceMotion, sampler(MotionSensor::DeviceMotion, readAttitude, std::move(handler)));
}

void MotionManager::stopUpdates(MotionSensor sensor)
{
    Channel& c = channel(sensor);
    if (c.timer)
        RunLoop::main().cancelTimer(c.timer);
    c.timer = 0;
    c.tick = nullptr;
}

} // namespace platform
