#pragma once

#include <functional>
#include <memory>

#include "platform/motion/LocationManager.h"

// The compass side of the sensors: heading updates of a location manager, handed to one block
// as (direction, accuracy) in degrees. Main thread only.
class VeskoSensorReceiver {
public:
    using CompassBlock = std::function<void(double direction, double accuracy)>;

    // Reads once whether the device has a compass.
    VeskoSensorReceiver();

    // NO without a compass; otherwise keeps the block and starts heading updates (filter one
    // degree) unless they run already.
    bool startCompress(CompassBlock block);
    void stopCompress();
    bool isActive() const { return m_compressActive; }
    bool headingAvailable() const { return m_headingAvailable; }

    // The location manager's delegate callback.
    void locationManagerDidUpdateHeading(const platform::Heading& heading);

private:
    std::unique_ptr<platform::LocationManager> m_manager;
    CompassBlock m_compassReceiver;
    bool m_headingAvailable { false };
    bool m_compressActive { false };
};
