#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The runtime options a user may give with --option key=value: each with the values it accepts,
// its default and what it changes. The runner refuses a key that is not here and a value the
// key does not accept before anything starts, and --help-options prints this table.
struct RunnerOption {
    enum class Kind {
        // YES or NO (also TRUE, FALSE, 1, 0, in any case): what the runtime's flags read.
        Flag,
        // A whole number from `minimum` to `maximum`.
        Integer,
        // One of `choices`.
        Choice,
        // Any text on one line.
        Text,
    };
    std::string_view key;
    Kind kind;
    std::string_view defaultValue;
    std::string_view meaning;
    long long minimum { 0 };
    long long maximum { 0 };
    std::vector<std::string_view> choices {};
};

// Every option, in the order --help-options lists them.
const std::vector<RunnerOption>& runnerOptions();

// The option named `key`; null when there is none.
const RunnerOption* findRunnerOption(std::string_view key);

// What `option` accepts, as the error messages and the list say it ("YES or NO", "0 to 4096").
std::string acceptedValues(const RunnerOption& option);

// False with the reason, naming the key and what it accepts, for an unknown key or a value the
// key does not take.
bool checkRunnerOption(std::string_view key, std::string_view value, std::string& error);

// The table as --help-options prints it.
std::string runnerOptionsHelp();
