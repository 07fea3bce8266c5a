#pragma once

#include <optional>
#include <string>

namespace platform {

struct Acceleration {
    double x { 0 }, y { 0 }, z { 0 };
};

struct RotationRate {
    double x { 0 }, y { 0 }, z { 0 };
};

// The device's orientation in radians.
struct Attitude {
    double yaw { 0 }, pitch { 0 }, roll { 0 };
};

// A compass reading in degrees; a true heading below 0 means none is known.
struct Heading {
    double magneticHeading { 0 };
    double trueHeading { -1 };
    double headingAccuracy { 0 };
};

struct MotionError {
    std::string description;
};

enum class MotionSensor { Accelerometer, Gyroscope, DeviceMotion, Magnetometer };

// What the device's motion and compass hardware offers, as tests or a host describe it: which
// sensors exist and what they read right now. The motion and location managers sample it.
// Everything is present by default, at rest, facing north. Main thread only.
class MotionHardware {
public:
    static MotionHardware& shared();
    // Back to the defaults; running managers keep running.
    void reset();

    bool isAvailable(MotionSensor sensor) const;
    void setAvailable(MotionSensor sensor, bool available);
    bool isHeadingAvailable() const { return m_headingAvailable; }
    void setHeadingAvailable(bool available) { m_headingAvailable = available; }

    const Acceleration& acceleration() const { return m_acceleration; }
    void setAcceleration(const Acceleration& value) { m_acceleration = value; }
    const RotationRate& rotationRate() const { return m_rotationRate; }
    void setRotationRate(const RotationRate& value) { m_rotationRate = value; }
    const Attitude& attitude() const { return m_attitude; }
    void setAttitude(const Attitude& value) { m_attitude = value; }

    const Heading& heading() const { return m_heading; }
    // Location managers that update the heading hear of a change at least as large as their
    // filter.
    void setHeading(const Heading& heading);

    // The next sample of `sensor` fails with this description instead of reading.
    void failNextSample(MotionSensor sensor, std::string description);
    // The failure waiting for `sensor`, taken.
    std::optional<MotionError> takeFailure(MotionSensor sensor);

private:
    MotionHardware() = default;

    bool m_available[4] { true, true, true, true };
    bool m_headingAvailable { true };
    Acceleration m_acceleration { 0, 0, -1 };
    RotationRate m_rotationRate;
    Attitude m_attitude;
    Heading m_heading;
    std::optional<MotionError> m_failures[4];
};

} // namespace platform
