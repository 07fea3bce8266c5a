// The files that hold media elements' data: URLs: shared by holders of the same bytes, removed
// with their last holder, bounded per run, and what earlier runs left removed.

#include "rt2/media/MediaDataFile.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/foundation/Paths.h"
#include "tests/support/TempHome.h"

namespace vesko {
namespace {

namespace fs = std::filesystem;

TEST(MediaDataFile, FilesGoWithTheirLastHolderAndTheRunKeepsItsBound)
{
    test::TempHome home;
    const std::vector<uint8_t> a(1000, 1), b(3000, 2), c(500, 3);
    const std::string first = storeMediaData(a.data(), a.size());
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(storeMediaData(a.data(), a.size()), first) << "the same bytes are one file";
    EXPECT_EQ(fs::file_size(first), a.size());
    EXPECT_EQ(fs::path(first).parent_path().string(), mediaDataRunFolder());
    releaseMediaData(first);
    EXPECT_TRUE(fs::exists(first)) << "a holder is left";
    releaseMediaData(first);
    EXPECT_FALSE(fs::exists(first));
    releaseMediaData(first); // once too often: nothing
    EXPECT_EQ(mediaDataRunBytes(), 0u);

    setMediaDataRunBound(4000);
    const std::string kept = storeMediaData(a.data(), a.size());
    ASSERT_FALSE(kept.empty());
    const std::string second = storeMediaData(b.data(), b.size());
    EXPECT_FALSE(second.empty()) << "up to the bound";
    EXPECT_TRUE(storeMediaData(c.data(), c.size()).empty()) << "beyond the run's bound";
    releaseMediaData(kept);
    const std::string after = storeMediaData(c.data(), c.size());
    EXPECT_FALSE(after.empty()) << "room again once a file went";
    releaseMediaData(second);
    releaseMediaData(after);
    EXPECT_EQ(mediaDataRunBytes(), 0u);
    setMediaDataRunBound(0);
    EXPECT_EQ(storeMediaData(nullptr, 0), "");
}

// A folder of a run that ended (no process holds its lock) and files of the older flat layout
// go at the next start; this run's own folder stays, and goes at exit (not tested here).
TEST(MediaDataFile, WhatEndedRunsLeftIsRemovedAtStart)
{
    test::TempHome home;
    const std::vector<uint8_t> bytes(64, 7);
    const std::string own = storeMediaData(bytes.data(), bytes.size());
    ASSERT_FALSE(own.empty());
    const fs::path root = fs::path(platform::Paths::tmp()) / "media-data";
    fs::create_directories(root / "run-1234567");
    std::ofstream(root / "run-1234567" / "lock") << "";
    std::ofstream(root / "run-1234567" / "0123abcd") << "old sound";
    std::ofstream(root / "d41d8cd98f00b204e9800998ecf8427e") << "flat file";
    sweepMediaData();
    EXPECT_FALSE(fs::exists(root / "run-1234567"));
    EXPECT_FALSE(fs::exists(root / "d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_TRUE(fs::exists(own));
    releaseMediaData(own);
}

} // namespace
} // namespace vesko
