#pragma once

#include <gtest/gtest.h>

#include "platform/sys/DeviceInfo.h"
#include "platform/ui/AppWindows.h"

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
