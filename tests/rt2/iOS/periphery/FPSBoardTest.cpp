/*
 * Tests the iOS frame-rate board, a single current board made by initWithEnabled inside a
 * container view. It holds a two-line rates label, a version label and an FPSLog panel for timed
 * log lines. The fixture injects HostHooks: host calls are recorded in calls and option lookups
 * read the options map. It also resets the game-started report, which outlives a destroyed board.
 * FPSBoardIos::update takes the update and presented rates, a debug flag and the frame time. It
 * refreshes the rates with the draw count of the last GLState frame, ages the log lines and sends
 * the one game-started report.
 */
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/views/Label.h"
#include "platform/ui/views/View.h"
#include "rt2/core/periphery/FPSLog.h"
#include "rt2/graphics/gl/GLState.h"
#include "rt2/iOS/periphery/FPSBoardIos.h"
#include "tests/platform/ui/UiTest.h"

using platform::Color;
using platform::Rect;

namespace {

class FPSBoard : public vesko::test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The report stays sent across destroy, so a report made in an earlier test would
        // otherwise suppress the one this test expects.
        FPSBoardIos::resetGameStartedReportForTesting();
        FPSBoardIos::HostHooks hooks;
        hooks.callNative
            = [this](const std::string& name, const std::string& value) { calls.emplace_back(name, value); };
        // Unset keys give nullopt and the board keeps its built-in values. For example, without
        // vesko.frameworkVersion the version label shows a single bracketed version.
        hooks.option = [this](std::string_view key) -> std::optional<std::string> {
            auto found = options.find(std::string(key));
            if (found == options.end())
                return std::nullopt;
            return found->second;
        };
        FPSBoardIos::setHostHooks(std::move(hooks));
        container = std::make_shared<platform::View>(Rect(0, 0, 375, 667));
        setDrawCalls(0);
    }

    void TearDown() override
    {
        FPSBoardIos::destroy();
        // The hooks capture this, so they are cleared once the board is gone.
        FPSBoardIos::setHostHooks({});
        FPSBoardIos::resetGameStartedReportForTesting();
        setDrawCalls(0);
        UiTest::TearDown();
    }

    // The count that the last present handed over to the board.
    static void setDrawCalls(unsigned count)
    {
        // The first call closes whatever frame was being counted and the second closes a frame of
        // exactly count calls. For example, setDrawCalls(12) makes the next update show "Draw:
        // 12".
        vesko::GLState::endFrameDrawCalls();
        for (unsigned i = 0; i < count; ++i)
            vesko::GLState::countDrawCall();
        vesko::GLState::endFrameDrawCalls();
    }

    FPSBoardIos& makeBoard()
    {
        // A new board replaces the current one: the layout test makes four boards, yet the
        // container keeps three subviews.
        FPSBoardIos::initWithEnabled(true, container);
        return *FPSBoardIos::current();
    }

    std::map<std::string, std::string> options;
    std::vector<std::pair<std::string, std::string>> calls;
    std::shared_ptr<platform::View> container;
};

TEST_F(FPSBoard, LayoutFollowsTheContainerHeight)
{
    struct Case {
        double height;
        double lineHeight, textSize, width;
    };
    // Heights below 450 get smaller metrics (375 gives lines of 12, text 9 and width 120; 449.9
    // gives 14, 10.5 and 140), while 450 and above give 15, 12 and 150. On a 667-high container
    // the rates take 0–30, the version 30–45 and the log starts at 45.
    for (Case c : { Case { 375, 12, 9, 120 }, Case { 449.9, 14, 10.5, 140 }, Case { 450, 15, 12, 150 },
             Case { 667, 15, 12, 150 } }) {
        container->setFrame(Rect(0, 0, 667, c.height));
        FPSBoardIos& board = makeBoard();
        SCOPED_TRACE(c.height);
        EXPECT_FLOAT_EQ(board.textSize(), c.textSize);
        EXPECT_EQ(board.fpsLabel()->frame(), Rect(0, 0, c.width, 2 * c.lineHeight));
        EXPECT_EQ(board.versionLabel()->frame(), Rect(0, 2 * c.lineHeight, c.width, c.lineHeight));
        EXPECT_EQ(board.fpsLabel()->font().pointSize, c.textSize);
        EXPECT_EQ(board.log().label()->frame().y(), 3 * c.lineHeight);
        // Rates, version and log panel, nothing left of earlier boards.
        EXPECT_EQ(container->subviews().size(), 3u);
    }
}

TEST_F(FPSBoard, StartsWithZeroRatesAndTheVersion)
{
    FPSBoardIos& board = makeBoard();
    EXPECT_EQ(board.fpsLabel()->text(), "FPS: 0\nDraw: 0");
    EXPECT_EQ(board.fpsLabel()->numberOfLines(), 2);
    EXPECT_EQ(board.fpsLabel()->textColor(), Color::white());
    EXPECT_EQ(board.fpsLabel()->backgroundColor(), Color::red(0.25));
    EXPECT_EQ(board.versionLabel()->text(), "[1.1.2.24082931]");
    EXPECT_EQ(board.versionLabel()->backgroundColor(), Color::red(0.25));
    EXPECT_EQ(board.log().label()->backgroundColor(), Color::black(0.5));

    options["vesko.frameworkVersion"] = "3.0.7";
    // With a framework version option the label shows two bracketed parts.
    EXPECT_EQ(makeBoard().versionLabel()->text(), "[1.1.2][3.0.7]");

    // Render initialization turns both label backgrounds from red to green at the same 0.25 alpha.
    FPSBoardIos::onNativeRenderInitialized();
    EXPECT_EQ(FPSBoardIos::current()->fpsLabel()->backgroundColor(), Color::green(0.25));
    EXPECT_EQ(FPSBoardIos::current()->versionLabel()->backgroundColor(), Color::green(0.25));
}

TEST_F(FPSBoard, RatesTextAndColourInDebugAndReleaseModes)
{
    struct Case {
        bool debug;
        int update, presented;
        unsigned draws;
        const char* text;
        Color color;
    };
    // Debug rows show "update / presented" and release rows only the presented rate. In these rows
    // the colour is white for 60/58 and 58/30, yellow for 50/40, and orange for 50/50, 0/0 and
    // every release row.
    const Case cases[] = {
        { true, 60, 58, 12, "FPS: 60 / 58\nDraw: 12", Color::white() },
        { false, 60, 58, 12, "FPS: 58\nDraw: 12", Color::orange() },
        { false, 30, 60, 0, "FPS: 60\nDraw: 0", Color::orange() },
        { true, 50, 40, 3, "FPS: 50 / 40\nDraw: 3", Color::yellow() },
        { true, 50, 50, 3, "FPS: 50 / 50\nDraw: 3", Color::orange() },
        { true, 58, 30, 1, "FPS: 58 / 30\nDraw: 1", Color::white() },
        { true, 0, 0, 7, "FPS: 0 / 0\nDraw: 7", Color::orange() },
    };
    for (const Case& c : cases) {
        FPSBoardIos& board = makeBoard();
        setDrawCalls(c.draws);
        FPSBoardIos::update({ c.update, c.presented, c.debug, 1.0 / 60 });
        EXPECT_EQ(board.fpsLabel()->text(), c.text);
        EXPECT_EQ(board.fpsLabel()->textColor(), c.color) << c.text;
        // The label's attributed text carries the same colour as its textColor.
        EXPECT_EQ(board.fpsLabel()->colorAt(0), c.color) << c.text;
    }
}

TEST_F(FPSBoard, UnchangedRatesLeaveTheLabelAlone)
{
    FPSBoardIos& board = makeBoard();
    board.updateFPS(60, 60, 2);
    // Overwriting the text shows whether the next update rewrites the label: the same three
    // numbers must leave it alone.
    board.fpsLabel()->setText("touched");
    board.updateFPS(60, 60, 2);
    EXPECT_EQ(board.fpsLabel()->text(), "touched");
    board.updateFPS(60, 60, 3);
    EXPECT_EQ(board.fpsLabel()->text(), "FPS: 60 / 60\nDraw: 3");
}

TEST_F(FPSBoard, GameStartedIsReportedOnceAcrossReloadsWithTheUpdateRateInDebugMode)
{
    makeBoard();
    FPSBoardIos::update({ 60, 0, true, 1.0 / 60 });
    EXPECT_TRUE(calls.empty()); // nothing presented yet

    // The first update that has a presented frame reports the update rate in debug mode, 57 here
    // rather than the presented 1.
    FPSBoardIos::update({ 57, 1, true, 1.0 / 60 });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::pair<std::string, std::string>("@veskoGameStarted", "57")));

    // A reload makes a new board and new counters; the report stays sent.
    FPSBoardIos::destroy();
    makeBoard();
    FPSBoardIos::update({ 60, 60, true, 1.0 / 60 });
    FPSBoardIos::update({ 60, 60, false, 1.0 / 60 });
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(FPSBoard, GameStartedIsReportedWithoutABoardAndAsMinusOneOutsideDebugMode)
{
    // A disabled board is never created, yet update still sends the report, as "-1" because debug
    // is false.
    FPSBoardIos::initWithEnabled(false, container);
    EXPECT_EQ(FPSBoardIos::current(), nullptr);
    FPSBoardIos::update({ 60, 59, false, 1.0 / 60 });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].second, "-1");
    EXPECT_TRUE(container->subviews().empty());
}

TEST_F(FPSBoard, DisablingKeepsTheBoardAndDestroyRemovesItsViews)
{
    FPSBoardIos& board = makeBoard();
    // Disabling an existing board keeps the same board and its three views; only destroy removes
    // them.
    FPSBoardIos::initWithEnabled(false, container);
    EXPECT_EQ(FPSBoardIos::current(), &board);
    EXPECT_EQ(container->subviews().size(), 3u);
    FPSBoardIos::destroy();
    EXPECT_EQ(FPSBoardIos::current(), nullptr);
    EXPECT_TRUE(container->subviews().empty());
    // Without a board, logs and updates go nowhere.
    fpsBoard_sendLog("lost", 2);
    FPSBoardIos::update({ 60, 60, true, 1 });
    fpsBoard_onNativeRenderInitialized();
}

TEST_F(FPSBoard, LogLinesTakeTheirTypeColourAndAgeOutAfterTheLogTime)
{
    // Lines age out once the board's clock is 3 s past their send time.
    options["fps.logTime"] = "3";
    FPSBoardIos& board = makeBoard();
    // Type 1 colours yellow and type 2 red. Each line ends in "\n", so "fail" starts at index 5,
    // and the null text of the third call adds nothing.
    fpsBoard_sendLog("warn", 1);
    fpsBoard_sendLog("fail", 2);
    fpsBoard_sendLog(nullptr, 2);
    const platform::Label& label = *board.log().label();
    EXPECT_EQ(label.text(), "warn\nfail\n");
    EXPECT_EQ(label.colorAt(0), Color::yellow());
    EXPECT_EQ(label.colorAt(5), Color::red());
    EXPECT_EQ(label.colorAt(9), Color::red());
    EXPECT_GT(label.frame().width(), 0);
    // Two lines of 1.2 × the text size of 12 on the 667-high container.
    EXPECT_NEAR(label.frame().height(), 2 * 1.2 * 12, 1e-3);

    // Two seconds in half-second frames, then a line sent at second 2.
    for (int i = 0; i < 4; ++i)
        FPSBoardIos::update({ 60, 60, true, 0.5 });
    // Stamped at second 2, in white because its type is 0.
    fpsBoard_sendLog("late", 0);
    EXPECT_EQ(label.text(), "warn\nfail\nlate\n");
    EXPECT_EQ(label.colorAt(10), Color::white());

    FPSBoardIos::update({ 60, 60, true, 0.5 });
    EXPECT_EQ(board.log().items().size(), 3u); // 2.5 s
    FPSBoardIos::update({ 60, 60, true, 0.5 }); // 3 s: the first two are gone
    // The colour runs are rebuilt after removal, so "late" now starts at index 0.
    EXPECT_EQ(label.text(), "late\n");
    EXPECT_EQ(label.colorAt(0), Color::white());
    EXPECT_NEAR(label.frame().height(), 1.2 * 12, 1e-3);

    // A long stall advances the panel's clock by one second only.
    FPSBoardIos::update({ 60, 60, true, 10 });
    EXPECT_EQ(label.text(), "late\n");
    // The clock reaches 5, "late" has aged 3 s and goes.
    FPSBoardIos::update({ 60, 60, true, 10 });
    EXPECT_EQ(label.text(), "");
    // An empty panel shrinks to zero size at its top, 45 = 3 lines of 15.
    EXPECT_EQ(label.frame(), Rect(0, 45, 0, 0));
}

TEST_F(FPSBoard, LogLinesThatDoNotFitWaitInOrder)
{
    // 70 points high with the panel at 36: room for two lines of 12 (each 14.4 high).
    container->setFrame(Rect(0, 0, 200, 70));
    // As the steps below bear out, the text size is 12, the panel top is at 36 and lines age out
    // after 2 s.
    FPSLog log(container, 12, 36, 2);
    log.sendLog("one\n", 0);
    log.sendLog("two\n", 0);
    log.update(1);
    log.sendLog("three\n", 0);
    log.sendLog("four\n", 0);
    // Four items are held but only two are shown. The 34 points of room take two lines (28.8) but
    // not three (43.2).
    EXPECT_EQ(log.displayCount(), 2);
    EXPECT_EQ(log.label()->text(), "one\ntwo\n");
    EXPECT_EQ(log.items().size(), 4u);

    log.update(0.5);
    EXPECT_EQ(log.label()->text(), "one\ntwo\n");
    log.update(0.5); // the first two age out, the waiting two come up
    EXPECT_EQ(log.label()->text(), "three\nfour\n");
    // Only the two lines now on screen remain. They were stamped at 1 s, so they age out at 3 s.
    EXPECT_EQ(log.items().size(), 2u);
    EXPECT_EQ(log.label()->frame().width(), log.items()[0]->width()); // "three" is the widest

    // Takes the panel's label back out of the container.
    log.removeAllViews();
    EXPECT_TRUE(container->subviews().empty());
}

TEST(FPSLogItem, MeasuresItsTextAndColoursItByType)
{
    struct Case {
        int type;
        Color color;
    };
    // Types other than 1 and 2, such as 7, colour white as type 0 does.
    for (Case c : { Case { 0, Color::white() }, Case { 1, Color::yellow() }, Case { 2, Color::red() },
             Case { 7, Color::white() } }) {
        FPSLogItem item("ab\ncd\n", c.type, 4, 10);
        // One colour run covers the whole text.
        EXPECT_EQ(item.logText().colorRuns().size(), 1u);
        EXPECT_EQ(item.logText().colorAt(3), c.color);
        EXPECT_EQ(item.timeStamp(), 4);
        EXPECT_FLOAT_EQ(item.width(), 10); // two characters of half an em
        EXPECT_FLOAT_EQ(item.height(), 24); // two lines of 1.2 em
    }
}

} // namespace
