#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class VeskoSensorReceiver;

namespace platform {
class MotionManager;
enum class MotionSensor;
} // namespace platform

namespace vesko {

// The accelerometer, compass, device attitude and gyroscope for game scripts. Scripts start and
// stop them (types 1 to 4); every reading goes out as a global event ("AccelerometerChange",
// "CompassChange", "DeviceMotionChange", "GyroscopeChange") with a JSON data object. The
// application's pause stops the sensors and its resume starts again those scripts wanted.
//
// Readings come through the main queue and may be queued before a stop: each carries the
// generation of its sensor's run, and one from an earlier run (or for a Sensors object that is
// gone) is dropped. Main thread only.
class Sensors {
public:
    enum Type : int { Accelerometer = 1, Compass = 2, DeviceMotion = 3, Gyroscope = 4 };
    // Sends one global event: command and JSON data text.
    using GlobalEventSink = std::function<void(std::string_view command, const std::string& dataJson)>;

    explicit Sensors(GlobalEventSink sink);
    ~Sensors();
    Sensors(const Sensors&) = delete;
    Sensors& operator=(const Sensors&) = delete;

    // Interval kinds: 1 every 0.02 s, 2 every 0.06 s, anything else every 0.2 s. Unknown types
    // and sensors the device lacks are ignored.
    void start(int type, int intervalKind);
    void stop(int type);
    // Stops every sensor and keeps which ones scripts want.
    void stopAll();
    // Starts again every sensor scripts want.
    void restart();

    // Two bits per sensor: started at least once, and wanted by scripts.
    uint16_t flags() const { return m_flags; }
    // Whether the sensor's updates run.
    bool isRunning(int type) const;

    static double intervalForKind(int intervalKind);

private:
    struct Generations;

    void startMotion(int type);
    void stopMotion(int type);
    void startCompass();
    void motionFailed(int type, const std::string& description);
    void send(std::string_view command, const std::string& data);

    GlobalEventSink m_sink;
    std::unique_ptr<platform::MotionManager> m_motion;
    std::unique_ptr<VeskoSensorReceiver> m_compass;
    uint16_t m_flags { 0 };
    // Shared with the queued readings, which find it empty once this object is gone.
    std::shared_ptr<Generations> m_generations;
};

} // namespace vesko
