// How fast a game loads, against references measured in the same run on the same machine:
//   - a 1 MB and a 4 MB script by <script src>, against libcurl fetching the file plus
//     JavaScriptCore evaluating it (time), and against evaluating it alone (peak memory);
//   - the same files by XMLHttpRequest as text, ArrayBuffer and JSON, against libcurl plus the
//     engine's own conversion of the bytes;
//   - 20 small external scripts in a row, against 20 loopback requests plus evaluations;
//   - the 4 MB cases again while a CPU hog started here keeps every core busy;
//   - start-up of the vesko runner (process start to the page's first console line), warm and
//     with a fresh home, against the floor program (bench/startup_floor.cpp: the same EGL
//     context, first renderbuffer and one line of script) run right before it, and where the
//     time of an in-process start goes.
// The runtime is driven through its host API (as the app shell does) against a loopback server.
// A summary with the ratios and goals is printed after the benchmark table.

#include <JavaScriptCore/JavaScript.h>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/views/ViewController.h"
#include "rt2/core/runtime/NativeContext.h"
#include "rt2/iOS/VeskoNativeIOS.h"
#include "rt2/script/ScriptEngine.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---- Memory: peak resident size since the last reset ----

long statusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0)
            return std::strtol(line.c_str() + length, nullptr, 10);
    }
    return 0;
}

// Resets the peak to the current size (Linux: "5" to clear_refs) and returns that size.
long resetPeakKb()
{
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusKb("VmRSS:");
}

long peakKb()
{
    return statusKb("VmHWM:");
}

// ---- Payloads ----

// Plain game-like code: functions and object literals, ending with a marker statement.
std::string makeScript(size_t bytes)
{
    std::string text;
    text.reserve(bytes + 256);
    char line[512];
    for (size_t i = 0; text.size() < bytes; ++i) {
        std::snprintf(line, sizeof line,
            "function fn%zu(a, b) { var t = a * %zu + b; if (t > %zu) { return [t, 'item%zu', { k: %zu, "
            "v: a - b }]; } return null; }\nvar obj%zu = { name: 'n%zu', values: [%zu, %zu, %zu], nested: "
            "{ x: %zu.5, y: 'y%zu' } };\n",
            i, i % 97, i, i, i, i, i, i, i + 1, i + 2, i, i);
        text += line;
    }
    text += "var loadedMarker = 1;\n";
    return text;
}

std::string makeJson(size_t bytes)
{
    std::string text = "[";
    char item[256];
    for (size_t i = 0; text.size() < bytes; ++i) {
        std::snprintf(item, sizeof item,
            "%s{\"id\":%zu,\"name\":\"item %zu\",\"tags\":[\"a\",\"b\"],\"x\":%zu.25}", i ? "," : "", i, i,
            i);
        text += item;
    }
    return text + "]";
}

struct Payloads {
    std::map<std::string, std::string> files; // path -> body
    Payloads()
    {
        files["/big1.js"] = makeScript(1 << 20);
        files["/big4.js"] = makeScript(4 << 20);
        files["/data1.json"] = makeJson(1 << 20);
        files["/data4.json"] = makeJson(4 << 20);
        for (int i = 0; i < 20; ++i)
            files["/s" + std::to_string(i) + ".js"] = "var v" + std::to_string(i) + " = " + std::to_string(i)
                + "; function f" + std::to_string(i) + "(x) { return x * " + std::to_string(i) + "; }\n";
    }
    const std::string& get(const std::string& path) const { return files.at(path); }
};

Payloads& payloads()
{
    static Payloads* p = new Payloads;
    return *p;
}

// ---- The loopback server ----

class Server {
public:
    Server()
    {
        m_server.set_tcp_nodelay(true);
        m_server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
            // Bodies go out as they are: on-the-fly compression would measure the server.
            const_cast<httplib::Request&>(request).headers.erase("Accept-Encoding");
            std::lock_guard lock(m_mutex);
            if (!m_watch.empty() && request.path == m_watch && !m_seen) {
                m_seen = true;
                m_seenAt = Clock::now();
                if (m_resetPeak)
                    m_baselineKb = resetPeakKb();
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
        m_server.Get("/page", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(m_mutex);
            response.set_content(m_page, "text/html");
        });
        for (const auto& [path, body] : payloads().files) {
            const std::string* content = &body;
            const char* type = path.ends_with(".json") ? "application/json" : "application/javascript";
            // Sent from the payload itself: a copy per request would put a fresh allocation (and
            // its page faults) of the body's size into the server's side of every measurement,
            // more of it for a new connection than for a kept-alive one.
            m_server.Get(path, [content, type](const httplib::Request&, httplib::Response& response) {
                response.set_content_provider(
                    content->size(), type, [content](size_t offset, size_t length, httplib::DataSink& sink) {
                        return sink.write(content->data() + offset, length);
                    });
            });
        }
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Server()
    {
        m_server.stop();
        m_thread.join();
    }
    std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

    // The page the next load gets, and the request whose arrival starts the measurement.
    void prepare(std::string page, std::string watchPath, bool resetPeak)
    {
        std::lock_guard lock(m_mutex);
        m_page = std::move(page);
        m_watch = std::move(watchPath);
        m_seen = false;
        m_resetPeak = resetPeak;
        m_baselineKb = 0;
    }
    bool seen(Clock::time_point& at, long& baselineKb)
    {
        std::lock_guard lock(m_mutex);
        at = m_seenAt;
        baselineKb = m_baselineKb;
        return m_seen;
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port { 0 };
    std::mutex m_mutex;
    std::string m_page;
    std::string m_watch;
    bool m_seen { false };
    bool m_resetPeak { false };
    long m_baselineKb { 0 };
    Clock::time_point m_seenAt;
};

Server& server()
{
    static Server* s = new Server;
    return *s;
}

// ---- Results for the summary ----

// Every run of a case; the summary takes medians, which a loaded machine disturbs least.
struct Figure {
    std::vector<double> seconds;
    std::vector<double> growthMb;
};
std::map<std::string, Figure>& figures()
{
    static std::map<std::string, Figure> map;
    return map;
}
void record(const std::string& name, double seconds, double growthMb)
{
    Figure& figure = figures()[name];
    figure.seconds.push_back(seconds);
    figure.growthMb.push_back(growthMb);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// ---- The CPU hog for the busy cases ----

class CpuHog {
public:
    void start()
    {
        unsigned count = std::max(1u, std::thread::hardware_concurrency());
        m_stop = false;
        for (unsigned i = 0; i < count; ++i) {
            m_threads.emplace_back([this] {
                volatile unsigned long spin = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
        }
    }
    void stop()
    {
        m_stop = true;
        for (auto& thread : m_threads)
            thread.join();
        m_threads.clear();
    }

private:
    std::atomic<bool> m_stop { false };
    std::vector<std::thread> m_threads;
};

struct HogScope {
    explicit HogScope(bool busy)
        : m_busy(busy)
    {
        if (m_busy)
            m_hog.start();
    }
    ~HogScope()
    {
        if (m_busy)
            m_hog.stop();
    }
    bool m_busy;
    CpuHog m_hog;
};

// ---- References: libcurl and JavaScriptCore directly ----

size_t appendBody(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// One GET on a reused handle (a kept-alive connection, as the runtime's session has).
std::string fetch(CURL* easy, const std::string& url)
{
    std::string body;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_perform(easy);
    return body;
}

void evaluate(JSGlobalContextRef context, const std::string& text)
{
    JSStringRef script = JSStringCreateWithUTF8CString(text.c_str());
    JSEvaluateScript(context, script, nullptr, nullptr, 1, nullptr);
    JSStringRelease(script);
}

const char* sizeName(int megabytes)
{
    return megabytes == 1 ? "1MB" : "4MB";
}

void BM_ReferenceEvaluate(benchmark::State& state)
{
    const int mb = static_cast<int>(state.range(0));
    HogScope hog(state.range(1) != 0);
    const std::string& text = payloads().get("/big" + std::to_string(mb) + ".js");
    for (auto _ : state) {
        JSGlobalContextRef context = JSGlobalContextCreate(nullptr);
        long base = resetPeakKb();
        auto start = Clock::now();
        evaluate(context, text);
        double seconds = secondsSince(start);
        double growth = (peakKb() - base) / 1024.0;
        state.SetIterationTime(seconds);
        record(std::string("ref.evaluate.") + sizeName(mb) + (hog.m_busy ? ".busy" : ""), seconds, growth);
        JSGlobalContextRelease(context);
    }
}

void BM_ReferenceFetchEvaluate(benchmark::State& state)
{
    const int mb = static_cast<int>(state.range(0));
    HogScope hog(state.range(1) != 0);
    CURL* easy = curl_easy_init();
    int n = 0;
    for (auto _ : state) {
        JSGlobalContextRef context = JSGlobalContextCreate(nullptr);
        long base = resetPeakKb();
        auto start = Clock::now();
        std::string text
            = fetch(easy, server().url("/big" + std::to_string(mb) + ".js?ref=" + std::to_string(++n)));
        evaluate(context, text);
        double seconds = secondsSince(start);
        double growth = (peakKb() - base) / 1024.0;
        state.SetIterationTime(seconds);
        record(
            std::string("ref.fetch+evaluate.") + sizeName(mb) + (hog.m_busy ? ".busy" : ""), seconds, growth);
        JSGlobalContextRelease(context);
    }
    curl_easy_cleanup(easy);
}

// libcurl plus the engine's conversion of the bytes into what a script gets: a string, an
// ArrayBuffer (one copy, owned by the engine) or parsed JSON.
void fetchAndConvert(CURL* easy, JSGlobalContextRef context, const std::string& url, int kind)
{
    std::string body = fetch(easy, url);
    JSValueRef value = nullptr;
    if (kind == 1) {
        void* bytes = std::malloc(body.size());
        std::memcpy(bytes, body.data(), body.size());
        value = JSObjectMakeArrayBufferWithBytesNoCopy(
            context, bytes, body.size(), [](void* b, void*) { std::free(b); }, nullptr, nullptr);
    } else {
        JSStringRef string = JSStringCreateWithUTF8CString(body.c_str());
        value = kind == 2 ? JSValueMakeFromJSONString(context, string) : JSValueMakeString(context, string);
        JSStringRelease(string);
    }
    benchmark::DoNotOptimize(value);
}

void BM_ReferenceFetchConvert(benchmark::State& state)
{
    const int mb = static_cast<int>(state.range(0));
    const int kind = static_cast<int>(state.range(1)); // 0 text, 1 arraybuffer, 2 json
    static const char* const kKinds[] = { "text", "arraybuffer", "json" };
    CURL* easy = curl_easy_init();
    JSGlobalContextRef context = JSGlobalContextCreate(nullptr);
    int n = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        fetchAndConvert(easy, context,
            server().url("/data" + std::to_string(mb) + ".json?ref=" + std::to_string(++n)), kind);
        double seconds = secondsSince(start);
        state.SetIterationTime(seconds);
        record(std::string("ref.fetch+convert.") + kKinds[kind] + "." + sizeName(mb), seconds, 0);
    }
    JSGlobalContextRelease(context);
    curl_easy_cleanup(easy);
}

// 20 requests on one connection, each followed by evaluating the small script.
void BM_ReferenceSmallScripts(benchmark::State& state)
{
    CURL* easy = curl_easy_init();
    int n = 0;
    for (auto _ : state) {
        JSGlobalContextRef context = JSGlobalContextCreate(nullptr);
        ++n;
        auto start = Clock::now();
        for (int i = 0; i < 20; ++i)
            evaluate(context,
                fetch(easy, server().url("/s" + std::to_string(i) + ".js?ref=" + std::to_string(n))));
        double seconds = secondsSince(start);
        state.SetIterationTime(seconds);
        record("ref.20-small-scripts", seconds, 0);
        JSGlobalContextRelease(context);
    }
    curl_easy_cleanup(easy);
}

// ---- The runtime ----

std::string benchHome()
{
    std::string path
        = std::filesystem::temp_directory_path() / ("vesko-loading-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    return path;
}

// Loads the prepared page in a new runtime and runs until the host hears `doneReport` (the
// page's own ExternalInterface call, or "@onState"). Returns the seconds from the watched
// request to that report and the peak growth since it, or a negative time on failure.
double loadOnce(const std::string& doneReport, double& growthMb, Clock::time_point* reportedAt = nullptr)
{
    static const std::string home = benchHome();
    platform::Paths::setHome(home);
    auto host = VeskoNativeIOS::create();
    host->config().showFPS = false;
    bool done = false;
    bool failed = false;
    Clock::time_point doneAt;
    long doneKb = 0;
    host->setExternalInterface(doneReport, [&](const std::string&) {
        if (!done) {
            doneAt = Clock::now();
            doneKb = peakKb();
        }
        done = true;
    });
    host->setExternalInterface("@onError", [&](const std::string& value) {
        std::fprintf(stderr, "load error: %s\n", value.c_str());
        failed = true;
    });
    auto controller = std::make_shared<platform::ViewController>();
    controller->setView(host->createEAGLView());
    host->initWithViewController(controller);
    host->startGame(server().url("/page"));
    platform::RunLoop::main().runUntil([&] { return done || failed; }, 60.0);
    Clock::time_point startAt;
    long baseKb = 0;
    bool started = server().seen(startAt, baseKb);
    host->destroy();
    if (!done || !started)
        return -1;
    if (reportedAt)
        *reportedAt = doneAt;
    growthMb = (doneKb - baseKb) / 1024.0;
    return std::chrono::duration<double>(doneAt - startAt).count();
}

std::string pageWith(const std::string& body)
{
    return "<!DOCTYPE html><html><head>" + body + "</head><body></body></html>";
}

// Each runtime load follows a reference run of the same work (libcurl + JavaScriptCore), so that
// both meet the same machine: the ratio of each pair is what the summary compares.
void BM_ScriptElement(benchmark::State& state)
{
    const int mb = static_cast<int>(state.range(0));
    HogScope hog(state.range(1) != 0);
    CURL* easy = curl_easy_init();
    int n = 0;
    for (auto _ : state) {
        const std::string path = "/big" + std::to_string(mb) + ".js";
        {
            JSGlobalContextRef context = JSGlobalContextCreate(nullptr);
            auto start = Clock::now();
            evaluate(context, fetch(easy, server().url(path + "?ref=" + std::to_string(n + 1))));
            record(std::string("pair.ref.script-element.") + sizeName(mb) + (hog.m_busy ? ".busy" : ""),
                secondsSince(start), 0);
            JSGlobalContextRelease(context);
        }
        server().prepare(pageWith("<script src=\"" + path + "?i=" + std::to_string(++n) + "-"
                             + std::to_string(getpid()) + "\"></script>"),
            path, true);
        double growth = 0;
        double seconds = loadOnce("@onState", growth);
        if (seconds < 0) {
            state.SkipWithError("the page did not load");
            return;
        }
        state.SetIterationTime(seconds);
        record(std::string("runtime.script-element.") + sizeName(mb) + (hog.m_busy ? ".busy" : ""), seconds,
            growth);
    }
    curl_easy_cleanup(easy);
}

void BM_Xhr(benchmark::State& state)
{
    const int mb = static_cast<int>(state.range(0));
    const int kind = static_cast<int>(state.range(1));
    static const char* const kKinds[] = { "text", "arraybuffer", "json" };
    static const char* const kTypes[] = { "", "arraybuffer", "json" };
    static const char* const kUse[] = { "x.response.length", "x.response.byteLength", "x.response.length" };
    CURL* easy = curl_easy_init();
    JSGlobalContextRef context = JSGlobalContextCreate(nullptr);
    int n = 0;
    for (auto _ : state) {
        const std::string path = "/data" + std::to_string(mb) + ".json";
        {
            auto start = Clock::now();
            fetchAndConvert(easy, context, server().url(path + "?ref=" + std::to_string(n + 1)), kind);
            record(std::string("pair.ref.xhr.") + kKinds[kind] + "." + sizeName(mb), secondsSince(start), 0);
        }
        std::string script = std::string("<script>var x = new XMLHttpRequest(); x.open('GET', '") + path
            + "?i=" + std::to_string(++n) + "-" + std::to_string(getpid()) + "'); x.responseType = '"
            + kTypes[kind] + "'; x.onload = function () { ExternalInterface.call('loaded', String("
            + kUse[kind] + ")); }; x.send();</script>";
        server().prepare(pageWith(script), path, true);
        double growth = 0;
        double seconds = loadOnce("loaded", growth);
        if (seconds < 0) {
            state.SkipWithError("the request did not finish");
            return;
        }
        state.SetIterationTime(seconds);
        record(std::string("runtime.xhr.") + kKinds[kind] + "." + sizeName(mb), seconds, growth);
    }
    JSGlobalContextRelease(context);
    curl_easy_cleanup(easy);
}

void BM_SmallScripts(benchmark::State& state)
{
    int n = 0;
    for (auto _ : state) {
        ++n;
        std::string scripts;
        for (int i = 0; i < 20; ++i)
            scripts += "<script src=\"/s" + std::to_string(i) + ".js?i=" + std::to_string(n) + "-"
                + std::to_string(getpid()) + "\"></script>";
        server().prepare(pageWith(scripts), "/s0.js", false);
        double growth = 0;
        double seconds = loadOnce("@onState", growth);
        if (seconds < 0) {
            state.SkipWithError("the page did not load");
            return;
        }
        state.SetIterationTime(seconds);
        record("runtime.20-small-scripts", seconds, 0);
    }
}

// ---- Start-up ----

// Where a start-up run keeps its state: the runner's home, and the cache home that Mesa's shader
// cache lives in (for both programs).
struct StartUpHome {
    std::string home;
    std::string cacheHome;
};

// Spawns `program` with `args` and returns the seconds until "first console line" shows on its
// output (stdout and stderr), or -1; `output` receives what was read. With `thenUntil`, the
// output is read on (outside the measured time) until a line starting with it has shown whole.
double spawnUntilFirstLine(const char* program, const std::vector<std::string>& args, const StartUpHome& home,
    std::string* output = nullptr, const char* thenUntil = nullptr)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    std::vector<char*> argv { const_cast<char*>(program) };
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        close(pipeFds[1]);
        setenv("VESKO_HOME", home.home.c_str(), 1);
        setenv("XDG_CACHE_HOME", home.cacheHome.c_str(), 1);
        // The runner prints its start-up steps (the floor prints its own with --steps).
        setenv("VESKO_STARTUP_STEPS", "1", 1);
        execv(program, argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    double seconds = -1;
    for (;;) {
        ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
        if (seconds < 0 && text.find("first console line") != std::string::npos)
            seconds = secondsSince(start);
        if (seconds >= 0) {
            if (!thenUntil)
                break;
            const size_t marker = text.find(thenUntil);
            if (marker != std::string::npos && text.find('\n', marker) != std::string::npos)
                break;
        }
    }
    kill(pid, SIGTERM);
    close(pipeFds[0]);
    waitpid(pid, nullptr, 0);
    if (output)
        *output = std::move(text);
    return seconds;
}

// The floor's own steps ("floor-step NAME MS" lines, milliseconds since its main), recorded as
// the time of each step after the one before.
void recordFloorSteps(const std::string& output, const char* kind)
{
    double previous = 0;
    size_t at = 0;
    int index = 0;
    while ((at = output.find("floor-step ", at)) != std::string::npos) {
        size_t end = output.find('\n', at);
        std::string line
            = output.substr(at + 11, end == std::string::npos ? std::string::npos : end - at - 11);
        at = end == std::string::npos ? output.size() : end;
        size_t space = line.rfind(' ');
        if (space == std::string::npos)
            continue;
        double ms = std::atof(line.c_str() + space + 1);
        char name[96];
        std::snprintf(
            name, sizeof name, "startup.floor.%s.step.%d %s", kind, ++index, line.substr(0, space).c_str());
        record(name, (ms - previous) / 1000, 0);
        previous = ms;
    }
}

// The runner's start-up steps ("startup-step NAME MS" lines, milliseconds since its main, from
// its main thread and the GL worker), recorded as the moment of each step; returns those moments
// in seconds by step name.
std::map<std::string, double> recordRunnerSteps(const std::string& output, const char* kind)
{
    std::map<std::string, double> steps;
    size_t at = 0;
    while ((at = output.find("startup-step ", at)) != std::string::npos) {
        size_t end = output.find('\n', at);
        std::string line
            = output.substr(at + 13, end == std::string::npos ? std::string::npos : end - at - 13);
        at = end == std::string::npos ? output.size() : end;
        size_t space = line.rfind(' ');
        if (space == std::string::npos)
            continue;
        const double seconds = std::atof(line.c_str() + space + 1) / 1000;
        steps.emplace(line.substr(0, space), seconds);
        record(std::string("startup.runner.") + kind + ".at " + line.substr(0, space), seconds, 0);
    }
    return steps;
}

// The shared objects a program reported mapped ("MARKER COUNT"), kept as a figure of its own
// (in the seconds slot, which the summary prints as a count).
void recordMappedObjects(const std::string& output, const char* marker, const std::string& name)
{
    const size_t at = output.find(marker);
    if (at != std::string::npos)
        record(name, std::atof(output.c_str() + at + std::strlen(marker)), 0);
}

// The runner on a page whose first script logs a line, right after the floor program (the same
// EGL context, first renderbuffer and one line of script, nothing else) in the same state: the
// pair meets the same machine. Warm: the home and caches of the runs before. Cold: a fresh home
// and an empty shader cache for both, as on a first launch (the system's file cache stays warm).
void BM_RunnerStartUp(benchmark::State& state)
{
    const bool fresh = state.range(0) != 0;
    const char* kind = fresh ? "fresh-home" : "warm";
    const std::string root = benchHome();
    const std::string pageDir = root + "/startup-page";
    std::filesystem::create_directories(pageDir);
    std::ofstream(pageDir + "/index.html")
        << "<!DOCTYPE html><html><head><script>console.log('first console line')</script></head></html>";
    int n = 0;
    for (auto _ : state) {
        StartUpHome home;
        home.home = root + (fresh ? "/startup-home-" + std::to_string(++n) : "/startup-home");
        home.cacheHome = home.home + "/cache";
        std::filesystem::create_directories(home.cacheHome);
        std::string floorOutput;
        double floor
            = spawnUntilFirstLine(VESKO_STARTUP_FLOOR, { "--steps" }, home, &floorOutput, "floor-maps ");
        if (fresh) {
            // The runner's first launch gets an empty shader cache too.
            std::filesystem::remove_all(home.cacheHome);
            std::filesystem::create_directories(home.cacheHome);
        }
        std::string runnerOutput;
        double seconds = spawnUntilFirstLine(
            VESKO_RUNNER, { "--serve", pageDir, "--seconds", "20" }, home, &runnerOutput, "startup-maps ");
        if (seconds < 0 || floor < 0) {
            state.SkipWithError(
                seconds < 0 ? "the runner printed no console line" : "the floor program failed");
            return;
        }
        state.SetIterationTime(seconds);
        record(std::string("startup.runner.") + kind, seconds, 0);
        record(std::string("pair.floor.") + kind, floor, 0);
        recordFloorSteps(floorOutput, kind);
        const std::map<std::string, double> steps = recordRunnerSteps(runnerOutput, kind);
        const auto scriptsStart = steps.find("create sensors");
        const auto scriptsEnd = steps.find("built-in scripts");
        if (scriptsStart != steps.end() && scriptsEnd != steps.end()) {
            const double scripts = scriptsEnd->second - scriptsStart->second;
            record(std::string("startup.runner.") + kind + ".builtin-scripts", scripts, 0);
            record(std::string("pair.floor-and-builtin.") + kind, floor + scripts, 0);
        }
        recordMappedObjects(floorOutput, "floor-maps ", std::string("maps.floor.") + kind);
        recordMappedObjects(
            runnerOutput, "startup-maps first page frame ", std::string("maps.runner.") + kind);
    }
}

// The floor's process start and library loading: it returns at once from main.
void BM_FloorLibraries(benchmark::State& state)
{
    for (auto _ : state) {
        auto start = Clock::now();
        pid_t pid = fork();
        if (pid == 0) {
            execl(VESKO_STARTUP_FLOOR, VESKO_STARTUP_FLOOR, "--libraries", nullptr);
            _exit(127);
        }
        waitpid(pid, nullptr, 0);
        double seconds = secondsSince(start);
        state.SetIterationTime(seconds);
        record("startup.floor.process+libraries", seconds, 0);
    }
}

// Process start and library loading alone: the runner's --version (no EGL, no script engine).
void BM_RunnerVersion(benchmark::State& state)
{
    for (auto _ : state) {
        auto start = Clock::now();
        pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", 0);
            dup2(null, 1);
            execl(VESKO_RUNNER, VESKO_RUNNER, "--version", nullptr);
            _exit(127);
        }
        waitpid(pid, nullptr, 0);
        double seconds = secondsSince(start);
        state.SetIterationTime(seconds);
        record("startup.runner.process+libraries", seconds, 0);
    }
}

// Where an in-process start goes: each step the native context reports, from creating the host
// object to the page's first console line.
void BM_StartUpSteps(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<std::pair<std::string, Clock::time_point>> steps;
        vesko::NativeContext::setLifecycleObserver(
            [&](std::string_view step) { steps.emplace_back(std::string(step), Clock::now()); });
        server().prepare(pageWith("<script>ExternalInterface.call('first', '')</script>"), "/page", false);
        auto start = Clock::now();
        steps.emplace_back("host created", start);
        double growth = 0;
        Clock::time_point firstLineAt;
        double seconds = loadOnce("first", growth, &firstLineAt);
        vesko::NativeContext::setLifecycleObserver({});
        Clock::time_point requestAt;
        long unused = 0;
        server().seen(requestAt, unused);
        if (seconds < 0) {
            state.SkipWithError("the page did not load");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(firstLineAt - start).count());
        steps.emplace_back("start page requested", requestAt);
        steps.emplace_back("first console line", firstLineAt);
        // Only the start: the tear-down after the line is not part of it.
        std::erase_if(steps, [&](const auto& step) { return step.second > firstLineAt; });
        std::sort(
            steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        for (size_t i = 1; i < steps.size(); ++i) {
            char index[24];
            std::snprintf(index, sizeof index, "%02zu", i);
            record(std::string("startup.step.") + index + " " + steps[i - 1].first + " -> " + steps[i].first,
                std::chrono::duration<double>(steps[i].second - steps[i - 1].second).count(), 0);
        }
        record("startup.in-process.to-first-line", std::chrono::duration<double>(firstLineAt - start).count(),
            0);
    }
}

// ---- Peak memory, each case in a process of its own ----

// A child run of this program: one cold load of one case, printing its peak growth in KB. A
// process of its own, so that no earlier run has warmed the engine's heap for it.
int runChild(const std::string& which, int mb)
{
    const std::string path = "/big" + std::to_string(mb) + ".js";
    long growthKb = -1;
    if (which == "evaluate") {
        const std::string& text = payloads().get(path);
        JSGlobalContextRef context = JSGlobalContextCreate(nullptr);
        long base = resetPeakKb();
        evaluate(context, text);
        growthKb = peakKb() - base;
        JSGlobalContextRelease(context);
    } else if (which == "script-element") {
        server().prepare(pageWith("<script src=\"" + path + "\"></script>"), path, true);
        double growthMb = 0;
        if (loadOnce("@onState", growthMb) >= 0)
            growthKb = static_cast<long>(growthMb * 1024);
    }
    std::printf("growth-kb %ld\n", growthKb);
    return growthKb < 0 ? 1 : 0;
}

void BM_PeakMemory(benchmark::State& state)
{
    const bool runtime = state.range(0) != 0;
    const int mb = static_cast<int>(state.range(1));
    const char* which = runtime ? "script-element" : "evaluate";
    for (auto _ : state) {
        const std::string command = "/proc/" + std::to_string(getpid()) + "/exe --child=" + which + ":"
            + std::to_string(mb) + " 2>/dev/null";
        FILE* child = popen(command.c_str(), "r");
        long growthKb = -1;
        char line[256];
        while (child && std::fgets(line, sizeof line, child)) {
            if (std::sscanf(line, "growth-kb %ld", &growthKb) == 1)
                break;
        }
        if (child)
            pclose(child);
        if (growthKb < 0) {
            state.SkipWithError("the child run failed");
            return;
        }
        state.SetIterationTime(1);
        state.counters["peak_growth_MB"] = growthKb / 1024.0;
        record(std::string("mem.") + which + "." + sizeName(mb), 0, growthKb / 1024.0);
    }
}

// ---- Registration ----

void sizes(benchmark::internal::Benchmark* b, bool busyToo)
{
    for (int mb : { 1, 4 }) {
        b->Args({ mb, 0 });
        if (busyToo && mb == 4)
            b->Args({ mb, 1 });
    }
}

BENCHMARK(BM_ReferenceEvaluate)
    ->Apply([](auto* b) { sizes(b, true); }) -> ArgNames({ "MB", "busy" }) -> Iterations(3) -> UseManualTime()
        -> Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceFetchEvaluate)
    ->Apply([](auto* b) { sizes(b, true); }) -> ArgNames({ "MB", "busy" }) -> Iterations(3) -> UseManualTime()
        -> Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptElement)
    ->Apply([](auto* b) { sizes(b, true); }) -> ArgNames({ "MB", "busy" }) -> Iterations(5) -> UseManualTime()
        -> Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceFetchConvert)
    ->ArgsProduct({ { 1, 4 }, { 0, 1, 2 } })
    ->ArgNames({ "MB", "kind" })
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xhr)
    ->ArgsProduct({ { 1, 4 }, { 0, 1, 2 } })
    ->ArgNames({ "MB", "kind" })
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakMemory)
    ->ArgsProduct({ { 0, 1 }, { 1, 4 } })
    ->ArgNames({ "runtime", "MB" })
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceSmallScripts)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallScripts)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunnerVersion)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorLibraries)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunnerStartUp)
    ->Arg(1)
    ->ArgName("fresh")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunnerStartUp)
    ->Arg(0)
    ->ArgName("fresh")
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUpSteps)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- Summary ----

// A figure's median; NaN when its case did not run (a filter left it out), so that every goal
// computed from it reads "not run" instead of a value of 0 that would pass.
constexpr double kNotRun = std::numeric_limits<double>::quiet_NaN();

double seconds(const std::string& name)
{
    auto it = figures().find(name);
    return it == figures().end() || it->second.seconds.empty() ? kNotRun : median(it->second.seconds);
}

double growth(const std::string& name)
{
    auto it = figures().find(name);
    return it == figures().end() || it->second.growthMb.empty() ? kNotRun : median(it->second.growthMb);
}

// The median of the runtime / reference ratios of runs made one right after the other.
double pairedRatio(const std::string& runtime, const std::string& reference)
{
    auto a = figures().find(runtime);
    auto b = figures().find(reference);
    if (a == figures().end() || b == figures().end())
        return kNotRun;
    std::vector<double> ratios;
    for (size_t i = 0; i < a->second.seconds.size() && i < b->second.seconds.size(); ++i)
        ratios.push_back(a->second.seconds[i] / b->second.seconds[i]);
    return ratios.empty() ? kNotRun : median(ratios);
}

void verdict(const char* what, double value, double limit, const char* unit)
{
    if (!std::isfinite(value)) {
        std::printf("  %-62s %9s %-3s (goal <= %.1f) not run\n", what, "-", unit, limit);
        return;
    }
    std::printf("  %-62s %9.1f %-3s (goal <= %.1f) %s\n", what, value, unit, limit,
        value <= limit ? "met" : "NOT MET");
}

void printSummary()
{
    std::printf("\nAll figures (median of the runs):\n");
    for (const auto& [name, figure] : figures()) {
        if (name.starts_with("maps."))
            std::printf("  %-72s %9.0f shared objects  (%zu runs)\n", name.c_str(), median(figure.seconds),
                figure.seconds.size());
        else
            std::printf("  %-72s %9.2f ms  %7.1f MB peak growth  (%zu runs)\n", name.c_str(),
                median(figure.seconds) * 1000, median(figure.growthMb), figure.seconds.size());
    }

    std::printf("\nGoals:\n");
    for (const char* mb : { "1MB", "4MB" }) {
        const std::string m = mb;
        const double fileMb = m == "1MB" ? 1 : 4;
        verdict(("script element " + m + ": time / (fetch + evaluate)").c_str(),
            pairedRatio("runtime.script-element." + m, "pair.ref.script-element." + m), 1.5, "x");
        verdict(("script element " + m + ": peak growth beyond evaluating alone").c_str(),
            growth("mem.script-element." + m) - growth("mem.evaluate." + m), 3 * fileMb, "MB");
        for (const char* kind : { "text", "arraybuffer", "json" }) {
            const std::string k = kind;
            verdict(("xhr " + k + " " + m + ": time / (fetch + conversion)").c_str(),
                pairedRatio("runtime.xhr." + k + "." + m, "pair.ref.xhr." + k + "." + m), 1.5, "x");
        }
    }
    const double evaluateFactor = seconds("ref.evaluate.4MB.busy") / seconds("ref.evaluate.4MB");
    const double loadFactor
        = seconds("runtime.script-element.4MB.busy") / seconds("runtime.script-element.4MB");
    std::printf("  busy machine: script element / (fetch + evaluate) run after run: %.2fx\n",
        pairedRatio("runtime.script-element.4MB.busy", "pair.ref.script-element.4MB.busy"));
    std::printf("  busy machine: evaluation slows by %.2fx, fetch + evaluate by %.2fx\n", evaluateFactor,
        seconds("ref.fetch+evaluate.4MB.busy") / seconds("ref.fetch+evaluate.4MB"));
    verdict(
        "busy machine: script element slowdown / evaluation slowdown", loadFactor / evaluateFactor, 1.0, "x");
    verdict("20 small scripts: runtime - reference",
        (seconds("runtime.20-small-scripts") - seconds("ref.20-small-scripts")) * 1000, 5.0, "ms");
    verdict("start-up, warm: process start to first console line", seconds("startup.runner.warm") * 1000, 100,
        "ms");
    std::printf("  start-up with a fresh home: %.1f ms; process and libraries alone: %.1f ms\n",
        seconds("startup.runner.fresh-home") * 1000, seconds("startup.runner.process+libraries") * 1000);
    verdict("start-up, warm: runner / floor (EGL + renderbuffer + one line)",
        pairedRatio("startup.runner.warm", "pair.floor.warm"), 1.3, "x");
    verdict("start-up, cold: runner / floor (fresh home, empty shader cache)",
        pairedRatio("startup.runner.fresh-home", "pair.floor.fresh-home"), 1.3, "x");
    // The built-in scripts (the browser API every page gets) are the main thread's longest step and
    // have no counterpart in the floor: the runner against the floor followed by its own scripts.
    std::printf("  start-up: runner / (floor + the runner's built-in scripts) warm %.2fx, cold %.2fx; the "
                "scripts %.1f ms warm, %.1f ms cold\n",
        pairedRatio("startup.runner.warm", "pair.floor-and-builtin.warm"),
        pairedRatio("startup.runner.fresh-home", "pair.floor-and-builtin.fresh-home"),
        seconds("startup.runner.warm.builtin-scripts") * 1000,
        seconds("startup.runner.fresh-home.builtin-scripts") * 1000);
    std::printf(
        "  shared objects mapped at the first frame (a page without media): runner %.0f, floor %.0f\n",
        seconds("maps.runner.warm"), seconds("maps.floor.warm"));
    verdict(
        "start-up: shared objects mapped at the runner's first frame", seconds("maps.runner.warm"), 110, "");
    // Where the runner's time beyond the floor goes: loading its libraries, then the in-process
    // steps (startup.step.* above) against the floor's own.
    const double beyond = seconds("startup.runner.warm") - seconds("pair.floor.warm");
    const double libraries
        = seconds("startup.runner.process+libraries") - seconds("startup.floor.process+libraries");
    std::printf("  warm: runner %.1f ms, floor %.1f ms: %.1f ms beyond the floor, of which %.1f ms loading "
                "libraries (%.1f ms against %.1f ms) and %.1f ms after main\n",
        seconds("startup.runner.warm") * 1000, seconds("pair.floor.warm") * 1000, beyond * 1000,
        libraries * 1000, seconds("startup.runner.process+libraries") * 1000,
        seconds("startup.floor.process+libraries") * 1000, (beyond - libraries) * 1000);
    std::printf("  floor after main (warm):");
    for (const auto& [name, figure] : figures()) {
        if (name.starts_with("startup.floor.warm.step."))
            std::printf(" %s %.1f ms;", name.c_str() + 24, median(figure.seconds) * 1000);
    }
    std::printf("\n  runner after main (warm), ms since main, main thread and GL worker:");
    std::vector<std::pair<double, std::string>> runnerSteps;
    for (const auto& [name, figure] : figures()) {
        if (name.starts_with("startup.runner.warm.at "))
            runnerSteps.emplace_back(median(figure.seconds) * 1000, name.substr(23));
    }
    std::sort(runnerSteps.begin(), runnerSteps.end());
    for (const auto& [ms, name] : runnerSteps)
        std::printf(" %s %.1f;", name.c_str(), ms);
    std::printf("\n  in-process runner start: %.1f ms to the first console line (steps above)\n",
        seconds("startup.in-process.to-first-line") * 1000);
}

} // namespace

int main(int argc, char** argv)
{
    // As the runner does before any thread starts; the references run with the same engine.
    vesko::ScriptEngine::prepareEnvironment();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    if (argc == 2 && std::strncmp(argv[1], "--child=", 8) == 0) {
        const std::string spec = argv[1] + 8;
        const size_t colon = spec.find(':');
        if (colon == std::string::npos)
            return 2;
        return runChild(spec.substr(0, colon), std::atoi(spec.c_str() + colon + 1));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    payloads();
    server();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
