/*
 * Wraps a location manager for compass headings. startCompress stores one block and starts updates
 * if they are not already running. stopCompress stops them, and each heading update calls the
 * stored block.
 */
#include "rt2/iOS/input/VeskoSensorReceiver.h"

VeskoSensorReceiver::VeskoSensorReceiver()
    : m_manager(std::make_unique<platform::LocationManager>())
    , m_headingAvailable(platform::LocationManager::headingAvailable())
{
    // The manager is ours and dies with us, so its delegate may point back here.
    m_manager->setDelegate(
        [this](const platform::Heading& heading) { locationManagerDidUpdateHeading(heading); });
}

bool VeskoSensorReceiver::startCompress(CompassBlock block)
{
    if (!m_headingAvailable)
        return false;
    // A second start replaces the block without restarting the updates.
    m_compassReceiver = std::move(block);
    if (!m_compressActive) {
        m_manager->setHeadingFilter(1.0);
        m_manager->startUpdatingHeading();
        m_compressActive = true;
    }
    return true;
}

void VeskoSensorReceiver::stopCompress()
{
    // Without a compass, or while stopped, there is nothing to stop.
    if (m_headingAvailable && m_compressActive) {
        m_manager->stopUpdatingHeading();
        m_compressActive = false;
    }
}

void VeskoSensorReceiver::locationManagerDidUpdateHeading(const platform::Heading& heading)
{
    if (!m_compassReceiver)
        return;
    // A true heading of 0 or below falls back to the magnetic heading.
    double direction = heading.trueHeading > 0 ? heading.trueHeading : heading.magneticHeading;
    m_compassReceiver(direction, heading.headingAccuracy);
}
