#pragma once

#include <functional>
#include <string_view>

namespace platform {

// The system log: one formatted line per call. Lines go to stderr unless a sink is
// installed (tests capture lines this way). Safe to call from any thread.
using SystemLogSink = std::function<void(std::string_view line)>;

void systemLog(std::string_view line);

// Installs a sink and returns the previous one; an empty sink restores stderr.
SystemLogSink setSystemLogSink(SystemLogSink sink);

} // namespace platform
