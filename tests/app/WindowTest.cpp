// The runner in a desktop window, under a virtual X server: what the window shows is read back
// through the server, and the mouse is the server's own.

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/app/ProcessSupport.h"
#include "tests/app/ReportSchema.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/TempHome.h"
#include "tests/support/net/LocalHttpServer.h"

extern char** environ;

namespace {

// Draws blue every frame, red in its top left corner (a sixteenth of the screen), and logs where a
// touch lands on the full-screen canvas, in its pixels,
// how far apart two fingers moved and how many were left, and the wheel; scrolling up shows an
// alert.
constexpr const char* kPage = R"(<html><head><title>
  Touch   Test </title></head><body><script>
var c = document.createElement('canvas');
document.body.appendChild(c);
c.width = innerWidth * devicePixelRatio; c.height = innerHeight * devicePixelRatio;
var gl = c.getContext('webgl');
var field = document.createElement('input');
field.addEventListener('input', function () { console.log('typed ' + field.value); });
c.addEventListener('touchstart', function (e) {
    var r = c.getBoundingClientRect(), t = e.changedTouches[0];
    console.log('tap at ' + Math.round((t.clientX - r.left) * c.width / r.width) + ','
        + Math.round((t.clientY - r.top) * c.height / r.height));
    field.focus();
});
var spread = 0;
c.addEventListener('touchmove', function (e) {
    if (e.touches.length == 2)
        spread = Math.round(Math.hypot(e.touches[0].clientX - e.touches[1].clientX,
            e.touches[0].clientY - e.touches[1].clientY));
});
c.addEventListener('touchend', function (e) {
    if (spread && e.touches.length == 0) {
        console.log('pinched to ' + spread + ', ' + e.changedTouches.length + ' fingers lifted at once');
        spread = 0;
    }
});
window.addEventListener('wheel', function (e) {
    console.log('wheel ' + e.deltaX + ',' + e.deltaY + ' at ' + e.clientX + ',' + e.clientY
        + (e instanceof WheelEvent ? '' : ' (not a WheelEvent)'));
    if (e.deltaY < 0)
        alert('paused');
});
window.addEventListener('resize', function () { console.log('resized to ' + innerWidth + 'x' + innerHeight); });
(function frame() {
    gl.clearColor(0, 0, 1, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.enable(gl.SCISSOR_TEST);
    gl.scissor(0, c.height * 3 / 4, c.width / 4, c.height / 4);
    gl.clearColor(1, 0, 0, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.disable(gl.SCISSOR_TEST);
    requestAnimationFrame(frame);
})();
</script></body></html>)";

// Draws once, green, and waits: a tap brings up an alert.
constexpr const char* kOncePage = R"(<html><head><title>Drawn Once</title></head><body><script>
var c = document.createElement('canvas');
document.body.appendChild(c);
c.width = innerWidth * devicePixelRatio; c.height = innerHeight * devicePixelRatio;
var gl = c.getContext('webgl');
gl.clearColor(0, 1, 0, 1);
gl.clear(gl.COLOR_BUFFER_BIT);
c.addEventListener('touchstart', function () { alert('paused'); });
</script></body></html>)";

// Locks the pointer on a click, asks for full screen on a click while locked, and logs the
// changes of both, the screen's size and the movement of the mouse events it hears while locked.
constexpr const char* kLockPage = R"(<html><head><title>Pointer Lock</title></head><body><script>
var c = document.createElement('canvas');
document.body.appendChild(c);
c.width = innerWidth; c.height = innerHeight;
var moved = [0, 0];
c.addEventListener('click', function () {
    if (document.pointerLockElement)
        c.requestFullscreen();
    else
        c.requestPointerLock();
});
document.addEventListener('fullscreenchange', function () {
    console.log(document.fullscreenElement ? 'full screen' : 'windowed');
});
addEventListener('resize', function () { console.log('resized to ' + innerWidth + 'x' + innerHeight); });
document.addEventListener('pointerlockchange', function () {
    console.log(document.pointerLockElement ? 'locked' : 'unlocked');
});
c.addEventListener('mousemove', function (e) {
    if (!document.pointerLockElement)
        return;
    moved[0] += e.movementX;
    moved[1] += e.movementY;
    console.log('moved ' + moved[0] + ',' + moved[1]);
});
</script></body></html>)";

using vesko::test::readFile;

// Starts a program with its output (stdout and stderr) going to `output`; `extraFd`, when given,
// becomes its descriptor 3.
pid_t spawn(const std::vector<std::string>& arguments, const std::string& output,
    const std::string& display = "", int extraFd = -1)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (extraFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, extraFd, 3);
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "DISPLAY=", 8) != 0)
            environment.emplace_back(*e);
    }
    if (!display.empty())
        environment.push_back("DISPLAY=" + display);
    std::vector<char*> argv, envp;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The pixel (x, y) of an XWD picture as 0xRRGGBB; -1 when there is no such pixel.
long xwdPixel(const std::string& bytes, int x, int y)
{
    if (bytes.size() < 100)
        return -1;
    auto field = [&](int index) {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | static_cast<uint8_t>(bytes[static_cast<size_t>(index * 4 + i)]);
        return value;
    };
    const uint32_t headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7),
                   bytesPerLine = field(12), colours = field(19);
    if (x < 0 || y < 0 || static_cast<uint32_t>(x) >= width || static_cast<uint32_t>(y) >= height
        || width == 0)
        return -1;
    const uint32_t step = bytesPerLine / width;
    const size_t at
        = headerSize + colours * 12 + static_cast<size_t>(y) * bytesPerLine + static_cast<size_t>(x) * step;
    if (step < 3 || at + step > bytes.size())
        return -1;
    uint32_t value = 0;
    for (uint32_t i = 0; i < step; ++i) {
        const uint32_t byte = static_cast<uint8_t>(bytes[at + i]);
        value |= byteOrder == 0 ? byte << (8 * i) : byte << (8 * (step - 1 - i));
    }
    return value & 0xFFFFFF;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        servePages();
        if (!HasFatalFailure())
            startX({});
    }
    void servePages()
    {
        m_server.routes().Get("/touch.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kPage, "text/html");
        });
        m_server.routes().Get("/once.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kOncePage, "text/html");
        });
        m_server.routes().Get("/lock.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kLockPage, "text/html");
        });
        ASSERT_TRUE(m_server.start());
    }
    // Starts the virtual X server and waits until it takes clients; `arguments` go first (a
    // display number: without one the server picks one no other server holds). It writes its
    // number to descriptor 3 once ready. It never resets: by default an X server resets whenever
    // its last client leaves, and drops the connections that arrive meanwhile, which the runner's
    // first connection would meet after a poll of the test's own tools.
    void startX(std::vector<std::string> arguments)
    {
        for (const char* argument :
            { "-displayfd", "3", "-noreset", "-screen", "0", "800x1400x24", "-nolisten", "tcp" })
            arguments.emplace_back(argument);
        arguments.insert(arguments.begin(), "Xvfb");
        int pipe[2];
        ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
        m_xvfb = spawn(arguments, m_home.path() + "/xvfb.log", "", pipe[1]);
        ::close(pipe[1]);
        std::string number;
        struct pollfd ready {
            pipe[0], POLLIN, 0
        };
        char c = 0;
        while (m_xvfb > 0 && ::poll(&ready, 1, 30000) == 1 && ::read(pipe[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(pipe[0]);
        m_display = ":" + number;
        if (number.empty())
            stop(m_xvfb);
        ASSERT_GT(m_xvfb, 0) << "no virtual X server (Xvfb) could start: "
                             << readFile(m_home.path() + "/xvfb.log");
    }
    void TearDown() override
    {
        stop(m_runner);
        stop(m_xvfb);
    }

    bool exited(pid_t pid)
    {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            m_exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return true;
        }
        return false;
    }
    void stop(pid_t& pid)
    {
        if (pid <= 0)
            return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    std::string x(const std::string& command)
    {
        return vesko::test::runCommand("DISPLAY=" + m_display + " " + command + " 2>/dev/null").output;
    }

    vesko::test::TempHome m_home;
    vesko::test::LocalHttpServer m_server;
    std::string m_display;
    pid_t m_xvfb { -1 };
    pid_t m_runner { -1 };
    int m_exitStatus { -1 };
};

// Several seconds under a loaded machine: a server, a runner and a window come up one after
// the other, and each step waits for the one before.
TEST_F(WindowTest, AGameIsShownInADesktopWindowAndPlayedWithTheMouse)
{
    const std::string output = m_home.path() + "/runner.log";
    const std::string report = m_home.path() + "/report.json";
    m_runner
        = spawn({ "env", "VESKO_HOME=" + m_home.path(), "VESKO_SDK_SETTINGS=/nonexistent", VESKO_RUNNER_PATH,
                    "--url", m_server.url("/touch.html"), "--window", "--report", report },
            output, m_display);
    ASSERT_GT(m_runner, 0);

    // The window is the screen's size in points, named after the page's title, and shows what
    // the game drew.
    std::string id;
    ASSERT_TRUE(vesko::test::pumpUntil([&] {
        id = x("xdotool search --name '^Touch Test$'");
        return !id.empty() || exited(m_runner);
    })) << readFile(output);
    id = id.substr(0, id.find('\n'));
    ASSERT_FALSE(id.empty()) << readFile(output);
    EXPECT_NE(x("xdotool getwindowgeometry " + id).find("Geometry: 375x667"), std::string::npos);
    EXPECT_TRUE(vesko::test::pumpUntil([&] {
        return xwdPixel(x("xwd -silent -id " + id), 187, 333) == 0x0000FF;
    })) << "the window never showed the game's blue frame";
    // The right way up and round, in its own colours.
    const std::string shown = x("xwd -silent -id " + id);
    EXPECT_EQ(xwdPixel(shown, 40, 80), 0xFF0000);
    EXPECT_EQ(xwdPixel(shown, 330, 80), 0x0000FF);
    EXPECT_EQ(xwdPixel(shown, 40, 600), 0x0000FF);
    // Shown at half its size, every pixel the average of the four it covers: the red ends half
    // way through a column (pixel 187 of 750 is the first blue one) and the top row, whose
    // upper half is blue, is half red.
    EXPECT_EQ(xwdPixel(shown, 92, 80), 0xFF0000);
    EXPECT_EQ(xwdPixel(shown, 93, 80), 0x800080);
    EXPECT_EQ(xwdPixel(shown, 40, 0), 0x800080);

    // A click at point (100, 150) is a finger there: pixel (200, 300) of the canvas.
    x("xdotool mousemove --window " + id + " 100 150 click 1");
    EXPECT_TRUE(vesko::test::pumpUntil([&] {
        return readFile(output).find("tap at 200,300") != std::string::npos;
    })) << readFile(output);

    // The keyboard types into the edit box the tap focused; a resized window is a resized screen.
    x("xdotool type hi");
    EXPECT_TRUE(vesko::test::pumpUntil([&] {
        return readFile(output).find("typed hi") != std::string::npos;
    })) << readFile(output);
    // Ctrl with the left button: two fingers 40 points apart that move mirrored about the press
    // point; Ctrl let go of before the button still lifts both, in one touchend as a browser
    // sends it.
    x("xdotool mousemove --window " + id + " 100 300 keydown ctrl mousedown 1 mousemove --window " + id
        + " 150 300 keyup ctrl mouseup 1");
    EXPECT_TRUE(vesko::test::pumpUntil([&] {
        return readFile(output).find("pinched to 140, 2 fingers lifted at once") != std::string::npos;
    })) << readFile(output);

    // The wheel scrolls by a hundred pixels a notch where the pointer is.
    x("xdotool click 5");
    EXPECT_TRUE(vesko::test::pumpUntil([&] {
        return readFile(output).find("wheel 0,100 at 150,300") != std::string::npos;
    })) << readFile(output);
    // Scrolling up brings an alert over the game; Escape answers it and the game shows again.
    x("xdotool click 4");
    EXPECT_TRUE(vesko::test::pumpUntil([&] {
        const long centre = xwdPixel(x("xwd -silent -id " + id), 187, 333);
        return centre != -1 && centre != 0x0000FF;
    })) << "no alert showed: "
        << readFile(output);
    // The window keeps the page's title while the alert is up.
    EXPECT_EQ(x("xdotool getwindowname " + id), "Touch Test\n");
    x("xdotool key --window " + id + " Escape");
    EXPECT_TRUE(vesko::test::pumpUntil([&] {
        return xwdPixel(x("xwd -silent -id " + id), 187, 333) == 0x0000FF;
    })) << "Escape left the alert: "
        << readFile(output);

    // A taller window shows the screen at half its size between black bars, a wider one scaled
    // by a fraction of that, between bars beside it.
    x("xdotool windowsize " + id + " 375 800");
    EXPECT_TRUE(vesko::test::pumpUntil([&] {
        const std::string picture = x("xwd -silent -id " + id);
        return xwdPixel(picture, 187, 10) == 0 && xwdPixel(picture, 40, 66 + 80) == 0xFF0000
            && xwdPixel(picture, 187, 790) == 0;
    })) << "no bars above and below the screen: "
        << readFile(output);
    x("xdotool windowsize " + id + " 500 700");
    EXPECT_TRUE(vesko::test::pumpUntil([&] {
        return readFile(output).find("resized to 500x700") != std::string::npos;
    })) << readFile(output);
    EXPECT_TRUE(vesko::test::pumpUntil([&] {
        const std::string picture = x("xwd -silent -id " + id);
        return xwdPixel(picture, 10, 350) == 0 && xwdPixel(picture, 250, 350) == 0x0000FF;
    })) << "no bars beside the screen: "
        << readFile(output);
    // Scaled by GL there, the frame shows dimmed under an alert.
    x("xdotool mousemove --window " + id + " 250 600 click 4");
    long under = -1;
    EXPECT_TRUE(vesko::test::pumpUntil([&] {
        under = xwdPixel(x("xwd -silent -id " + id), 250, 600);
        return under != -1 && under != 0x0000FF;
    })) << "no alert showed in the resized window: "
        << readFile(output);
    EXPECT_GT(under & 0xFF, 0x40) << std::hex << under;
    EXPECT_EQ(under & 0xFFFF00, 0) << std::hex << under;

    // Quitting (the window's close, or a signal the window library turns into the same quit)
    // ends the application as its termination: a clean exit with the report written.
    ::kill(m_runner, SIGTERM);
    ASSERT_TRUE(vesko::test::pumpUntil([&] { return exited(m_runner); })) << readFile(output);
    m_runner = -1;
    EXPECT_EQ(m_exitStatus, 0) << readFile(output);
    EXPECT_NE(readFile(report).find("\"gameFramePresented\":true"), std::string::npos) << readFile(report);
    EXPECT_TRUE(vesko::test::matchesReportSchema(readFile(report)));
    // Frames went from GL to the window through the server's shared memory, neither through the
    // window library's read-back nor through the surface's swap (the server's socket).
    EXPECT_EQ(readFile(output).find("through a read-back"), std::string::npos) << readFile(output);
    EXPECT_EQ(readFile(output).find("swapped through the window's surface"), std::string::npos)
        << readFile(output);
}

// A game that drew one frame before its window was mapped and then waits shows that frame, and
// shows it under an alert and after it (the game's buffer is cleared once a frame is presented).
TEST_F(WindowTest, AFrameDrawnOnceStaysInTheWindowUnderAnAlert)
{
    const std::string output = m_home.path() + "/runner.log";
    m_runner = spawn({ "env", "VESKO_HOME=" + m_home.path(), "VESKO_SDK_SETTINGS=/nonexistent",
                         VESKO_RUNNER_PATH, "--url", m_server.url("/once.html"), "--window" },
        output, m_display);
    ASSERT_GT(m_runner, 0);
    std::string id;
    ASSERT_TRUE(vesko::test::pumpUntil([&] {
        id = x("xdotool search --name '^Drawn Once$'");
        return !id.empty() || exited(m_runner);
    })) << readFile(output);
    id = id.substr(0, id.find('\n'));
    ASSERT_FALSE(id.empty()) << readFile(output);
    EXPECT_TRUE(vesko::test::pumpUntil([&] {
        return xwdPixel(x("xwd -silent -id " + id), 187, 333) == 0x00FF00;
    })) << "the window never showed the frame drawn once: "
        << readFile(output);

    x("xdotool mousemove --window " + id + " 100 150 click 1");
    long corner = -1;
    EXPECT_TRUE(vesko::test::pumpUntil([&] {
        const std::string picture = x("xwd -silent -id " + id);
        corner = xwdPixel(picture, 10, 10);
        const long centre = xwdPixel(picture, 187, 333);
        return centre != -1 && centre != 0x00FF00 && corner != 0x00FF00;
    })) << "no alert showed: "
        << readFile(output);
    // Dimmed behind the alert, but the game's green, not the cleared buffer's black.
    EXPECT_GT((corner >> 8) & 0xFF, 0x40) << std::hex << corner;
    EXPECT_EQ(corner & 0xFF0000, 0) << std::hex << corner;
    x("xdotool key --window " + id + " Escape");
    EXPECT_TRUE(vesko::test::pumpUntil([&] {
        return xwdPixel(x("xwd -silent -id " + id), 187, 333) == 0x00FF00;
    })) << "the frame did not show again after the alert: "
        << readFile(output);

    // The server keeps nothing of an unmapped window's picture: mapped again, it is put again.
    x("xdotool windowunmap --sync " + id + " windowmap --sync " + id);
    EXPECT_TRUE(vesko::test::pumpUntil([&] {
        return xwdPixel(x("xwd -silent -id " + id), 187, 333) == 0x00FF00;
    })) << "the frame did not show again once the window was mapped again: "
        << readFile(output);
}

// A click's request locks the pointer: the mouse's motion reaches the page as movement, however
// far it goes; a click's full screen fills the desktop; Escape leaves both. Several seconds, as
// the test above: a runner and a window come up, and each step waits for the window's answer.
TEST_F(WindowTest, ALockedPointerReportsTheMouseAsMovement)
{
    const std::string output = m_home.path() + "/runner.log";
    m_runner = spawn({ "env", "VESKO_HOME=" + m_home.path(), "VESKO_SDK_SETTINGS=/nonexistent",
                         VESKO_RUNNER_PATH, "--url", m_server.url("/lock.html"), "--window" },
        output, m_display);
    ASSERT_GT(m_runner, 0);
    std::string id;
    ASSERT_TRUE(vesko::test::pumpUntil([&] {
        id = x("xdotool search --name '^Pointer Lock$'");
        return !id.empty() || exited(m_runner);
    })) << readFile(output);
    id = id.substr(0, id.find('\n'));
    ASSERT_FALSE(id.empty()) << readFile(output);

    x("xdotool mousemove --window " + id + " 100 150 click 1");
    ASSERT_TRUE(vesko::test::pumpUntil([&] { return readFile(output).find("locked") != std::string::npos; }))
        << readFile(output);
    // Moved on until the page has heard some of it to the right and down.
    EXPECT_TRUE(vesko::test::pumpUntil([&] {
        x("xdotool mousemove_relative -- 40 30");
        const std::string log = readFile(output);
        const size_t at = log.rfind("moved ");
        int dx = 0, dy = 0;
        return at != std::string::npos && std::sscanf(log.c_str() + at, "moved %d,%d", &dx, &dy) == 2
            && dx > 0 && dy > 0;
    })) << readFile(output);
    // Full screen fills the desktop (the virtual server's 800x1400), and the screen with it.
    x("xdotool click 1");
    EXPECT_TRUE(vesko::test::pumpUntil([&] {
        const std::string log = readFile(output);
        return log.find("full screen") != std::string::npos
            && log.find("resized to 800x1400") != std::string::npos;
    })) << readFile(output);
    // Escape leaves both.
    x("xdotool key --window " + id + " Escape");
    EXPECT_TRUE(vesko::test::pumpUntil([&] {
        const std::string log = readFile(output);
        const size_t back = log.rfind("resized to 375x667");
        return log.find("unlocked") != std::string::npos && log.find("windowed") != std::string::npos
            && back != std::string::npos && back > log.find("resized to 800x1400");
    })) << readFile(output);
}

// A display whose first connections are dropped (an X server drops those that arrive while it
// resets, and refuses them while it starts). The test holds a display number no server holds by
// listening where X clients knock first, on its abstract socket: servers that pick their own
// number pass it by, and a server started on that number without that socket takes the clients
// that knock next, on its file socket.
class DroppingDisplayTest : public WindowTest {
protected:
    void SetUp() override
    {
        servePages();
        for (int number = 200; m_door < 0 && number < 1000; ++number) {
            m_door = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ASSERT_GE(m_door, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
            std::memcpy(address.sun_path + 1, name.data(), name.size());
            const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
            if (::bind(m_door, reinterpret_cast<sockaddr*>(&address), length) == 0
                && ::listen(m_door, 4) == 0) {
                m_display = ":" + std::to_string(number);
            } else {
                ::close(m_door);
                m_door = -1;
            }
        }
        ASSERT_GE(m_door, 0);
    }
    void TearDown() override
    {
        WindowTest::TearDown();
        if (m_door >= 0)
            ::close(m_door);
    }
    void startRunner()
    {
        m_runner = spawn({ "env", "VESKO_HOME=" + m_home.path(), "VESKO_SDK_SETTINGS=/nonexistent",
                             VESKO_RUNNER_PATH, "--url", m_server.url("/touch.html"), "--window" },
            m_output, m_display);
        ASSERT_GT(m_runner, 0);
    }
    // A connection that knocked, or -1.
    int knocked() { return ::accept4(m_door, nullptr, nullptr, SOCK_CLOEXEC); }

    int m_door { -1 };
    const std::string m_output { m_home.path() + "/runner.log" };
};

TEST_F(DroppingDisplayTest, TheRunnerConnectsAgainWhenItsFirstConnectionIsDropped)
{
    ASSERT_NO_FATAL_FAILURE(startRunner());
    // The first connection is held unanswered until the real server takes clients on that
    // number, then dropped.
    int first = -1;
    ASSERT_TRUE(vesko::test::pumpUntil([&] { return (first = knocked()) >= 0 || exited(m_runner); }))
        << readFile(m_output);
    ASSERT_GE(first, 0) << readFile(m_output);
    startX({ m_display, "-nolisten", "local" });
    ::close(first);
    ::close(m_door);
    m_door = -1;
    ASSERT_FALSE(HasFatalFailure());

    std::string id;
    ASSERT_TRUE(vesko::test::pumpUntil([&] {
        id = x("xdotool search --name '^Touch Test$'");
        return !id.empty() || exited(m_runner);
    })) << readFile(m_output);
    EXPECT_FALSE(id.empty()) << readFile(m_output);
}

// A display that keeps dropping the runner is given up on after a short while, and named.
TEST_F(DroppingDisplayTest, TheRunnerGivesUpOnADisplayThatKeepsDroppingIt)
{
    ASSERT_NO_FATAL_FAILURE(startRunner());
    int connections = 0;
    ASSERT_TRUE(vesko::test::pumpUntil([&] {
        for (int dropped; (dropped = knocked()) >= 0; ++connections)
            ::close(dropped);
        return exited(m_runner);
    })) << readFile(m_output);
    m_runner = -1;
    EXPECT_EQ(m_exitStatus, 2);
    EXPECT_GT(connections, 1);
    EXPECT_NE(readFile(m_output).find(
                  "no display for a window: DISPLAY=" + m_display + " took no connection in 2 s"),
        std::string::npos)
        << readFile(m_output);
}

} // namespace
