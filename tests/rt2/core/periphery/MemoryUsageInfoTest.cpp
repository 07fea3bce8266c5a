/*
 * Tests MemoryUsageInfo, which reads resident and total memory through a Source of two callbacks
 * and keeps a low-memory state raised by the application's memory warning. The fixture's source
 * reports residentMB megabytes against a fixed 1000 MB total. A test changes residentMB between
 * reads of lowMemory to move the share in use. Sizes come back in megabytes.
 */
#include "rt2/core/periphery/MemoryUsageInfo.h"

#include <cstdint>
#include <gtest/gtest.h>

#include "platform/foundation/AppState.h"
#include "tests/support/LogCapture.h"

namespace {

// The source callbacks return bytes; the class reports them divided back into MB, so 1000 * kMB
// reads as 1000.
constexpr uint64_t kMB = 1024 * 1024;

class MemoryMonitor : public ::testing::Test {
protected:
    MemoryUsageInfo::Source source()
    {
        // The first callback captures this, so each read sees residentMB as it is at that moment;
        // the second is the total.
        return { [this] { return residentMB * kMB; }, [] { return 1000 * kMB; } };
    }

    uint64_t residentMB { 100 };
};

TEST_F(MemoryMonitor, AWarningMakesMemoryLowUntilUseFallsBelowFortyPercent)
{
    vesko::test::LogCapture log;
    MemoryUsageInfo info(source());
    EXPECT_DOUBLE_EQ(info.getTotalMemorySize(), 1000);
    EXPECT_DOUBLE_EQ(info.usedMemory(), 100);
    EXPECT_FALSE(info.lowMemory());

    // The warning reaches every live MemoryUsageInfo through the shared application and is logged
    // once.
    platform::Application::shared().receiveMemoryWarning();
    EXPECT_TRUE(info.lowMemory());
    EXPECT_EQ(log.count("_lowMemory = true;"), 1u);

    struct Step {
        uint64_t residentMB;
        bool low;
    };
    // 50 percent and exactly 40 percent keep it low; 39 percent clears it.
    for (Step step : { Step { 500, true }, Step { 400, true }, Step { 390, false }, Step { 500, false } }) {
        residentMB = step.residentMB;
        EXPECT_EQ(info.lowMemory(), step.low) << step.residentMB;
    }
    // Only the step that went from low to not low logs; the later 500 MB read stays false without
    // logging again.
    EXPECT_EQ(log.count("_lowMemory = false;"), 1u);
}

// A warning holds the state for exactly one lowMemory read. After that, the read compares usage:
// here 10 MB is 1 percent, well under forty, so the state clears.
TEST_F(MemoryMonitor, AWarningDuringTheLowStateIsConsumed)
{
    MemoryUsageInfo info(source());
    platform::Application::shared().receiveMemoryWarning();
    EXPECT_TRUE(info.lowMemory());

    residentMB = 10;
    platform::Application::shared().receiveMemoryWarning();
    EXPECT_TRUE(info.lowMemory()); // the fresh warning holds the state for this frame
    EXPECT_FALSE(info.lowMemory()); // and is gone by the next
}

// Resident 0 reads as 0 MB used. The first read is still true because of the warning, and the next
// read clears at 0 percent.
TEST_F(MemoryMonitor, AnUnreadableResidentSizeCountsAsNothingUsed)
{
    MemoryUsageInfo info(source());
    platform::Application::shared().receiveMemoryWarning();
    residentMB = 0;
    EXPECT_TRUE(info.lowMemory());
    EXPECT_DOUBLE_EQ(info.usedMemory(), 0);
    EXPECT_FALSE(info.lowMemory());
}

// The monitor made and destroyed first must no longer be reached by the warning; only the live one
// takes it.
TEST_F(MemoryMonitor, AMonitorStopsListeningWhenItGoes)
{
    {
        MemoryUsageInfo gone(source());
    }
    MemoryUsageInfo info(source());
    platform::Application::shared().receiveMemoryWarning();
    EXPECT_TRUE(info.lowMemory());
}

// The default source reads the real process and machine, so only relations are checked: some use,
// below the total, and not low without a warning.
TEST(MemoryUsageInfo, ReadsThisProcessAndTheMachine)
{
    MemoryUsageInfo info;
    EXPECT_GT(info.getTotalMemorySize(), 0);
    EXPECT_GT(info.usedMemory(), 0);
    EXPECT_LT(info.usedMemory(), info.getTotalMemorySize());
    EXPECT_FALSE(info.lowMemory());
}

} // namespace
