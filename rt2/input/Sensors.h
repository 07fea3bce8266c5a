#pragma once

#include <set>

namespace vesko {

// The motion and compass sensors. Types: 1 accelerometer, 2 compass, 3 device motion,
// 4 gyroscope.
//
// Minimal version: it tracks which sensors are on; the readings come with the full system,
// which replaces this file.
class Sensors {
public:
    Sensors() = default;
    ~Sensors() { stopAll(); }

    void start(int type, int intervalKind);
    void stop(int type);
    // Stops every running sensor and remembers which ones ran.
    void stopAll();
    // Restarts the sensors that stopAll found running.
    void restart();

    bool isActive(int type) const { return m_active.count(type) != 0; }

private:
    std::set<int> m_active;
    std::set<int> m_stopped;
};

} // namespace vesko
