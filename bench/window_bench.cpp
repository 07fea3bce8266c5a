// What a frame in the desktop window costs against the same frame headless: the runner plays
// one game page (a WebGL canvas of the screen's pixels, 375 x 667 @2, with 150
// blended sprites moving every frame) headless and with --window under a virtual X server
// (Xvfb), and the runner's CPU time (every thread, user and system) is measured per frame.
// Each run is made twice, with 40 and with 340 frames after load: the difference is the CPU of
// 300 frames, without start-up and load. Runs of the two modes alternate, three of each, and the
// median counts. Xvfb's own CPU is printed beside it (the server puts the window's picture in its
// memory; a desktop's compositor would do that work).
//
// Goal, printed with "met" / "NOT MET" after the runs: a window frame costs at most 1.2 times
// a headless frame's CPU (the reference, same run).
// Without an X server that can start, the bench says so and measures nothing.

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/BenchMain.h"

extern char** environ;

namespace {

constexpr const char* kPage = R"(<html><head><title>window bench</title></head><body><script>
var c = document.createElement('canvas');
document.body.appendChild(c);
c.width = innerWidth * devicePixelRatio;
c.height = innerHeight * devicePixelRatio;
var gl = c.getContext('webgl');
var vs = gl.createShader(gl.VERTEX_SHADER);
gl.shaderSource(vs, 'attribute vec4 p; varying vec2 uv; void main() { uv = p.zw; gl_Position = vec4(p.xy, 0.0, 1.0); }');
gl.compileShader(vs);
var fs = gl.createShader(gl.FRAGMENT_SHADER);
gl.shaderSource(fs, 'precision mediump float; uniform sampler2D t; varying vec2 uv; void main() { gl_FragColor = texture2D(t, uv); }');
gl.compileShader(fs);
var program = gl.createProgram();
gl.attachShader(program, vs);
gl.attachShader(program, fs);
gl.linkProgram(program);
gl.useProgram(program);
var size = 64, pixels = new Uint8Array(size * size * 4);
for (var y = 0; y < size; ++y)
    for (var x = 0; x < size; ++x) {
        var d = Math.hypot(x - 32, y - 32), a = d < 30 ? 255 : 0, i = (y * size + x) * 4;
        pixels[i] = a * x / size; pixels[i + 1] = a * y / size; pixels[i + 2] = a / 2; pixels[i + 3] = a;
    }
var texture = gl.createTexture();
gl.bindTexture(gl.TEXTURE_2D, texture);
gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, size, size, 0, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
gl.enable(gl.BLEND);
gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
var count = 150, data = new Float32Array(count * 24), buffer = gl.createBuffer();
gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
gl.enableVertexAttribArray(0);
gl.vertexAttribPointer(0, 4, gl.FLOAT, false, 0, 0);
var frame = 0;
function draw() {
    ++frame;
    gl.clearColor(0.1, 0.2, 0.3, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    var w = 96 / c.width * 2, h = 96 / c.height * 2;
    for (var s = 0; s < count; ++s) {
        var x = Math.sin(s * 1.7 + frame * 0.02) * 0.9 - w / 2, y = Math.cos(s * 2.3 + frame * 0.03) * 0.9 - h / 2;
        var q = [x, y, 0, 1, x + w, y, 1, 1, x, y + h, 0, 0, x + w, y, 1, 1, x + w, y + h, 1, 0, x, y + h, 0, 0];
        data.set(q, s * 24);
    }
    gl.bufferData(gl.ARRAY_BUFFER, data, gl.DYNAMIC_DRAW);
    gl.drawArrays(gl.TRIANGLES, 0, count * 6);
    requestAnimationFrame(draw);
}
requestAnimationFrame(draw);
</script></body></html>)";

constexpr int kShortRun = 40;
constexpr int kLongRun = 340;
constexpr int kRounds = 3;

std::string g_skipped;
std::vector<double> g_headless, g_window, g_server;
std::string g_display;
pid_t g_xvfb = -1;
std::string g_folder;

// The CPU seconds (user and system) a process used so far, from /proc; 0 when it is gone.
double processCpu(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t end = text.rfind(')');
    if (end == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            user = std::stoull(field);
        if (i == 15) {
            system = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Starts a program with its output going to `output`; `extraFd`, when given, becomes its
// descriptor 3. `display` replaces the environment's DISPLAY (none when empty).
pid_t spawn(const std::vector<std::string>& arguments, const std::string& output, const std::string& display,
    int extraFd = -1)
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
    environment.push_back("VESKO_HOME=" + g_folder + "/home");
    environment.push_back("VESKO_SDK_SETTINGS=/nonexistent");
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

// Starts Xvfb on a display it picks itself; false with the reason in g_skipped.
bool startServer()
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        g_skipped = "no pipe for the X server's display number";
        return false;
    }
    g_xvfb = spawn({ "Xvfb", "-displayfd", "3", "-screen", "0", "800x1400x24", "-nolisten", "tcp" },
        g_folder + "/xvfb.log", "", pipe[1]);
    ::close(pipe[1]);
    std::string number;
    pollfd ready { pipe[0], POLLIN, 0 };
    char c = 0;
    while (g_xvfb > 0 && ::poll(&ready, 1, 30000) == 1 && ::read(pipe[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(pipe[0]);
    if (number.empty()) {
        if (g_xvfb > 0) {
            ::kill(g_xvfb, SIGKILL);
            ::waitpid(g_xvfb, nullptr, 0);
        }
        g_xvfb = -1;
        g_skipped = "no virtual X server (Xvfb) could start";
        return false;
    }
    g_display = ":" + number;
    return true;
}

// The runner's CPU seconds for a run of `frames` frames after load; negative when it failed.
double runCpu(bool window, int frames)
{
    std::vector<std::string> arguments { VESKO_RUNNER, "--serve", g_folder + "/page", "--frames",
        std::to_string(frames), "--screen", "375x667@2" };
    if (window)
        arguments.push_back("--window");
    const std::string log = g_folder + "/runner.log";
    pid_t pid = spawn(arguments, log, window ? g_display : "");
    if (pid <= 0)
        return -1;
    int status = 0;
    rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream in(log);
        std::fprintf(stderr, "the runner failed (%s):\n%s\n", window ? "window" : "headless",
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()).c_str());
        return -1;
    }
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Milliseconds of CPU per frame in one mode: the long run less the short one.
double frameCpu(bool window, double* serverMs = nullptr)
{
    const double serverBefore = window ? processCpu(g_xvfb) : 0;
    const double shortRun = runCpu(window, kShortRun);
    const double longRun = runCpu(window, kLongRun);
    if (shortRun < 0 || longRun < 0)
        return -1;
    if (serverMs)
        *serverMs = (processCpu(g_xvfb) - serverBefore) * 1000.0 / (kShortRun + kLongRun);
    return (longRun - shortRun) * 1000.0 / (kLongRun - kShortRun);
}

void BM_FrameCpuHeadlessAndWindow(benchmark::State& state)
{
    for (auto _ : state) {
        if (!g_skipped.empty()) {
            state.SkipWithError(g_skipped.c_str());
            return;
        }
        for (int round = 0; round < kRounds; ++round) {
            const double headless = frameCpu(false);
            double server = 0;
            const double window = frameCpu(true, &server);
            if (headless <= 0 || window <= 0) {
                state.SkipWithError("a run of the runner failed");
                return;
            }
            g_headless.push_back(headless);
            g_window.push_back(window);
            g_server.push_back(server);
        }
    }
    state.counters["headless_cpu_ms_per_frame"] = vesko::bench::median(g_headless);
    state.counters["window_cpu_ms_per_frame"] = vesko::bench::median(g_window);
}
BENCHMARK(BM_FrameCpuHeadlessAndWindow)->Iterations(1)->Unit(benchmark::kSecond);

void summary()
{
    std::printf(
        "\nA frame in the desktop window against a headless frame (375x667@2, runner CPU per frame):\n");
    if (!g_skipped.empty() || g_headless.empty()) {
        std::printf("  skipped: %s\n", g_skipped.empty() ? "no run finished" : g_skipped.c_str());
        return;
    }
    const double headless = vesko::bench::median(g_headless), window = vesko::bench::median(g_window);
    const double ratio = window / headless;
    std::printf("  headless %.2f ms, window %.2f ms (the X server %.2f ms more)\n", headless, window,
        vesko::bench::median(g_server));
    std::printf("  window / headless = %.2f (goal <= 1.20): %s\n", ratio, ratio <= 1.2 ? "met" : "NOT MET");
}

} // namespace

int main(int argc, char** argv)
{
    char folder[] = "/tmp/vesko-window-bench-XXXXXX";
    if (!::mkdtemp(folder)) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    g_folder = folder;
    std::filesystem::create_directories(g_folder + "/page");
    std::filesystem::create_directories(g_folder + "/home");
    std::ofstream(g_folder + "/page/index.html") << kPage;
    startServer();
    const int status = vesko::bench::runThenSummarise(argc, argv, summary);
    if (g_xvfb > 0) {
        ::kill(g_xvfb, SIGTERM);
        ::waitpid(g_xvfb, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(g_folder, ec);
    return status;
}
