/*
 * Checks the sys_ process queries: CPU architecture against uname, the system version code packed
 * from the device version and cached, the development-build setting, thread naming read back
 * through pthreads, and sys_fopen on a temporary file, a missing path and a null path.
 */
#include "rt2/core/SysInfo.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <sys/utsname.h>
#include <thread>

#include "platform/sys/DeviceInfo.h"

namespace vesko {
namespace {

TEST(SysInfo, CpuArchitectureIsTheMachines)
{
    utsname name {};
    ASSERT_EQ(uname(&name), 0);
    EXPECT_STREQ(sys_getCpuArchitecture(), name.machine);
}

TEST(SysInfo, SystemVersionCodeComesFromTheDeviceVersion)
{
    // The code is computed once per process, from the version the device reports then.
    platform::DeviceInfo info = platform::deviceInfo();
    info.systemVersion = "15.4.1";
    platform::setDeviceInfo(info);
    // Major, minor and patch are packed into bits 24, 16 and 0: 15.4.1 gives 251658240 + 262144 +
    // 1 = 251920385.
    EXPECT_EQ(sys_getSystemVersionCode(), (15 << 24) + (4 << 16) + 1);
    info.systemVersion = "9";
    platform::setDeviceInfo(info);
    // Unchanged after the device reports "9", because the first result is kept.
    EXPECT_EQ(sys_getSystemVersionCode(), (15 << 24) + (4 << 16) + 1);
}

TEST(SysInfo, DevelopmentBuildIsASettingOffByDefault)
{
    EXPECT_FALSE(sys_isDevelopmentBuild());
    platform::setDevelopmentBuild(true);
    EXPECT_TRUE(sys_isDevelopmentBuild());
    // Restored, since the setting is process-wide.
    platform::setDevelopmentBuild(false);
}

TEST(SysInfo, SetThreadNameNamesTheCallingThread)
{
    std::thread worker([] {
        // 13 characters, within the 15 a Linux thread name can hold.
        sys_setThreadName("VeskoWorker-1");
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        EXPECT_STREQ(name, "VeskoWorker-1");
    });
    worker.join();
}

TEST(SysInfo, FopenOpensFiles)
{
    auto path = std::filesystem::temp_directory_path() / ("vesko_sys_fopen_" + std::to_string(getpid()));
    FILE* file = sys_fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("x", file);
    std::fclose(file);
    EXPECT_EQ(std::filesystem::file_size(path), 1u);
    std::filesystem::remove(path);
    // The file was just removed, so a path beneath it cannot open.
    EXPECT_EQ(sys_fopen((path / "missing").c_str(), "rb"), nullptr);
    EXPECT_EQ(sys_fopen(nullptr, "rb"), nullptr);
}

} // namespace
} // namespace vesko
