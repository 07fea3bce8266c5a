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

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "bench/BenchMain.h"

namespace {

constexpr int kItems = 50000;
constexpr double kGoalRatio = 2.0;

std::vector<double> g_scripted, g_madeFirst, g_parsed;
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
        if (const char* found = std::strstr(line, "JS:INFO:built "))
            milliseconds = std::strtod(found + std::strlen("JS:INFO:built "), nullptr);
    }
    ::pclose(output);
    return milliseconds;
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

int main(int argc, char** argv)
{
    return vesko::bench::runThenSummarise(argc, argv, summary);
}
