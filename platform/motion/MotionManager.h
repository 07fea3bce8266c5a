#pragma once

#include <array>
#include <functional>

#include "platform/foundation/RunLoop.h"
#include "platform/motion/MotionHardware.h"

namespace platform {

// The motion manager stand-in. Each sensor runs on a timer of its update interval; every tick
// samples the hardware and queues the handler call on the main run loop, as the hardware's
// thread hands readings to the main operation queue. A reading already queued is still
// delivered after its sensor stops, so owners must be ready for late readings. Main thread
// only.
class MotionManager {
public:
    // Exactly one of the two is set.
    using AccelerometerHandler = std::function<void(const Acceleration*, const MotionError*)>;
    using GyroHandler = std::function<void(const RotationRate*, const MotionError*)>;
    using DeviceMotionHandler = std::function<void(const Attitude*, const MotionError*)>;

    // Intervals below this are raised to it, as the hardware cannot go faster.
    static constexpr double kMinimumInterval = 0.01;

    MotionManager() = default;
    ~MotionManager();
    MotionManager(const MotionManager&) = delete;
    MotionManager& operator=(const MotionManager&) = delete;

    bool isAvailable(MotionSensor sensor) const { return MotionHardware::shared().isAvailable(sensor); }
    bool isActive(MotionSensor sensor) const { return channel(sensor).timer != 0; }
    double updateInterval(MotionSensor sensor) const { return channel(sensor).interval; }
    // Seconds between readings; takes effect at once for a running sensor.
    void setUpdateInterval(MotionSensor sensor, double seconds);

    // Nothing when the sensor is absent.
    void startAccelerometerUpdates(AccelerometerHandler handler);
    void startGyroUpdates(GyroHandler handler);
    void startDeviceMotionUpdates(DeviceMotionHandler handler);
    void stopUpdates(MotionSensor sensor);

private:
    struct Channel {
        double interval { 0.1 };
        TimerId timer { 0 };
        // Samples the hardware and queues the handler call.
        std::function<void()> tick;
    };

    Channel& channel(MotionSensor sensor) { return m_channels[static_cast<size_t>(sensor)]; }
    const Channel& channel(MotionSensor sensor) const { return m_channels[static_cast<size_t>(sensor)]; }
    void run(MotionSensor sensor, std::function<void()> tick);
    void schedule(Channel& channel);

    std::array<Channel, 4> m_channels;
};

} // namespace platform
