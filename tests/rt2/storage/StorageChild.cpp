// A later launch of the app, for tests of what storage keeps across processes: runs the runtime
// in the given home, loads the page, evaluates the code once the game has started and prints
// the result's string conversion.
//
//   vesko_storage_child HOME URL CODE [OPTION=VALUE ...] [--until=EXPR] [--kill-on=TEXT]
//
// With --until, frames run after the code until EXPR holds, and the printed result is the
// string conversion of window.__result.
// With --kill-on, the process kills itself (SIGKILL) at the first log line holding TEXT, such as
// a console.log of the page: a crash at a moment the page chooses.

#include <csignal>
#include <cstdio>
#include <map>
#include <string>

#include "platform/sys/SystemLog.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/runtime/HeadlessRuntime.h"

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s HOME URL CODE [OPTION=VALUE ...]\n", argv[0]);
        return 2;
    }
    std::map<std::string, std::string> options;
    std::string killOn;
    std::string until;
    for (int i = 4; i < argc; ++i) {
        std::string option = argv[i];
        if (option.rfind("--kill-on=", 0) == 0) {
            killOn = option.substr(10);
            continue;
        }
        if (option.rfind("--until=", 0) == 0) {
            until = option.substr(8);
            continue;
        }
        size_t equals = option.find('=');
        if (equals != std::string::npos)
            options[option.substr(0, equals)] = option.substr(equals + 1);
    }
    if (!killOn.empty()) {
        static std::string trigger = killOn;
        static platform::SystemLogSink previous;
        previous = platform::setSystemLogSink([](std::string_view line) {
            if (line.find(trigger) != std::string_view::npos)
                std::raise(SIGKILL);
            if (previous)
                previous(line);
        });
    }
    std::string result;
    {
        vesko::test::HeadlessRuntime runtime(argv[1]);
        runtime.start(argv[2], options);
        if (!runtime.stepUntilReport("@onState"))
            return 3;
        result = runtime.evaluate(argv[3]);
        if (!until.empty()) {
            if (!vesko::test::pumpUntil([&] { return runtime.evaluate("String(" + until + ")") == "true"; },
                    [&] { runtime.step(1); }))
                return 4;
            result = runtime.evaluate("String(window.__result)");
        }
    }
    std::fputs(result.c_str(), stdout);
    return 0;
}
