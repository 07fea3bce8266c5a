/*
 * Holds one process-wide simulated sensor state that tests or a host set and the managers sample;
 * setHeading also pushes the new heading to every updating LocationManager.
 */
#include "platform/motion/MotionHardware.h"

#include "platform/motion/LocationManager.h"

namespace platform {

MotionHardware& MotionHardware::shared()
{
    static MotionHardware hardware;
    return hardware;
}

// Replaces every field, the heading included, without going through setHeading, so no location
// manager hears of the reset.
void MotionHardware::reset()
{
    *this = MotionHardware();
}

bool MotionHardware::isAvailable(MotionSensor sensor) const
{
    return m_available[static_cast<size_t>(sensor)];
}

void MotionHardware::setAvailable(MotionSensor sensor, bool available)
{
    m_available[static_cast<size_t>(sensor)] = available;
}

void MotionHardware::setHeading(const Heading& heading)
{
    m_heading = heading;
    LocationManager::headingChanged(heading);
}

void MotionHardware::failNextSample(MotionSensor sensor, std::string description)
{
    m_failures[static_cast<size_t>(sensor)] = MotionError { std::move(description) };
}

std::optional<MotionError> MotionHardware::takeFailure(MotionSensor sensor)
{
    std::optional<MotionError> failure;
    // Swapping leaves the slot empty, so each failure is given out once.
    failure.swap(m_failures[static_cast<size_t>(sensor)]);
    return failure;
}

} // namespace platform
