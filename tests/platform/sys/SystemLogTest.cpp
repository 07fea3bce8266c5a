/*
 * Text passed to systemLog reaches the capturing sink, found by substring.
 */
#include "platform/sys/SystemLog.h"

#include <gtest/gtest.h>

#include "tests/support/LogCapture.h"

TEST(SystemLog, SinkReceivesLines)
{
    vesko::test::LogCapture capture;
    platform::systemLog("hello");
    EXPECT_TRUE(capture.contains("hello"));
}
