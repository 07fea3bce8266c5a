// Reading event files: every mistake is refused before a run, with its line and a reason.

#include "rt2/iOS/InputScript.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using vesko::input::EventType;
using vesko::input::parseInputScript;

// Parses a script that mixes "#" and "//" comment lines with one JSON event per line; comment
// lines yield no events, so the 21 lines give 19 events, indexed in file order while keeping their
// own line numbers.
TEST(InputScriptTest, EveryEventTypeReadsFromLinesOrAList)
{
    const char* lines = R"json(# one of each
{"type":"touch","frame":1,"phase":"down","touches":[{"id":1,"x":10,"y":20},{"id":2,"x":30,"y":40}]}
{"type":"touch","frame":2,"phase":"up","id":1,"x":10,"y":20}
{"type":"tap","time":0.5,"x":100,"y":150}
// a swipe
{"type":"swipe","from":[0,0],"to":[10,20],"frames":4}
{"type":"text","text":"héllo"}
{"type":"key","key":"backspace"}
{"type":"motion","acceleration":[0,0,-1],"rotationRate":[0.5,0,0]}
{"type":"attitude","roll":0.1}
{"type":"compass","heading":90,"trueHeading":92}
{"type":"background"}
{"type":"foreground"}
{"type":"interruption","phase":"begin"}
{"type":"rotate","orientation":"landscape"}
{"type":"screenshot","file":"a.png"}
{"type":"eval","script":"go()"}
{"type":"wait","console":"ready"}
{"type":"wait","until":"game.level === 2","timeout":30}
{"type":"evaluate","script":"game.score"}
{"type":"compare","golden":"golden/title.png","file":"out/title.png","threshold":8,"maxDiffRatio":0.01}
)json";
    std::string error;
    auto script = parseInputScript(lines, error);
    ASSERT_TRUE(script) << error;
    ASSERT_EQ(script->events.size(), 19u);
    // A touch with a "touches" list keeps one finger per entry in order; the second finger is the
    // one at (30, 40).
    const auto& touch = script->events[0];
    EXPECT_EQ(touch.line, 2);
    EXPECT_EQ(touch.frame, 1u);
    ASSERT_EQ(touch.fingers.size(), 2u);
    EXPECT_EQ(touch.fingers[1].point.y, 40);
    // Index 2 is the tap, whose "time" of 0.5 seconds is kept as given.
    EXPECT_EQ(script->events[2].time, 0.5);
    EXPECT_EQ(script->events[3].type, EventType::Swipe);
    EXPECT_EQ(script->events[3].line, 6);
    EXPECT_EQ(script->events[3].frames, 4);
    EXPECT_EQ(script->events[4].text, "héllo");
    // Index 6 is the motion event; hasRotation shows that it carries a "rotationRate" as well as
    // an acceleration.
    EXPECT_TRUE(script->events[6].hasRotation);
    // Index 8 is the compass event; values holds heading then trueHeading, so values[1] is 92.
    EXPECT_EQ(script->events[8].values[1], 92);
    // Index 11 is the interruption, whose "begin" phase reads as flag set.
    EXPECT_TRUE(script->events[11].flag);
    EXPECT_EQ(script->events[14].text, "go()");
    // A console wait and a condition, 10 s unless told.
    EXPECT_FALSE(script->events[15].flag);
    // A wait for console text has flag clear and, with no "timeout" given, a default of 10 seconds
    // in values[0].
    EXPECT_EQ(script->events[15].values[0], 10);
    // A wait on an "until" condition has flag set and keeps its own timeout of 30.
    EXPECT_TRUE(script->events[16].flag);
    EXPECT_EQ(script->events[16].values[0], 30);
    EXPECT_EQ(script->events[17].type, EventType::Evaluate);
    const auto& compare = script->events[18];
    EXPECT_EQ(compare.text, "golden/title.png");
    EXPECT_EQ(compare.file, "out/title.png");
    // No "diff" was given, so it is derived from "file" by adding "-diff" before the extension:
    // "out/title.png" becomes "out/title-diff.png".
    EXPECT_EQ(compare.diff, "out/title-diff.png");
    // values[0] is the threshold and values[2] the maxDiffRatio.
    EXPECT_EQ(compare.values[0], 8);
    EXPECT_EQ(compare.values[2], 0.01);

    auto list
        = parseInputScript("[\n  {\"type\":\"tap\",\"x\":1,\"y\":2},\n  {\"type\":\"background\"}\n]", error);
    ASSERT_TRUE(list) << error;
    ASSERT_EQ(list->events.size(), 2u);
    EXPECT_EQ(list->events[1].line, 3);
    // Empty text is a valid script, not an error.
    EXPECT_TRUE(parseInputScript("", error));
}

TEST(InputScriptTest, MalformedFilesAreRefusedWithTheLineAndTheReason)
{
    // A null error means the text must parse; any other error is the start of the message
    // expected.
    struct Case {
        const char* text;
        const char* error;
    };
    // The truncated list at "[{\"type\":\"tap\"" fails as a whole document, so its error has no
    // "line N:" prefix.
    const Case cases[] = {
        { "# taps\n\n{\"type\":\"tap\",\"x\":1}", "line 3: missing \"y\"" },
        { "{\"type\":\"jump\"}", "line 1: unknown event type \"jump\"" },
        { "{\"x\":1}", "line 1: an event needs a \"type\"" },
        { "[1]", "line 1: an event is a JSON object" },
        { "{\"type\":\"tap\",\"x\":1,\"y\":2,\"frame\":-1}",
            "line 1: \"frame\" is a frame number, 0 or more" },
        { "{\"type\":\"tap\",\"x\":1,\"y\":2,\"frame\":1.5}", "line 1: \"frame\" is a frame number" },
        { "{\"type\":\"tap\",\"x\":1,\"y\":2,\"frame\":1,\"time\":2}",
            "line 1: an event has a \"frame\" or a \"time\", not both" },
        { "{\"type\":\"tap\",\"x\":1,\"y\":2,\"time\":\"soon\"}", "line 1: \"time\" is a number of seconds" },
        { "{\"type\":\"tap\",\"x\":1,\"y\":2}\nnot json", "line 2: not valid JSON" },
        { "{\"type\":\"touch\",\"phase\":\"press\",\"id\":1,\"x\":0,\"y\":0}",
            "line 1: \"phase\" is one of down, move, up, cancel" },
        { "{\"type\":\"touch\",\"phase\":\"down\",\"touches\":[]}",
            "line 1: \"touches\" is a list of 1 to 10 touches" },
        { "{\"type\":\"touch\",\"phase\":\"down\",\"touches\":[{\"id\":1,\"x\":0,\"y\":0},{\"id\":1,\"x\":1,"
          "\"y\":1}]}",
            "line 1: touch id 1 is given twice" },
        { "{\"type\":\"touch\",\"phase\":\"down\",\"id\":-2,\"x\":0,\"y\":0}",
            "line 1: a touch's \"id\" is an integer, 0 or more" },
        { "{\"type\":\"swipe\",\"from\":[0],\"to\":[1,1]}", "line 1: \"from\" is a point [x, y]" },
        { "{\"type\":\"swipe\",\"from\":[0,0],\"to\":[1,1],\"frames\":0}",
            "line 1: \"frames\" is a number of frames" },
        { "{\"type\":\"tap\",\"x\":1,\"y\":2,\"colour\":3}", "line 1: tap has no member \"colour\"" },
        { "[\n{\"type\":\"tap\",\"x\":1,\"y\":2},\n{\"type\":\"key\",\"key\":\"escape\"}]",
            "line 3: \"key\" is one of return, backspace" },
        { "{\"type\":\"compass\",\"heading\":400}", "line 1: \"heading\" is in degrees" },
        { "{\"type\":\"motion\",\"acceleration\":[0,0]}", "line 1: \"acceleration\" is [x, y, z]" },
        { "{\"type\":\"screenshot\",\"file\":\"\"}", "line 1: \"file\" is a non-empty text" },
        { "{\"type\":\"eval\"}", "line 1: \"script\" is a non-empty text" },
        { "{\"type\":\"tap\",\"x\":1,\"y\":2}", nullptr },
        { "[{\"type\":\"tap\"", "not valid JSON" },
        { "{\"type\":\"wait\",\"console\":\"a\",\"until\":\"b\"}",
            "line 1: a wait has a \"console\" text or" },
        { "{\"type\":\"wait\"}", "line 1: a wait has a \"console\" text or" },
        { "{\"type\":\"wait\",\"until\":\"x\",\"timeout\":0}", "line 1: \"timeout\" is a number of seconds" },
        { "{\"type\":\"compare\",\"golden\":\"g.png\"}", "line 1: \"file\" is a non-empty text" },
        { "{\"type\":\"compare\",\"golden\":\"g.png\",\"file\":\"a.png\",\"threshold\":300}",
            "line 1: \"threshold\" is the difference" },
        { "{\"type\":\"compare\",\"golden\":\"g.png\",\"file\":\"a.png\",\"maxDiffRatio\":2}",
            "line 1: \"maxDiffRatio\" is a fraction" },
        { "{\"type\":\"compare\",\"golden\":\"a.png\",\"file\":\"a.png\"}",
            "line 1: \"golden\", \"file\" and" },
        { "{\"type\":\"rotate\",\"orientation\":\"sideways\"}",
            "line 1: \"orientation\" is one of portrait, landscape" },
    };
    for (const Case& c : cases) {
        std::string error;
        auto script = parseInputScript(c.text, error);
        if (!c.error) {
            EXPECT_TRUE(script) << c.text << ": " << error;
            continue;
        }
        EXPECT_FALSE(script) << c.text;
        // rfind from position 0 tests for a prefix only, so long messages such as the wait's are
        // matched by their opening words.
        EXPECT_EQ(error.rfind(c.error, 0), 0u)
            << c.text << "\n  said: " << error << "\n  expected: " << c.error;
    }
}

TEST(InputScriptTest, AFileThatCannotBeReadIsNamed)
{
    std::string error;
    // The error names the path and adds the system's reason for the failed open.
    EXPECT_FALSE(vesko::input::loadInputScript("/nonexistent/events.jsonl", error));
    EXPECT_EQ(error, "cannot read /nonexistent/events.jsonl: No such file or directory");
    // A device or a pipe may never end: only a file is read.
    EXPECT_FALSE(vesko::input::loadInputScript("/dev/zero", error));
    EXPECT_EQ(error, "/dev/zero is not a regular file");
}

} // namespace
