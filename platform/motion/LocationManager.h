#pragma once

#include <functional>
#include <memory>

#include "platform/motion/MotionHardware.h"

namespace platform {

// The location manager stand-in, for compass headings only. While it updates the heading, a
// hardware heading that moved by at least the filter (degrees) since the last one reported
// reaches the delegate through the main run loop; the first reading after the start goes out
// at once. Main thread only.
class LocationManager {
public:
    using HeadingDelegate = std::function<void(const Heading&)>;

    static bool headingAvailable() { return MotionHardware::shared().isHeadingAvailable(); }

    LocationManager();
    ~LocationManager();
    LocationManager(const LocationManager&) = delete;
    LocationManager& operator=(const LocationManager&) = delete;

    void setDelegate(HeadingDelegate delegate) { m_delegate = std::move(delegate); }
    double headingFilter() const { return m_headingFilter; }
    void setHeadingFilter(double degrees) { m_headingFilter = degrees; }
    bool isUpdatingHeading() const { return m_updating; }
    void startUpdatingHeading();
    void stopUpdatingHeading();

    // From the hardware: every manager that updates the heading.
    static void headingChanged(const Heading& heading);

private:
    void consider(const Heading& heading, bool first);

    HeadingDelegate m_delegate;
    double m_headingFilter { 1.0 };
    bool m_updating { false };
    Heading m_lastReported;
    // Queued delegate calls find the manager through this, and find nothing once it is gone.
    std::shared_ptr<LocationManager*> m_self;
};

} // namespace platform
