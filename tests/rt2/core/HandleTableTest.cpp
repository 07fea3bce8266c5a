#include "rt2/core/HandleTable.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace vesko {
namespace {

// Distinct, even, never-dereferenced pointers.
void* fakePointer(size_t i)
{
    return reinterpret_cast<void*>((i + 1) * 16);
}

class HandleTableTest : public testing::Test {
protected:
    // Hands out the first 4096 handles, filling the first allocation.
    void fill()
    {
        for (size_t i = 0; i < 4096; ++i)
            ASSERT_EQ(table.alloc(fakePointer(i)), static_cast<int>(i + 1));
        ASSERT_EQ(table.capacity(), 4096u);
    }

    HandleTable table;
};

TEST_F(HandleTableTest, HandlesStartAtOneAndMapToTheirPointers)
{
    EXPECT_EQ(table.get(1), nullptr);
    int a = table.alloc(fakePointer(0));
    int b = table.alloc(fakePointer(1));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(table.get(a), fakePointer(0));
    EXPECT_EQ(table.get(b), fakePointer(1));
    EXPECT_EQ(table.live(), 2u);
    for (int invalid : { 0, -1, 3, 1 << 30 })
        EXPECT_EQ(table.get(invalid), nullptr) << invalid;
    table.free(a);
    EXPECT_EQ(table.get(a), nullptr);
    EXPECT_FALSE(table.isValid(a));
}

TEST_F(HandleTableTest, GrowsWhileFewSlotsAreFree)
{
    fill();
    for (int h = 1; h <= 100; ++h)
        table.free(h);
    // 100 free slots are not enough for reuse: the table grows.
    EXPECT_EQ(table.alloc(fakePointer(5000)), 4097);
    EXPECT_EQ(table.capacity(), 8192u);
    // The grown table keeps its pointers.
    EXPECT_EQ(table.get(4096), fakePointer(4095));
    EXPECT_EQ(table.get(101), fakePointer(100));
}

TEST_F(HandleTableTest, ReusesOldestFreedSlotOnceMoreThan100AreFree)
{
    fill();
    std::vector<int> freed;
    for (int i = 0; i < 101; ++i) {
        int h = 4000 - i * 3;
        freed.push_back(h);
        table.free(h);
    }
    EXPECT_EQ(table.live(), 4096u - 101);
    EXPECT_EQ(table.alloc(fakePointer(7000)), freed[0]);
    // 100 free now: the next one grows again.
    EXPECT_EQ(table.alloc(fakePointer(7001)), 4097);
    // Then fresh slots until the grown table is full.
    EXPECT_EQ(table.alloc(fakePointer(7002)), 4098);
    EXPECT_EQ(table.get(freed[0]), fakePointer(7000));
}

TEST_F(HandleTableTest, ReuseFollowsTheFreeOrder)
{
    fill();
    for (int h = 200; h < 400; ++h)
        table.free(h);
    // 200 free: 100 reuses in free order (until only 100 are free), then growth.
    for (int h = 200; h < 300; ++h)
        EXPECT_EQ(table.alloc(fakePointer(h)), h);
    EXPECT_EQ(table.alloc(fakePointer(1)), 4097);
}

TEST_F(HandleTableTest, DoubleFreeAndUnknownHandlesChangeNothing)
{
    fill();
    table.free(10);
    table.free(10);
    table.free(0);
    table.free(-5);
    table.free(5000);
    EXPECT_EQ(table.live(), 4095u);
    for (int h = 11; h < 111; ++h)
        table.free(h);
    // 101 free, freed once each: the oldest (10) comes back exactly once.
    EXPECT_EQ(table.alloc(fakePointer(1)), 10);
    EXPECT_EQ(table.alloc(fakePointer(2)), 4097);
}

TEST_F(HandleTableTest, FreeListSurvivesEmptyingAndRefilling)
{
    fill();
    for (int h = 1; h <= 102; ++h)
        table.free(h);
    EXPECT_EQ(table.alloc(fakePointer(1)), 1);
    EXPECT_EQ(table.alloc(fakePointer(2)), 2);
    EXPECT_EQ(table.alloc(fakePointer(3)), 4097);
    // Fill the grown table and free enough to reuse again: 3..102 are still queued first.
    for (int i = 4098; i <= 8192; ++i)
        table.alloc(fakePointer(i));
    table.free(500);
    table.free(501);
    EXPECT_EQ(table.alloc(fakePointer(9)), 3);
}

TEST(LockedHandleTable, AllocAndFreeFromSeveralThreads)
{
    LockedHandleTable table;
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    std::vector<std::vector<int>> handles(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                int h = table.alloc(fakePointer(t * kPerThread + i));
                handles[t].push_back(h);
                if (i % 2)
                    table.free(handles[t][i - 1]);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(table.live(), size_t(kThreads * kPerThread / 2));
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 1; i < kPerThread; i += 2)
            EXPECT_EQ(table.get(handles[t][i]), fakePointer(t * kPerThread + i));
    }
}

} // namespace
} // namespace vesko
