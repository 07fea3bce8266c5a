#include "platform/sys/LazyLibrary.h"

#include <cstring>
#include <gtest/gtest.h>

#include "tests/support/LogCapture.h"

// A library opened on first use that is not installed, or lacks a function, says so by name:
// a missing package must not show as a quiet failure of whatever needed it.
TEST(LazyLibrary, AMissingLibraryOrFunctionIsLoggedByName)
{
    vesko::test::LogCapture capture;
    EXPECT_EQ(platform::openLazyLibrary("libvesko-absent-test.so.7"), nullptr);
    EXPECT_TRUE(capture.contains("libvesko-absent-test.so.7"));

    void* zlib = platform::openLazyLibrary("libz.so.1");
    ASSERT_NE(zlib, nullptr);
    const char* (*missing)() = nullptr;
    EXPECT_FALSE(platform::lookUpLazyFunction(zlib, "libz.so.1", "zlibNoSuchFunction", missing));
    EXPECT_EQ(missing, nullptr);
    EXPECT_TRUE(capture.contains("zlibNoSuchFunction"));
    EXPECT_TRUE(capture.contains("libz.so.1"));
}

TEST(LazyLibrary, AFunctionFoundIsTheLibrarysOwn)
{
    void* zlib = platform::openLazyLibrary("libz.so.1");
    ASSERT_NE(zlib, nullptr);
    const char* (*version)() = nullptr;
    ASSERT_TRUE(platform::lookUpLazyFunction(zlib, "libz.so.1", "zlibVersion", version));
    // zlib's version text, as "1.2.13".
    EXPECT_EQ(std::strncmp(version(), "1.", 2), 0);
}
