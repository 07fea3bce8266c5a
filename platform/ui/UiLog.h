#pragma once

namespace platform {

// The view layer's own complaints (misuse by a caller, such as presenting from a controller
// that is already presenting), written to the system log as the platform's framework would.
void uiLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace platform
