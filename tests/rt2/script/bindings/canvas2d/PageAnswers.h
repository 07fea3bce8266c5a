#pragma once

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/LogCapture.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/runtime/HeadlessRuntime.h"

namespace vesko::test {

// Whether a page's answer (words and numbers separated by spaces or commas) is a browser's:
// words must match exactly, numbers within `tolerance` (the rounding of premultiplied storage).
inline bool answersMatch(const std::string& actual, const std::string& expected, double tolerance)
{
    auto split = [](const std::string& text) {
        std::vector<std::string> parts;
        std::string part;
        for (char c : text) {
            if (c == ' ' || c == ',') {
                parts.push_back(part);
                part.clear();
            } else {
                part += c;
            }
        }
        parts.push_back(part);
        return parts;
    };
    const auto a = split(actual), e = split(expected);
    if (a.size() != e.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char* endA = nullptr;
        char* endE = nullptr;
        const double x = std::strtod(a[i].c_str(), &endA);
        const double y = std::strtod(e[i].c_str(), &endE);
        const bool numbers = !a[i].empty() && !e[i].empty() && *endA == 0 && *endE == 0;
        if (numbers ? std::abs(x - y) > tolerance : a[i] != e[i])
            return false;
    }
    return true;
}

// Serves `page`, which defines runCase(scene) and logs "page ready", runs each scene's script
// as `runCase(function (PARAMETERS) { SCRIPT })` through direct calls or the GLBatch stream, and
// expects the answer a browser gives, within `toleranceOf(scene)`.
template <typename Scenes, typename Tolerance>
void expectBrowsersAnswers(
    const char* page, const char* parameters, bool batched, const Scenes& scenes, Tolerance toleranceOf)
{
    LogCapture log;
    LocalHttpServer server;
    server.routes().Get("/scenes.html", [page](const httplib::Request&, httplib::Response& response) {
        response.set_content(page, "text/html");
    });
    ASSERT_TRUE(server.start());
    HeadlessRuntime runtime;
    runtime.host().config().enableGLBatch = batched;
    runtime.start(server.url("/scenes.html"));
    ASSERT_TRUE(pumpUntil([&] { return log.contains("page ready"); }, [&] { runtime.step(); }));
    ASSERT_EQ(runtime.evaluate("String(vesko_native.nativeGLBatch)"), batched ? "true" : "false");
    for (const auto& scene : scenes) {
        const std::string actual
            = runtime.evaluate(std::string("runCase(function (") + parameters + ") {" + scene.script + "})");
        EXPECT_TRUE(answersMatch(actual, scene.expected, toleranceOf(scene)))
            << scene.name << ": got \"" << actual << "\", a browser gives \"" << scene.expected << "\"";
    }
}

} // namespace vesko::test
