// Tokenising and tree building of a 1 MB game page, beside the reference parser in the same
// run. Throughput is reported as bytes per second (MB/s in the output).
#include <benchmark/benchmark.h>
#include <gumbo.h>
#include <random>
#include <string>

#include "rt2/script/html/Parser.h"
#include "rt2/script/html/Tokenizer.h"

namespace {

// A page shaped like a game's start page grown large: head scripts, a long body of nested
// markup, tables, inline scripts with markup in strings, entities and comments.
const std::string& benchmarkPage()
{
    // Built once, so page generation stays out of the timings and all three benchmarks read
    // identical bytes.
    static const std::string page = [] {
        // A fixed seed gives the same sequence of sections, and so the same page, in every run.
        std::mt19937 random(42);
        std::string html
            = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
              "<title>Benchmark &amp; page</title>\n<link rel=\"stylesheet\" href=\"game.css\">\n"
              "<style>body { margin: 0; } .cell > span { color: #fc0; }</style>\n</head>\n<body>\n";
        int section = 0;
        // Whole sections are appended until the page reaches 1,048,576 bytes. The last section may
        // carry it slightly past that.
        while (html.size() < 1024 * 1024) {
            // Picks one of six section kinds; the value 5 falls to the default case.
            switch (random() % 6) {
            case 0:
                // Only panels advance the count. Scripts, comments and links before the first
                // panel use 0.
                section++;
                html += "<div class=\"panel\" id=\"panel" + std::to_string(section)
                    + "\" data-x=\"12\" data-y='34'>\n  <h2>Level " + std::to_string(section)
                    + "</h2>\n  <p>Collect the <b>stars</b> &amp; avoid the <i>meteors</i>. Score &gt; 100 "
                      "gives a bonus&nbsp;&hellip;</p>\n  <ul><li>Jump<li>Run<li>Fly</ul>\n</div>\n";
                break;
            case 1:
                // The `<` and `>` comparisons and the markup in a string must stay script text.
                // The `</div>` sits in a JavaScript comment, not in a closing script tag.
                html += "<script>\n  var level = { id: " + std::to_string(section)
                    + ", name: \"<b>stage</b>\", ok: a < b && c > d };\n"
                      "  document.title = level.name + ' \\u2014 ' + level.id; // </div> in a comment\n"
                      "</script>\n";
                break;
            case 2:
                html += "<table class=\"scores\">\n  <tr><th>Name</th><th>Score</th></tr>\n";
                for (int row = 0; row < 5; ++row)
                    html += "  <tr><td class=\"cell\"><span>Player " + std::to_string(row)
                        + "</span></td><td>" + std::to_string(random() % 10000) + "</td></tr>\n";
                html += "</table>\n";
                break;
            case 3:
                html += "<!-- section " + std::to_string(section) + " of the generated page -->\n";
                break;
            case 4:
                // Raw multi-byte UTF-8 next to numeric and named character references, plus void
                // elements (br, img) with no closing tag.
                html += "<p>\xe6\x98\x9f\xe9\x99\x85\xe8\xb7\xb3\xe8\xb7\x83 &#x2605; &copy; 2024 <a "
                        "href=\"?page="
                    + std::to_string(section)
                    + "&amp;ref=bench\">next</a><br><img src=\"a.png\" alt=\"\"></p>\n";
                break;
            default:
                html += "<svg viewBox=\"0 0 10 10\"><circle cx=\"5\" cy=\"5\" r=\"4\"/></svg>\n"
                        "<form action=\"#\"><input type=\"text\" name=\"q\"><button>Go</button></form>\n";
                break;
            }
        }
        html += "</body>\n</html>\n";
        return html;
    }();
    return page;
}

void BM_VeskoTokenize(benchmark::State& state)
{
    const std::string& page = benchmarkPage();
    vesko::html::Token token;
    for (auto _ : state) {
        // A fresh tokenizer each iteration, so no state from the previous pass carries over.
        vesko::html::Tokenizer tokenizer;
        tokenizer.pushInput(page);
        size_t tokens = 0;
        // The token object is reused by every call, and the loop stops at EndOfFile.
        while (tokenizer.nextToken(token) != vesko::html::TokenType::EndOfFile) {
            // Switch to script data after script start tags, as tree construction would.
            if (token.type == vesko::html::TokenType::StartTag && token.tag == GUMBO_TAG_SCRIPT)
                tokenizer.setState(vesko::html::Tokenizer::State::ScriptData);
            else if (token.type == vesko::html::TokenType::StartTag && token.tag == GUMBO_TAG_STYLE)
                tokenizer.setState(vesko::html::Tokenizer::State::RAWTEXT);
            else if (token.type == vesko::html::TokenType::StartTag && token.tag == GUMBO_TAG_TITLE)
                tokenizer.setState(vesko::html::Tokenizer::State::RCDATA);
            tokens++;
        }
        benchmark::DoNotOptimize(tokens);
    }
    // Iterations times page size gives the throughput the output reports.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_VeskoTokenize)->Unit(benchmark::kMillisecond);

void BM_VeskoParse(benchmark::State& state)
{
    const std::string& page = benchmarkPage();
    for (auto _ : state) {
        // The whole parse, tree construction included, of the same page the tokenizer benchmark
        // reads.
        auto document = vesko::html::Parser::parse(page);
        benchmark::DoNotOptimize(document.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_VeskoParse)->Unit(benchmark::kMillisecond);

void BM_ReferenceParse(benchmark::State& state)
{
    const std::string& page = benchmarkPage();
    for (auto _ : state) {
        // The reference parser with its default options. Its output is destroyed inside the loop,
        // so freeing the tree is timed as well and memory does not pile up across iterations.
        GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
        benchmark::DoNotOptimize(output);
        gumbo_destroy_output(&kGumboDefaultOptions, output);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_ReferenceParse)->Unit(benchmark::kMillisecond);

} // namespace
