/*
 * Turns script start and stop requests into motion-manager and compass-receiver runs, and forwards
 * each reading as a compact JSON global event through the sink. m_flags keeps two bits per type: a
 * started bit, set on any start and never cleared, and a wanted bit, which stop and a failed
 * reading clear but stopAll keeps, so restart brings back just the wanted sensors. Each handler
 * captures a weak pointer to the shared Generations and the run counter current at its start.
 * Every stop moves that counter on, and the destructor clears the owner, so readings queued from
 * an earlier run find a mismatch and are dropped.
 */
#include "rt2/input/Sensors.h"

#include <array>
#include <cmath>
#include <initializer_list>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <utility>

#include "platform/motion/MotionManager.h"
#include "rt2/core/Log.h"
#include "rt2/iOS/input/VeskoSensorReceiver.h"

namespace vesko {

// Indexed directly by Type (1 to 4), hence five slots. owner is cleared by the destructor, so a
// handler that already holds the lock still finds nobody to send to.
struct Sensors::Generations {
    Sensors* owner;
    // One counter per type (index 0 unused); a stop moves it on.
    std::array<uint64_t, 5> runs {};
};

namespace {

// The (started, wanted) bits of each type.
constexpr uint16_t startedBit(int type)
{
    // The wanted bit is the next bit up, so Compass is 0x8 started and 0x10 wanted. Any other type
    // gives 0, and flag updates with it change nothing.
    switch (type) {
    case Sensors::Accelerometer:
        return 0x1;
    case Sensors::Compass:
        return 0x8;
    case Sensors::DeviceMotion:
        return 0x40;
    case Sensors::Gyroscope:
        return 0x200;
    }
    return 0;
}

constexpr uint16_t wantedBit(int type)
{
    return static_cast<uint16_t>(startedBit(type) << 1);
}

// Every non-motion type, Compass included, falls to Gyroscope, so only motion types are passed
// here.
platform::MotionSensor motionSensor(int type)
{
    switch (type) {
    case Sensors::Accelerometer:
        return platform::MotionSensor::Accelerometer;
    case Sensors::DeviceMotion:
        return platform::MotionSensor::DeviceMotion;
    default:
        return platform::MotionSensor::Gyroscope;
    }
}

bool isMotionType(int type)
{
    return type == Sensors::Accelerometer || type == Sensors::DeviceMotion || type == Sensors::Gyroscope;
}

// A JSON object of numbers, without spaces; a value that is not finite is written as null.
std::string numbersJson(std::initializer_list<std::pair<const char*, double>> members)
{
    // The default rapidjson Writer refuses NaN and infinity, which is why those values are written
    // as null instead.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (const auto& [name, value] : members) {
        writer.Key(name);
        if (std::isfinite(value))
            writer.Double(value);
        else
            writer.Null();
    }
    writer.EndObject();
    return buffer.GetString();
}

// For example, a yaw of 1.5707963 radians becomes 90 degrees.
double degrees(double radians)
{
    return radians / 3.141592653589793 * 180;
}

} // namespace

Sensors::Sensors(GlobalEventSink sink)
    : m_sink(std::move(sink))
    , m_motion(std::make_unique<platform::MotionManager>())
    , m_compass(std::make_unique<VeskoSensorReceiver>())
    , m_generations(std::make_shared<Generations>(Generations { this, {} }))
{
}

// stopAll ends the hardware updates and moves every run counter on before the owner is cleared.
Sensors::~Sensors()
{
    stopAll();
    m_flags &= static_cast<uint16_t>(
        ~(wantedBit(Accelerometer) | wantedBit(Compass) | wantedBit(DeviceMotion) | wantedBit(Gyroscope)));
    m_generations->owner = nullptr;
}

// Kinds 0, negative and 3 and above all give 0.2 s.
double Sensors::intervalForKind(int intervalKind)
{
    if (intervalKind == 1)
        return 0.02;
    if (intervalKind == 2)
        return 0.06;
    return 0.2;
}

// Asks the platform, not m_flags, so a sensor that failed or was never available reads false.
bool Sensors::isRunning(int type) const
{
    if (type == Compass)
        return m_compass->isActive();
    return isMotionType(type) && m_motion->isActive(motionSensor(type));
}

void Sensors::send(std::string_view command, const std::string& data)
{
    if (m_sink)
        m_sink(command, data);
}

// The interval is set before the updates start. An unavailable sensor sets no flags, so restart
// never tries it. The compass is checked and timed as the magnetometer, though its readings come
// from m_compass.
void Sensors::start(int type, int intervalKind)
{
    double interval = intervalForKind(intervalKind);
    if (isMotionType(type)) {
        platform::MotionSensor sensor = motionSensor(type);
        if (!m_motion->isAvailable(sensor))
            return;
        m_motion->setUpdateInterval(sensor, interval);
        startMotion(type);
    } else if (type == Compass) {
        if (!m_motion->isAvailable(platform::MotionSensor::Magnetometer))
            return;
        m_motion->setUpdateInterval(platform::MotionSensor::Magnetometer, interval);
        startCompass();
    }
}

void Sensors::startMotion(int type)
{
    // The flags are set even when the sensor is already active. In that case no new handler is
    // made, and the running one keeps its generation.
    m_flags |= startedBit(type) | wantedBit(type);
    platform::MotionSensor sensor = motionSensor(type);
    if (!m_motion->isAvailable(sensor) || m_motion->isActive(sensor))
        return;

    // Each handler keeps the run it belongs to; readings queued before a stop find a newer run.
    std::weak_ptr<Generations> weak = m_generations;
    // Read after any earlier stop moved it on. For example, after stopAll raised it from 0 to 1,
    // the new handlers keep 1.
    uint64_t generation = m_generations->runs[type];
    auto current = [weak, type, generation]() -> Sensors* {
        std::shared_ptr<Generations> generations = weak.lock();
        if (!generations || !generations->owner || generations->runs[type] != generation)
            return nullptr;
        return generations->owner;
    };

    switch (type) {
    case Accelerometer:
        m_motion->startAccelerometerUpdates(
            [current](const platform::Acceleration* reading, const platform::MotionError* error) {
                Sensors* self = current();
                if (!self)
                    return;
                // A failed or missing reading stops the sensor and clears its wanted bit, so
                // restart leaves it off.
                if (!reading || error)
                    return self->motionFailed(Accelerometer, error ? error->description : std::string());
                self->send("AccelerometerChange",
                    numbersJson({ { "x", reading->x }, { "y", reading->y }, { "z", reading->z } }));
            });
        break;
    case DeviceMotion:
        m_motion->startDeviceMotionUpdates(
            [current](const platform::Attitude* reading, const platform::MotionError* error) {
                Sensors* self = current();
                if (!self)
                    return;
                if (!reading || error)
                    return self->motionFailed(DeviceMotion, error ? error->description : std::string());
                // The attitude's yaw, pitch and roll are sent as alpha, beta and gamma in degrees.
                self->send("DeviceMotionChange",
                    numbersJson({ { "alpha", degrees(reading->yaw) }, { "beta", degrees(reading->pitch) },
                        { "gamma", degrees(reading->roll) } }));
            });
        break;
    case Gyroscope:
        m_motion->startGyroUpdates(
            [current](const platform::RotationRate* reading, const platform::MotionError* error) {
                Sensors* self = current();
                if (!self)
                    return;
                if (!reading || error)
                    return self->motionFailed(Gyroscope, error ? error->description : std::string());
                self->send("GyroscopeChange",
                    numbersJson({ { "x", reading->x }, { "y", reading->y }, { "z", reading->z } }));
            });
        break;
    }
}

void Sensors::motionFailed(int type, const std::string& description)
{
    stopMotion(type);
    m_flags &= static_cast<uint16_t>(~wantedBit(type));
    const char* name = type == Accelerometer ? "startAccelerometer"
        : type == DeviceMotion               ? "startDeviceMotion"
                                             : "startGyroscope";
    logPrint(LOG_ERROR, "VeskoNative, %s %s", name, description.c_str());
}

// The handler drops any reading whose Compass run counter has moved on since this start.
void Sensors::startCompass()
{
    m_flags |= startedBit(Compass) | wantedBit(Compass);
    std::weak_ptr<Generations> weak = m_generations;
    uint64_t generation = m_generations->runs[Compass];
    m_compass->startCompress([weak, generation](double direction, double accuracy) {
        std::shared_ptr<Generations> generations = weak.lock();
        if (!generations || !generations->owner || generations->runs[Compass] != generation)
            return;
        generations->owner->send(
            "CompassChange", numbersJson({ { "direction", direction }, { "accuracy", accuracy } }));
    });
}

// The platform is asked to stop only what this object started and is still running. The counter
// moves on in every case, which voids any queued reading.
void Sensors::stopMotion(int type)
{
    platform::MotionSensor sensor = motionSensor(type);
    if ((m_flags & startedBit(type)) && m_motion->isAvailable(sensor) && m_motion->isActive(sensor))
        m_motion->stopUpdates(sensor);
    ++m_generations->runs[type];
}

void Sensors::stop(int type)
{
    if (isMotionType(type)) {
        stopMotion(type);
        m_flags &= static_cast<uint16_t>(~wantedBit(type));
    } else if (type == Compass) {
        if (m_flags & startedBit(Compass))
            m_compass->stopCompress();
        ++m_generations->runs[Compass];
        m_flags &= static_cast<uint16_t>(~wantedBit(Compass));
    }
}

// Unlike stop, this keeps the wanted bits, so restart can resume the same set.
void Sensors::stopAll()
{
    stopMotion(Accelerometer);
    if (m_flags & startedBit(Compass))
        m_compass->stopCompress();
    ++m_generations->runs[Compass];
    stopMotion(DeviceMotion);
    stopMotion(Gyroscope);
}

// This goes straight to startMotion and startCompass, so the intervals set by the last start stay
// in effect.
void Sensors::restart()
{
    for (int type : { Accelerometer, Compass, DeviceMotion, Gyroscope }) {
        if (!(m_flags & wantedBit(type)))
            continue;
        if (type == Compass)
            startCompass();
        else
            startMotion(type);
    }
}

} // namespace vesko
