#pragma once

#include <gtest/gtest.h>
#include <ostream>

#include "platform/sys/DeviceInfo.h"
#include "platform/ui/layout/AppWindows.h"
#include "platform/ui/layout/Geometry.h"

namespace platform {

// Readable geometry in test failures.
inline void PrintTo(const Point& p, std::ostream* out)
{
    *out << "(" << p.x << ", " << p.y << ")";
}
inline void PrintTo(const Size& s, std::ostream* out)
{
    *out << s.width << " x " << s.height;
}
inline void PrintTo(const Rect& r, std::ostream* out)
{
    *out << "(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}

} // namespace platform

namespace vesko::test {

// Every view-layer test starts from the default device in portrait with no windows.
class UiTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

private:
    static void reset()
    {
        platform::setDeviceInfo(platform::DeviceInfo {});
        platform::resetViewLayerForTesting();
    }
};

} // namespace vesko::test
