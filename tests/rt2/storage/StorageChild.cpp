// A later launch of the app, for tests of what storage keeps across processes: runs the runtime
// in the given home, loads the page, evaluates the code once the game has started and prints
// the result's string conversion.
//
//   vesko_storage_child HOME URL CODE [OPTION=VALUE ...]

#include <cstdio>
#include <map>
#include <string>

#include "tests/support/runtime/HeadlessRuntime.h"

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s HOME URL CODE [OPTION=VALUE ...]\n", argv[0]);
        return 2;
    }
    std::map<std::string, std::string> options;
    for (int i = 4; i < argc; ++i) {
        std::string option = argv[i];
        size_t equals = option.find('=');
        if (equals != std::string::npos)
            options[option.substr(0, equals)] = option.substr(equals + 1);
    }
    std::string result;
    {
        vesko::test::HeadlessRuntime runtime(argv[1]);
        runtime.start(argv[2], options);
        if (!runtime.stepUntilReport("@onState"))
            return 3;
        result = runtime.evaluate(argv[3]);
    }
    std::fputs(result.c_str(), stdout);
    return 0;
}
