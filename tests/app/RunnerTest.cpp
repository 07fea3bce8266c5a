// The vesko runner as a user runs it: the executable against pages on a local server, its exit
// status and what it prints.

#include <array>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>

#include "tests/support/TempHome.h"
#include "tests/support/net/LocalHttpServer.h"

namespace {

// Draws a full-screen clear every animation frame.
constexpr const char* kDrawingScript = R"(
var c = document.createElement('canvas');
document.body.appendChild(c);
c.width = 100; c.height = 100;
var gl = c.getContext('webgl');
(function frame() {
    gl.clearColor(0, 1, 0, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    requestAnimationFrame(frame);
})();
)";

struct RunnerOutcome {
    int status { -1 };
    std::string output;
};

class RunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_server.routes().Get("/draws.js", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kDrawingScript, "text/javascript");
        });
        // A sub-script that is not there, then one that draws.
        m_server.routes().Get("/broken.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html><body><script src=\"missing.js\"></script>"
                                 "<script src=\"draws.js\"></script></body></html>",
                "text/html");
        });
        // A start page that takes a while: the runner shows frames before it is there.
        m_server.routes().Get("/slow.html", [](const httplib::Request&, httplib::Response& response) {
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            response.set_content("<html><body><script src=\"draws.js\"></script></body></html>", "text/html");
        });
        m_server.routes().Get("/missing.js",
            [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
        ASSERT_TRUE(m_server.start());
    }

    // `settingsFile`: the application's settings file; none by default.
    RunnerOutcome run(const std::string& arguments, const std::string& settingsFile = "/nonexistent")
    {
        const std::string command = "VESKO_HOME='" + m_home.path() + "' VESKO_SDK_SETTINGS='" + settingsFile
            + "' timeout 120 '" VESKO_RUNNER_PATH "' " + arguments + " 2>&1";
        RunnerOutcome result;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe)
            return result;
        std::array<char, 4096> buffer;
        size_t count = 0;
        while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            result.output.append(buffer.data(), count);
        int status = ::pclose(pipe);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

    vesko::test::TempHome m_home;
    vesko::test::LocalHttpServer m_server;
};

TEST_F(RunnerTest, FailedSubScriptIsReportedAndThePageGoesOn)
{
    RunnerOutcome plain = run("--url " + m_server.url("/broken.html") + " --frames 3");
    EXPECT_EQ(plain.status, 0) << plain.output;
    EXPECT_NE(plain.output.find("missing.js"), std::string::npos) << plain.output;
    EXPECT_NE(plain.output.find(R"({"state":"running"})"), std::string::npos) << plain.output;
    EXPECT_EQ(plain.output.find("the start page failed to load"), std::string::npos) << plain.output;
}

TEST_F(RunnerTest, FailOnErrorEndsARunWithErrorsNonZero)
{
    RunnerOutcome strict = run("--url " + m_server.url("/broken.html") + " --frames 3 --fail-on-error");
    EXPECT_EQ(strict.status, 1) << strict.output;
    EXPECT_NE(strict.output.find(R"({"state":"running"})"), std::string::npos) << strict.output;
}

TEST_F(RunnerTest, FailedStartPageFailsTheRun)
{
    RunnerOutcome missing = run("--url " + m_server.url("/nothing-here.html") + " --frames 3");
    EXPECT_EQ(missing.status, 1) << missing.output;
}

TEST_F(RunnerTest, FramesCountOnceThePageRuns)
{
    RunnerOutcome result = run("--url " + m_server.url("/slow.html") + " --frames 5");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find(R"({"state":"running"})"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("did not load"), std::string::npos) << result.output;
}

TEST_F(RunnerTest, AStartPageMustComeFromExactlyOnePlace)
{
    RunnerOutcome none = run("--frames 3");
    EXPECT_EQ(none.status, 2) << none.output;
    EXPECT_NE(none.output.find("no start page"), std::string::npos) << none.output;
    RunnerOutcome both = run("--url " + m_server.url("/broken.html") + " --serve .");
    EXPECT_EQ(both.status, 2) << both.output;
}

TEST_F(RunnerTest, WithoutAPageOfItsOwnTheAppStartsTheSettingsFilesStartPage)
{
    const std::string settings = m_home.path() + "/app-settings.json";
    {
        FILE* file = std::fopen(settings.c_str(), "w");
        ASSERT_NE(file, nullptr);
        const std::string text = "{\"startPageURL\": \"" + m_server.url("/broken.html") + "\"}";
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    RunnerOutcome configured = run("--frames 3", settings);
    EXPECT_EQ(configured.status, 0) << configured.output;
    EXPECT_NE(configured.output.find("loading " + m_server.url("/broken.html")), std::string::npos)
        << configured.output;
    EXPECT_NE(configured.output.find(R"({"state":"running"})"), std::string::npos) << configured.output;
}

} // namespace
