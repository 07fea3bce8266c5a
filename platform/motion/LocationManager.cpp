/*
 * Delivers compass headings to the managers that asked for them. A manager adds itself to a shared
 * list when it starts, MotionHardware::setHeading fans each new heading out through
 * headingChanged, and consider filters by angle and posts the delegate call to the main run loop.
 * The filter measures from the last heading reported, not the last one seen: with a 1-degree
 * filter, readings of 0.4, 0.8 and 1.2 report only 1.2.
 */
#include "platform/motion/LocationManager.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/foundation/RunLoop.h"

namespace platform {

namespace {

// The managers that update the heading.
std::vector<LocationManager*>& updatingManagers()
{
    static std::vector<LocationManager*> managers;
    return managers;
}

double direction(const Heading& heading)
{
    // A true heading of 0 or below falls back to the magnetic one.
    return heading.trueHeading > 0 ? heading.trueHeading : heading.magneticHeading;
}

// The smaller angle between two directions, so that 359 to 0 is one degree.
double angleBetween(double a, double b)
{
    double d = std::fmod(std::fabs(a - b), 360.0);
    // 10 and 350 differ by 340, so 20 is returned; a non-finite difference counts as no movement.
    return std::isfinite(d) ? std::min(d, 360.0 - d) : 0;
}

} // namespace

LocationManager::LocationManager()
    : m_self(std::make_shared<LocationManager*>(this))
{
}

LocationManager::~LocationManager()
{
    stopUpdatingHeading();
}

void LocationManager::startUpdatingHeading()
{
    if (m_updating)
        return;
    m_updating = true;
    updatingManagers().push_back(this);
    consider(MotionHardware::shared().heading(), true);
}

void LocationManager::stopUpdatingHeading()
{
    if (!m_updating)
        return;
    m_updating = false;
    std::erase(updatingManagers(), this);
}

void LocationManager::headingChanged(const Heading& heading)
{
    std::vector<LocationManager*> managers = updatingManagers();
    for (LocationManager* manager : managers)
        manager->consider(heading, false);
}

void LocationManager::consider(const Heading& heading, bool first)
{
    if (!first && angleBetween(direction(heading), direction(m_lastReported)) < m_headingFilter)
        return;
    m_lastReported = heading;
    RunLoop::main().post([weak = std::weak_ptr<LocationManager*>(m_self), heading]() {
        // Locking fails once the manager has been destroyed, so a call still queued then does
        // nothing.
        std::shared_ptr<LocationManager*> self = weak.lock();
        if (self && (*self)->m_delegate)
            (*self)->m_delegate(heading);
    });
}

} // namespace platform
