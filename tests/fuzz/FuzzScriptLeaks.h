#pragma once

#include <vector>

// The libFuzzer initializer of a target that runs the script engine: include this in the
// target's one source file. The engine keeps memory that only its own heap points to, which the
// leak checker does not scan: leaks are checked by the corpus replay, after the engine is
// destroyed, not per input.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static std::vector<char*> arguments;
    static char noLeakCheck[] = "-detect_leaks=0";
    arguments.assign(*argv, *argv + *argc);
    arguments.insert(arguments.begin() + (arguments.empty() ? 0 : 1), noLeakCheck);
    *argc = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    *argv = arguments.data();
    return 0;
}
