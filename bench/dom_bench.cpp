// A large DOM built by game script beside the same DOM parsed from markup, in one run: N list
// items, each with a line of text, appended one by one to a <ul> with createElement /
// createTextNode / appendChild (as test pages that list shader sources do), against a page whose
// markup holds the same N items for the page parser to build. Each page times itself with
// performance.now(): the script's loop, or the markup from a script just before the list to one
// just after it. Each page runs in a runner process of its own, as a game would.
//
// Goal: the script-built DOM takes at most twice as long as the parsed one. Every scripted node
// crosses into native code three times and gets a script wrapper that a parsed one does not, but
// the nodes are the same; a larger gap points at the wrappers or the node creation path.
//
// A frame navigated again and again (its child makes a WebGL context and draws) runs 300 and
// 1,200 navigations in runner processes of their own, each read two seconds after its last child
// has loaded (the runner hands the heap's free pages back a second at most after a navigation):
// goal, the resident memory after 1,200 navigations within 10 MB of that after 300 (what a
// navigation frees stays freed, and the heap's scattered free blocks go back to the system
// rather than its top moving on 16 MB at a time). The peaks are printed beside them.
//
// Two hostile shapes beside them, each run in the runner and in headless Chromium
// (bench/wasm_chromium.py) in the same run: a tree 100,000 elements deep appended one below the
// other, and every other child of 200,000 removed. Goal: each within 3 times Chromium's time (both
// cost the runtime per node what a shallow tree costs, not a walk of the tree per node).

#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "bench/BenchMain.h"

namespace {

constexpr int kItems = 50000;
constexpr double kGoalRatio = 2.0;
constexpr int kDeepNodes = 100000;
constexpr int kRemovedOf = 200000;
constexpr double kChromiumGoalRatio = 3.0;
constexpr int kNavigations = 300;
constexpr int kManyNavigations = 1200;
constexpr double kNavigationGoalMB = 10.0;

std::vector<double> g_scripted, g_madeFirst, g_parsed;
std::vector<double> g_deep, g_deepChromium, g_removal, g_removalChromium;
struct NavigationMemory {
    double peakMB { -1 };
    double residentMB { -1 };
};
NavigationMemory g_navigationMemory[2];
bool g_pagesWritten = false;

std::string itemText(int i)
{
    return "line " + std::to_string(i) + ": uniform vec4 u" + std::to_string(i) + ";";
}

// The two pages, written once into a folder of their own.
const std::filesystem::path& pageFolder()
{
    static const std::filesystem::path folder = [] {
        std::filesystem::path path
            = std::filesystem::temp_directory_path() / ("vesko-dom-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path / "markup");
        std::filesystem::create_directories(path / "scripted");
        std::string markup
            = "<!DOCTYPE html><html><body><script>var t0 = performance.now();</script><ul id=list>\n";
        for (int i = 0; i < kItems; ++i)
            markup += "<li>" + itemText(i) + "</li>\n";
        markup += "</ul><script>console.log('built ' + (performance.now() - t0));</script></body></html>";
        // A page that makes the items by script: `each` runs on every new `li`, `after` once
        // they are all made.
        const auto scriptedPage = [](const std::string& each, const std::string& after) {
            return "<!DOCTYPE html><html><body><ul id=list></ul><script>\n"
                   "var list = document.getElementById('list'), items = [];\n"
                   "var t0 = performance.now();\n"
                   "for (var i = 0; i < "
                + std::to_string(kItems)
                + "; ++i) {\n"
                  "    var li = document.createElement('li');\n"
                  "    li.appendChild(document.createTextNode('line ' + i + ': uniform vec4 u' + i + ';'));\n"
                  "    "
                + each + "\n}\n" + after
                + "console.log('built ' + (performance.now() - t0));\n"
                  "</script></body></html>";
        };
        const std::string scripted = scriptedPage("list.appendChild(li);", "");
        // The same items all made first and appended afterwards: the parser holds N detached
        // subtrees at once.
        const std::string madeFirst
            = scriptedPage("items.push(li);", "items.forEach(function (li) { list.appendChild(li); });\n");
        // The hostile shapes: each element appended below the one before, and every other
        // child of a wide list removed (only the removals are timed).
        std::filesystem::create_directories(path / "deep");
        std::ofstream(path / "deep" / "index.html")
            << "<!DOCTYPE html><html><body><script>\nvar t0 = performance.now(), at = document.body;\n"
               "for (var i = 0; i < "
            << kDeepNodes
            << "; ++i) { var d = document.createElement('div'); at.appendChild(d); at = d; }\n"
               "console.log('built ' + (performance.now() - "
               "t0));\nconsole.log('done');\n</script></body></html>";
        std::filesystem::create_directories(path / "removal");
        std::ofstream(path / "removal" / "index.html")
            << "<!DOCTYPE html><html><body><script>\nvar nodes = [], list = document.body;\n"
               "for (var i = 0; i < "
            << kRemovedOf
            << "; ++i) nodes.push(list.appendChild(document.createElement('div')));\n"
               "var t0 = performance.now();\n"
               "for (var i = 0; i < nodes.length; i += 2) document.body.removeChild(nodes[i]);\n"
               "console.log('built ' + (performance.now() - "
               "t0));\nconsole.log('done');\n</script></body></html>";
        // A frame navigated kNavigations times, and twice as often.
        for (int times : { kNavigations, kManyNavigations }) {
            const std::filesystem::path folder = path / ("navigate" + std::to_string(times));
            std::filesystem::create_directories(folder);
            std::ofstream(folder / "index.html")
                << "<!DOCTYPE html><html><body><iframe id=f></iframe><script>\nvar n = 0, f = "
                   "document.getElementById('f');\nf.onload = function () {\n    if (++n >= "
                << times
                << ") { console.log('built ' + n); return; }\n    f.src = 'child.html?' + n;\n};\n"
                   "f.src = 'child.html?0';\n</script></body></html>";
            std::ofstream(folder / "child.html")
                << "<!DOCTYPE html><html><body><canvas id=c width=320 height=200></canvas><script>\n"
                   "var gl = document.getElementById('c').getContext('webgl');\n"
                   "gl.clearColor(1, 0, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT);\n"
                   "var b = gl.createBuffer(); gl.bindBuffer(gl.ARRAY_BUFFER, b);\n"
                   "gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(10000), gl.STATIC_DRAW);\n"
                   "requestAnimationFrame(function f() { gl.clear(gl.COLOR_BUFFER_BIT); "
                   "requestAnimationFrame(f); });\n</script></body></html>";
        }
        std::filesystem::create_directories(path / "madefirst");
        std::ofstream(path / "madefirst" / "index.html") << madeFirst;
        std::ofstream(path / "markup" / "index.html") << markup;
        std::ofstream(path / "scripted" / "index.html") << scripted;
        g_pagesWritten = true;
        return path;
    }();
    return folder;
}

// The milliseconds the page measured in a runner process of its own (the runner beside this
// benchmark); negative when it printed none.
double buildMilliseconds(const char* page)
{
    const std::filesystem::path runner
        = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "vesko";
    // Both paths are this benchmark's own (its folder and a temporary one named by its pid).
    std::string command = "'";
    command += runner.string();
    command += "' --serve '";
    command += (pageFolder() / page).string();
    command += "' --frames 3 2>&1";
    FILE* output = ::popen(command.c_str(), "r");
    if (!output)
        return -1;
    double milliseconds = -1;
    char line[4096];
    while (std::fgets(line, sizeof line, output)) {
        // The page's console line, as the runner shows it ("page: built ...").
        if (const char* found = std::strstr(line, "page: built "))
            milliseconds = std::strtod(found + std::strlen("page: built "), nullptr);
    }
    ::pclose(output);
    return milliseconds;
}

// The milliseconds the page measured in headless Chromium; negative when it printed none (no
// Chromium here).
double chromiumMilliseconds(const char* page)
{
    std::string command = "python3 '" VESKO_SOURCE_DIR "/bench/wasm_chromium.py' '";
    command += (pageFolder() / page).string();
    command += "' index.html 120 2>&1";
    FILE* output = ::popen(command.c_str(), "r");
    if (!output)
        return -1;
    double milliseconds = -1;
    char line[4096];
    while (std::fgets(line, sizeof line, output)) {
        if (std::strncmp(line, "built ", 6) == 0)
            milliseconds = std::strtod(line + 6, nullptr);
    }
    ::pclose(output);
    return milliseconds;
}

void runAgainstChromium(
    benchmark::State& state, const char* page, std::vector<double>& samples, std::vector<double>& chromium)
{
    for (auto _ : state) {
        const double built = buildMilliseconds(page) / 1000;
        if (built < 0) {
            state.SkipWithError("the page did not finish");
            return;
        }
        samples.push_back(built);
        state.SetIterationTime(built);
        const double reference = chromiumMilliseconds(page) / 1000;
        if (reference >= 0)
            chromium.push_back(reference);
    }
}

// A number of kB from a line of /proc/PID/status ("VmRSS:   1234 kB"), in MB; -1 when absent.
double statusMegabytes(pid_t pid, const char* field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::strtod(line.c_str() + std::strlen(field), nullptr) / 1024.0;
    }
    return -1;
}

// The peak and present resident memory of a runner process that ran the page until it printed
// its line, read at that line; negative when it did not print it.
NavigationMemory memoryAfter(const std::string& page, int navigations)
{
    NavigationMemory memory;
    // A while that fits the navigations on a loaded machine (about 5 a second); the runner is
    // ended once its memory is read.
    const int seconds = navigations / 5 + 30;
    const std::filesystem::path runner
        = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "vesko";
    const std::string folder = (pageFolder() / page).string();
    const std::string secondsText = std::to_string(seconds);
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return memory;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::dup2(pipeEnds[1], STDERR_FILENO);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        ::execl(runner.c_str(), runner.c_str(), "--serve", folder.c_str(), "--seconds", secondsText.c_str(),
            static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    if (child < 0) {
        ::close(pipeEnds[0]);
        return memory;
    }
    FILE* output = ::fdopen(pipeEnds[0], "r");
    char line[4096];
    while (output && std::fgets(line, sizeof line, output)) {
        if (std::strstr(line, "built ")) {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            memory.peakMB = statusMegabytes(child, "VmHWM:");
            memory.residentMB = statusMegabytes(child, "VmRSS:");
            break;
        }
    }
    ::kill(child, SIGKILL);
    if (output)
        std::fclose(output);
    else
        ::close(pipeEnds[0]);
    ::waitpid(child, nullptr, 0);
    return memory;
}

void BM_DomFrameNavigatedAgainAndAgain(benchmark::State& state)
{
    for (auto _ : state) {
        g_navigationMemory[0] = memoryAfter("navigate" + std::to_string(kNavigations), kNavigations);
        g_navigationMemory[1] = memoryAfter("navigate" + std::to_string(kManyNavigations), kManyNavigations);
        if (g_navigationMemory[0].residentMB < 0 || g_navigationMemory[1].residentMB < 0) {
            state.SkipWithError("a page did not finish");
            return;
        }
        state.SetIterationTime(1);
    }
    state.counters["MB/100 navigations"]
        = (g_navigationMemory[1].residentMB - g_navigationMemory[0].residentMB) * 100
        / (kManyNavigations - kNavigations);
}

void BM_DomDeepTree(benchmark::State& state)
{
    runAgainstChromium(state, "deep", g_deep, g_deepChromium);
}

void BM_DomEveryOtherChildRemoved(benchmark::State& state)
{
    runAgainstChromium(state, "removal", g_removal, g_removalChromium);
}

void runPage(benchmark::State& state, const char* page, std::vector<double>& samples)
{
    for (auto _ : state) {
        const double built = buildMilliseconds(page) / 1000;
        if (built < 0) {
            state.SkipWithError("the page did not finish");
            return;
        }
        samples.push_back(built);
        state.SetIterationTime(built);
    }
    state.counters["us/node"] = vesko::bench::median(samples) * 1e6 / kItems;
}

void BM_DomBuiltByScript(benchmark::State& state)
{
    runPage(state, "scripted", g_scripted);
}

void BM_DomMadeFirstAppendedAfter(benchmark::State& state)
{
    runPage(state, "madefirst", g_madeFirst);
}

void BM_DomParsedFromMarkup(benchmark::State& state)
{
    runPage(state, "markup", g_parsed);
}

void summary()
{
    if (g_pagesWritten) {
        std::error_code error;
        std::filesystem::remove_all(pageFolder(), error);
    }
    const struct {
        const char* name;
        const std::vector<double>* ours;
        const std::vector<double>* chromium;
    } hostile[] = { { "elements appended each below the last (100,000 deep)", &g_deep, &g_deepChromium },
        { "every other child of 200,000 removed", &g_removal, &g_removalChromium } };
    for (const auto& entry : hostile) {
        if (entry.ours->empty())
            continue;
        const double ours = vesko::bench::median(*entry.ours);
        if (entry.chromium->empty()) {
            std::printf(
                "%s: %.1f ms; Chromium did not run here: goal not measured\n", entry.name, ours * 1e3);
            continue;
        }
        const double reference = vesko::bench::median(*entry.chromium);
        const double ratio = ours / reference;
        std::printf("%s: %.1f ms; Chromium: %.1f ms; ratio %.2f (goal <= %.1f): %s\n", entry.name, ours * 1e3,
            reference * 1e3, ratio, kChromiumGoalRatio, ratio <= kChromiumGoalRatio ? "met" : "NOT MET");
    }
    if (g_navigationMemory[0].residentMB >= 0 && g_navigationMemory[1].residentMB >= 0) {
        const double growth = g_navigationMemory[1].residentMB - g_navigationMemory[0].residentMB;
        std::printf("a frame navigated %d times: resident %.1f MB (peak %.1f MB); %d times: resident %.1f MB "
                    "(peak %.1f MB); growth %.1f MB (goal <= %.0f MB): %s\n",
            kNavigations, g_navigationMemory[0].residentMB, g_navigationMemory[0].peakMB, kManyNavigations,
            g_navigationMemory[1].residentMB, g_navigationMemory[1].peakMB, growth, kNavigationGoalMB,
            growth <= kNavigationGoalMB ? "met" : "NOT MET");
    }
    if (g_parsed.empty())
        return;
    const double parsed = vesko::bench::median(g_parsed);
    const std::pair<const char*, const std::vector<double>*> cases[]
        = { { "built by script", &g_scripted }, { "made first, appended after", &g_madeFirst } };
    for (const auto& [name, samples] : cases) {
        if (samples->empty())
            continue;
        const double ratio = vesko::bench::median(*samples) / parsed;
        std::printf("%d list items %s: %.1f ms; parsed from markup: %.1f ms; ratio %.2f (goal <= %.1f): %s\n",
            kItems, name, vesko::bench::median(*samples) * 1e3, parsed * 1e3, ratio, kGoalRatio,
            ratio <= kGoalRatio ? "met" : "NOT MET");
    }
}

} // namespace

BENCHMARK(BM_DomBuiltByScript)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DomMadeFirstAppendedAfter)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DomParsedFromMarkup)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DomDeepTree)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DomEveryOtherChildRemoved)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DomFrameNavigatedAgainAndAgain)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    return vesko::bench::runThenSummarise(argc, argv, summary);
}
