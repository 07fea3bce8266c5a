#include <gtest/gtest.h>

#include "rt2/core/Log.h"
#include "tests/support/LogCapture.h"

TEST(Log, ThresholdDropsLowerLevels)
{
    vesko::test::LogCapture capture;
    vesko::setLogLevel(vesko::LOG_WARNING);
    vesko::logPrint(vesko::LOG_INFO, "quiet %d", 1);
    vesko::logPrint(vesko::LOG_WARNING, "loud %d", 2);
    EXPECT_FALSE(capture.contains("quiet 1"));
    EXPECT_TRUE(capture.contains(":WARNING:loud 2"));
}
