// Compiled C programs as games ship them: the emscripten builds of tests/engines/pages/em-*/
// (their sources and build script in tests/engines/emscripten/), each loaded by emscripten's own
// asynchronous loader from a local server in the whole runtime. Each program prints "check: "
// lines (what it set up, what it heard, and pixels it read back from its canvas after drawing); headless
// Chromium's lines for the same page are kept in compiled/<page>.chromium.lines (written by
// scripts/engine_pages.py shoot), and the runtime's must be the same lines in the same order.

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

#include "tests/support/builtin/PageHarness.h"

namespace vesko {
namespace {

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

size_t lineCount(const std::string& text)
{
    size_t count = 0;
    for (char c : text)
        count += c == '\n';
    return count;
}

// Runs the page of tests/engines/pages/em-<name>/ as it is, with a script put in front of its own
// that hands its check lines to the test once it has printed as many as Chromium did.
void expectChromiumLines(const std::string& name)
{
    const std::string folder = std::string(VESKO_SOURCE_ROOT) + "/tests/engines/pages/em-" + name;
    const std::string expected = readFile(
        std::string(VESKO_SOURCE_ROOT) + "/tests/rt2/script/builtin/compiled/" + name + ".chromium.lines");
    std::string page = readFile(folder + "/index.html");
    ASSERT_FALSE(expected.empty()) << name;
    const size_t head = page.find("<head>");
    ASSERT_NE(head, std::string::npos) << name;
    page.insert(head + 6,
        "<script src=\"/test/assert.js\"></script><script>\n"
        "(function () {\n"
        "    var lines = [], log = console.log;\n"
        "    console.log = function (text) {\n"
        "        log.apply(console, arguments);\n"
        "        if (typeof text !== 'string' || text.indexOf('check: ') !== 0)\n"
        "            return;\n"
        "        lines.push(text);\n"
        "        if (lines.length === "
            + std::to_string(lineCount(expected))
            + ") {\n"
              "            test.report('lines', lines.join('\\n') + '\\n');\n"
              "            test.finish();\n"
              "        }\n"
              "    };\n"
              "})();\n"
              "</script>");

    test::PageHarness harness;
    ASSERT_TRUE(harness.server().routes().set_mount_point("/em-" + name, folder));
    harness.addPage("/em-" + name + "/test.html", page);
    // Each page takes 5-20 s in a sanitized build on a loaded machine: the engine compiles the
    // module and runs emscripten's glue several times slower than a release build, and the
    // OpenAL page waits for its sound to play to the end; the run ends as soon as the lines are in.
    const bool finished = harness.run("/em-" + name + "/test.html", 60);
    harness.expectClean();
    EXPECT_TRUE(finished) << name << ": the page printed fewer lines than Chromium";
    EXPECT_EQ(harness.value("lines"), expected) << name;
}

// EGL on the canvas, a shader program, blending and a texture: the pixels read back.
TEST(CompiledPages, Gles2DrawingThroughEgl)
{
    expectChromiumLines("gles2");
}

// WebGL 2 through html5.h: instancing, a uniform block, an integer texture and two colour
// attachments drawn at once.
TEST(CompiledPages, Gles3DrawingThroughWebGL2)
{
    expectChromiumLines("gles3");
}

// OpenAL over Web Audio: a buffer of a generated tone played to its end and played again.
TEST(CompiledPages, OpenALPlaysABufferToItsEnd)
{
    expectChromiumLines("openal");
}

// std::random_device, which reads crypto.getRandomValues: a thousand values drawn with spread.
TEST(CompiledPages, RandomDeviceDrawsFromThePagesRandomSource)
{
    expectChromiumLines("random");
}

// A preloaded data package and IDBFS, each run of the program in a frame of its own: the frame's
// XHR answers are of its own realm (emscripten checks the package with instanceof ArrayBuffer),
// and the second run reads what the first stored.
TEST(CompiledPages, APackageAndIDBFSInAFrame)
{
    expectChromiumLines("persist");
}

} // namespace
} // namespace vesko
