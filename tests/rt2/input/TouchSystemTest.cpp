#include "rt2/input/TouchSystem.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "rt2/core/gl/ScreenMetrics.h"

namespace {

using vesko::TouchBatch;
using vesko::TouchSystem;

struct Finger {
    int64_t identity;
    float x, y;
};

// A touch system whose events are written down as "type:id@x,y" (entries of one call joined by
// "+"), on a clock that the test moves and that each delivery can move too (a slow handler).
class TouchSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vesko::ScreenMetrics::reset();
        m_touch.init();
    }
    void TearDown() override { vesko::ScreenMetrics::reset(); }

    static void fill(TouchBatch& out, const std::vector<Finger>& fingers, double time = 0)
    {
        for (size_t i = 0; i < fingers.size(); ++i)
            out.set(static_cast<int>(i), fingers[i].identity, fingers[i].x, fingers[i].y, time);
    }
    void begin(const std::vector<Finger>& fingers, double time = 0)
    {
        TouchBatch b(static_cast<int>(fingers.size()));
        fill(b, fingers, time);
        m_touch.touchesBegin(b);
    }
    void move(const std::vector<Finger>& fingers, double time = 0)
    {
        TouchBatch b(static_cast<int>(fingers.size()));
        fill(b, fingers, time);
        m_touch.touchesMove(b);
    }
    void end(const std::vector<Finger>& fingers, double time = 0)
    {
        TouchBatch b(static_cast<int>(fingers.size()));
        fill(b, fingers, time);
        m_touch.touchesEnd(b);
    }
    void cancel(const std::vector<Finger>& fingers)
    {
        TouchBatch b(static_cast<int>(fingers.size()));
        fill(b, fingers);
        m_touch.touchesCancel(b);
    }
    // The events since the last call, one call per line ("; " between calls).
    std::string events()
    {
        std::string out;
        for (size_t i = 0; i < m_events.size(); ++i)
            out += (i ? "; " : "") + m_events[i];
        m_events.clear();
        return out;
    }

    std::vector<std::string> m_events;
    int64_t m_nowNs { 0 };
    int64_t m_handlerCostNs { 0 };
    TouchSystem m_touch {
        [this](int type, int count, const int64_t* ids, const float* xs, const float* ys) {
            std::ostringstream call;
            for (int i = 0; i < count; ++i)
                call << (i ? "+" : "") << type << ':' << ids[i] << '@' << xs[i] << ',' << ys[i];
            m_events.push_back(call.str());
            m_nowNs += m_handlerCostNs;
        },
        [this] { return m_nowNs; },
    };
};

TEST_F(TouchSystemTest, TapNeedsOneShortStillFinger)
{
    struct Case {
        const char* name;
        double hold;
        float driftX, driftY;
        bool tap;
    };
    const Case cases[] = {
        { "short and still", 0.2, 0, 0, true },
        { "drift just inside the box", 0.2, 9.9f, 9.9f, true },
        { "held half a second", 0.5, 0, 0, false },
        { "drifted 10 points in x", 0.2, 10, 0, false },
        { "drifted 10 points in y", 0.2, 0, 10, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        begin({ { 7, 100, 100 } }, 1.0);
        move({ { 7, 100 + c.driftX, 100 + c.driftY } }, 1.1);
        events();
        end({ { 7, 100, 100 } }, 1.0 + c.hold);
        EXPECT_EQ(events(), c.tap ? "1:0@100,100; 4:0@100,100" : "1:0@100,100");
    }

    // Two fingers of one batch are never a tap.
    begin({ { 1, 10, 10 }, { 2, 50, 50 } });
    EXPECT_EQ(events(), "0:0@10,10+0:1@50,50");
    end({ { 1, 10, 10 } }, 0.1);
    end({ { 2, 50, 50 } }, 0.1);
    EXPECT_EQ(events(), "1:0@10,10; 1:1@50,50");
}

// Fingers that change in one batch (a pinch put down or lifted at once) are one event with each
// of them changed, as a browser's touchstart, touchend and touchcancel; fingers nobody knows
// are left out of it.
TEST_F(TouchSystemTest, FingersOfOneBatchAreOneEvent)
{
    begin({ { 1, 10, 10 }, { 2, 50, 50 }, { 3, 90, 90 } });
    EXPECT_EQ(events(), "0:0@10,10+0:1@50,50+0:2@90,90");
    end({ { 9, 0, 0 }, { 2, 51, 52 }, { 1, 11, 12 } }, 0.1);
    EXPECT_EQ(events(), "1:1@51,52+1:0@11,12");
    EXPECT_EQ(m_touch.activeCount(), 1);
    cancel({ { 3, 91, 91 }, { 8, 0, 0 } });
    EXPECT_EQ(events(), "3:2@91,91");
    end({ { 9, 0, 0 } });
    cancel({ { 9, 0, 0 } });
    EXPECT_EQ(events(), "");
    EXPECT_EQ(m_touch.activeCount(), 0);
}

TEST_F(TouchSystemTest, FingersTakeTheLowestFreeSlot)
{
    begin({ { 0xA, 1, 1 } });
    begin({ { 0xB, 2, 2 } });
    end({ { 0xA, 1, 1 } });
    begin({ { 0xC, 3, 3 } });
    EXPECT_EQ(events(), "0:0@1,1; 0:1@2,2; 1:0@1,1; 0:0@3,3");
    EXPECT_EQ(m_touch.activeCount(), 2);
    EXPECT_EQ(m_touch.records().size(), 2u);

    // Ends and cancels of fingers nobody knows send nothing; a move of one begins it.
    end({ { 0xD, 5, 5 } });
    cancel({ { 0xD, 5, 5 } });
    EXPECT_EQ(events(), "");
    move({ { 0xD, 6, 6 } });
    EXPECT_EQ(events(), "0:2@6,6");
}

TEST_F(TouchSystemTest, SmallMovesAreDroppedAndMovesAreCompacted)
{
    begin({ { 1, 10, 10 }, { 2, 20, 20 } });
    events();
    move({ { 1, 10.005f, 10.005f } });
    EXPECT_EQ(events(), "");
    // 0.01 away from the last position reported (10), not from the dropped one.
    move({ { 1, 10.01f, 10 } });
    EXPECT_EQ(events(), "2:0@10.01,10");
    move({ { 1, 10.01f, 10 }, { 2, 25, 20 } });
    EXPECT_EQ(events(), "2:1@25,20");
}

TEST_F(TouchSystemTest, MovesOverTheFrameBudgetWaitForTheNextFrame)
{
    m_handlerCostNs = 6'000'500; // 6 ms and a fraction of a microsecond per move call
    begin({ { 1, 0, 0 }, { 2, 100, 100 }, { 3, 200, 200 } });
    events();
    move({ { 1, 1, 1 } });
    EXPECT_DOUBLE_EQ(m_touch.moveBudgetMs(), 10.0 - 6.0);
    move({ { 1, 2, 2 } });
    EXPECT_EQ(events(), "2:0@1,1; 2:0@2,2");
    EXPECT_LE(m_touch.moveBudgetMs(), 0);

    // Spent: the rest of the frame only remembers the latest positions.
    move({ { 1, 3, 3 }, { 2, 101, 101 } });
    move({ { 1, 4, 4 } });
    move({ { 3, 201, 201 } });
    end({ { 3, 202, 202 } });
    EXPECT_EQ(events(), "1:2@202,202");
    EXPECT_TRUE(m_touch.movesPending());

    m_touch.update();
    EXPECT_EQ(events(), "2:0@4,4+2:1@101,101");
    EXPECT_FALSE(m_touch.movesPending());
    EXPECT_DOUBLE_EQ(m_touch.moveBudgetMs(), 10.0 - 6.0);

    // A frame without deferred moves only restores the budget.
    m_touch.update();
    EXPECT_EQ(events(), "");
    EXPECT_DOUBLE_EQ(m_touch.moveBudgetMs(), 10.0);
}

TEST_F(TouchSystemTest, CancelAllEndsEveryFingerAtItsLastPosition)
{
    begin({ { 1, 10, 10 }, { 2, 20, 20 } });
    move({ { 2, 21, 22 } });
    events();
    m_touch.cancelAllTouches();
    EXPECT_EQ(events(), "3:0@10,10+3:1@21,22");
    EXPECT_EQ(m_touch.activeCount(), 0);
    move({ { 2, 23, 23 } });
    EXPECT_EQ(events(), "0:0@23,23");
}

TEST_F(TouchSystemTest, PositionsArriveInViewPointsAndLargeBatchesWork)
{
    vesko::ScreenMetrics::setViewGeometry(375, 667, 750, 1334, 2.0f);
    std::vector<Finger> fingers;
    for (int i = 0; i < 12; ++i)
        fingers.push_back({ 100 + i, static_cast<float>(2 * i), 300 });
    TouchBatch large(static_cast<int>(fingers.size()));
    fill(large, fingers);
    EXPECT_EQ(large.capacity(), 12);
    m_touch.touchesBegin(large);
    std::string expected;
    for (int i = 0; i < 12; ++i)
        expected += (i ? "+" : "") + ("0:" + std::to_string(i) + "@" + std::to_string(i) + ",150");
    EXPECT_EQ(events(), expected);
    EXPECT_EQ(large.ids()[11], 11);
}

TEST_F(TouchSystemTest, NothingBeforeInit)
{
    TouchSystem idle(
        [this](int, int, const int64_t*, const float*, const float*) { m_events.push_back("x"); });
    TouchBatch b(1);
    fill(b, { { 1, 1, 1 } });
    idle.touchesBegin(b);
    idle.touchesMove(b);
    idle.touchesEnd(b);
    idle.update();
    idle.cancelAllTouches();
    EXPECT_EQ(events(), "");
}

} // namespace
