#pragma once

#include <string>
#include <string_view>

namespace platform {

// Names the calling thread. The system keeps at most 15 bytes of a name; the full name stays
// readable through currentThreadName().
void setThreadName(std::string_view name);
std::string currentThreadName();

} // namespace platform
