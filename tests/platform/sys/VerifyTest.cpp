/*
 * VESKO_VERIFY lets a held condition pass, and for a broken one prints its text, file and line,
 * then dies.
 */
#include "platform/sys/Verify.h"

#include <gtest/gtest.h>

namespace {

TEST(VerifyTest, AHeldConditionPassesAndABrokenOneLogsWhereItFailedAndAborts)
{
    int calls = 0;
    VESKO_VERIFY(++calls == 1);
    EXPECT_EQ(calls, 1) << "the condition is evaluated once";
    EXPECT_DEATH(
        VESKO_VERIFY(calls == 2), R"(VESKO_VERIFY\(calls == 2\) failed at .*VerifyTest\.cpp:[0-9]+)");
}

} // namespace
