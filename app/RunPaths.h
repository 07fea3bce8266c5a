#pragma once

#include <string>

struct AppShellSettings;

// The files a headless run writes (the screenshot, the report, the recorded sound) and the event
// file it reads are checked before the page starts: a run whose result cannot be written is
// refused at once, with the reason, rather than after it ran for nothing.

// False with the reason in `error` when an output path names a folder or something other than a
// file, stands in a folder that does not exist, cannot be written, or is named twice (by two
// outputs, or by an output and the event file). Nothing is left behind by the check.
bool checkRunPaths(const AppShellSettings& settings, std::string& error);

// Checks one output file: see checkRunPaths. `option` names it in the reason ("--report").
bool checkOutputPath(const std::string& option, const std::string& path, std::string& error);
