/*
 * Tests Sensors, which starts and stops sensors on the shared MotionHardware fake and samples them
 * on the main run loop at a per-sensor interval. Each reading goes to the callback given at
 * construction as a command name and JSON data. The fixture records these as "command data"
 * strings and drives time with a SteppedRunLoop. The hardware fake is reset before and after each
 * test, and m_sensors is destroyed in TearDown before that reset.
 */
#include "rt2/input/Sensors.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/motion/MotionHardware.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SteppedRunLoop.h"

namespace {

using platform::MotionHardware;
using platform::MotionSensor;
using vesko::Sensors;

class SensorsTest : public ::testing::Test {
protected:
    void SetUp() override { MotionHardware::shared().reset(); }
    void TearDown() override
    {
        m_sensors.reset();
        MotionHardware::shared().reset();
    }

    // The events since the last call, as "command data".
    std::vector<std::string> events() { return std::exchange(m_events, {}); }
    // Counts the events that begin with command plus a space, then clears them all, counted or
    // not.
    size_t count(const std::string& command)
    {
        size_t n = 0;
        for (const std::string& event : m_events)
            n += event.starts_with(command + " ");
        m_events.clear();
        return n;
    }

    vesko::test::SteppedRunLoop m_loop;
    std::vector<std::string> m_events;
    // Initialized after m_loop and m_events, which are declared above it; its callback appends to
    // m_events through this.
    std::unique_ptr<Sensors> m_sensors
        = std::make_unique<Sensors>([this](std::string_view command, const std::string& data) {
              m_events.push_back(std::string(command) + " " + data);
          });
};

TEST_F(SensorsTest, ReadingsFollowTheIntervalUntilStop)
{
    MotionHardware::shared().setAcceleration({ 0.5, -0.25, -1 });
    // Interval 1 gives a reading every 0.02 s: five in 0.1 s.
    m_sensors->start(Sensors::Accelerometer, 1);
    m_loop.advance(0.1);
    std::vector<std::string> got = events();
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], "AccelerometerChange {\"x\":0.5,\"y\":-0.25,\"z\":-1.0}");

    // A second start while running only changes the interval.
    m_sensors->start(Sensors::Accelerometer, 3);
    // Interval 3 gives two readings in 0.4 s.
    m_loop.advance(0.4);
    EXPECT_EQ(count("AccelerometerChange"), 2u);

    m_sensors->stop(Sensors::Accelerometer);
    m_loop.advance(1);
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(m_sensors->flags(), 0x1);
}

TEST_F(SensorsTest, DeviceMotionArrivesInDegrees)
{
    // Radians come out as degrees: π/2 gives 90 and −π gives −180.
    MotionHardware::shared().setAttitude({ 3.141592653589793 / 2, 0, -3.141592653589793 });
    m_sensors->start(Sensors::DeviceMotion, 5);
    // With interval 5 the first reading comes at 0.2 s, not before.
    m_loop.advance(0.19);
    EXPECT_TRUE(events().empty());
    m_loop.advance(0.01);
    EXPECT_EQ(events(),
        std::vector<std::string> { "DeviceMotionChange {\"alpha\":90.0,\"beta\":0.0,\"gamma\":-180.0}" });
}

TEST_F(SensorsTest, CompassReportsChangesOfAtLeastOneDegree)
{
    // Stopping a compass that never started changes nothing.
    m_sensors->stop(Sensors::Compass);
    EXPECT_EQ(m_sensors->flags(), 0);

    MotionHardware::shared().setHeading({ 10, 0, 5 });
    m_sensors->start(Sensors::Compass, 1);
    EXPECT_EQ(m_sensors->flags(), 0x18);
    // The first compass reading is delivered by draining the loop, with no interval to wait for.
    m_loop.drain();
    // A true heading of 0 is none: the magnetic heading stands in.
    EXPECT_EQ(events(), std::vector<std::string> { "CompassChange {\"direction\":10.0,\"accuracy\":5.0}" });

    MotionHardware::shared().setHeading({ 10.5, 0, 5 });
    // A move from 10 to 10.5 is under one degree, so nothing is reported even after a second.
    m_loop.advance(1);
    EXPECT_TRUE(events().empty());
    // The true heading of 359.5 is no longer 0, so it is reported in place of the magnetic one.
    MotionHardware::shared().setHeading({ 10, 359.5, 3 });
    m_loop.drain();
    EXPECT_EQ(events(), std::vector<std::string> { "CompassChange {\"direction\":359.5,\"accuracy\":3.0}" });
}

TEST_F(SensorsTest, ResumeRestartsExactlyTheWantedSensors)
{
    m_sensors->start(Sensors::Accelerometer, 1);
    m_sensors->start(Sensors::Compass, 1);
    m_sensors->start(Sensors::Gyroscope, 1);
    m_sensors->stop(Sensors::Gyroscope);

    // stopAll halts every sensor but remembers which ones are wanted; the gyroscope, stopped by
    // hand, is not among them.
    m_sensors->stopAll();
    for (int type = 1; type <= 4; ++type)
        EXPECT_FALSE(m_sensors->isRunning(type)) << type;
    m_loop.advance(1);
    EXPECT_TRUE(events().empty());

    m_sensors->restart();
    EXPECT_TRUE(m_sensors->isRunning(Sensors::Accelerometer));
    EXPECT_TRUE(m_sensors->isRunning(Sensors::Compass));
    EXPECT_FALSE(m_sensors->isRunning(Sensors::DeviceMotion));
    EXPECT_FALSE(m_sensors->isRunning(Sensors::Gyroscope));
    // The interval survives the pause.
    m_loop.advance(0.1);
    // Interval 1 again gives five readings in 0.1 s.
    EXPECT_EQ(count("AccelerometerChange"), 5u);
}

TEST_F(SensorsTest, MissingSensorsAndFailuresAreNotRestarted)
{
    MotionHardware::shared().setAvailable(MotionSensor::DeviceMotion, false);
    m_sensors->start(Sensors::DeviceMotion, 1);
    // An unavailable sensor and an unknown type, 9, are both refused, so flags stay 0.
    m_sensors->start(9, 1);
    EXPECT_EQ(m_sensors->flags(), 0);

    vesko::test::LogCapture log;
    m_sensors->start(Sensors::Gyroscope, 1);
    // The failed sample stops the gyroscope and writes the log line checked below, and restart
    // leaves it stopped.
    MotionHardware::shared().failNextSample(MotionSensor::Gyroscope, "sensor unavailable");
    m_loop.advance(0.1);
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(log.contains("VeskoNative, startGyroscope sensor unavailable"));
    EXPECT_FALSE(m_sensors->isRunning(Sensors::Gyroscope));

    m_sensors->stopAll();
    m_sensors->restart();
    EXPECT_FALSE(m_sensors->isRunning(Sensors::Gyroscope));
}

// A reading sampled in the same turn as the stop is queued already when the stop comes; it
// must not reach the scripts, nor a Sensors object that is gone.
TEST_F(SensorsTest, ReadingsInFlightAtStopAreDropped)
{
    m_sensors->start(Sensors::Accelerometer, 1);
    platform::RunLoop::main().addTimer(0.02, false, [this] { m_sensors->stop(Sensors::Accelerometer); });
    m_loop.step(3);
    EXPECT_TRUE(events().empty());

    m_sensors->start(Sensors::Gyroscope, 1);
    platform::RunLoop::main().addTimer(0.02, false, [this] { m_sensors->stopAll(); });
    m_loop.step(3);
    EXPECT_TRUE(events().empty());

    m_sensors->restart();
    // The third round destroys the Sensors object from inside the timer; TearDown's reset then
    // finds the pointer already null.
    platform::RunLoop::main().addTimer(0.02, false, [this] { m_sensors.reset(); });
    m_loop.step(3);
    EXPECT_TRUE(events().empty());
}

} // namespace
