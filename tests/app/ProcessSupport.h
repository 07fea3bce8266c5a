#pragma once

// What the runner's tests share: files read and written whole, and shell commands run to their
// end with their output.

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include "platform/foundation/FileIO.h"

namespace vesko::test {

// The whole file; empty when it cannot be read.
inline std::string readFile(const std::string& path)
{
    std::string text;
    if (!platform::readWholeFile(path, text))
        text.clear();
    return text;
}

inline void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

struct CommandOutcome {
    int status { -1 }; // the exit status; -1 when the command did not exit by itself
    std::string output;
};

// Runs a shell command and collects its standard output.
inline CommandOutcome runCommand(const std::string& command)
{
    CommandOutcome result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> buffer;
    size_t count = 0;
    while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.output.append(buffer.data(), count);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace vesko::test
