#pragma once

#include <cstddef>

namespace vesko {

// Native log levels; script console lines use 5 to 8 (see logPrintJS).
enum LogLevel : int {
    LOG_DEBUG = 0,
    LOG_INFO = 1,
    LOG_WARNING = 2,
    LOG_ERROR = 3,
    LOG_ALWAYS = 4,
};

// Writes a native line when level is at or above the threshold.
void logPrint(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes a script console line (script level 0 to 3); never filtered.
void logPrintJS(int scriptLevel, const char* text, size_t length);

void setLogLevel(int level);
int logLevel();

// The calling thread's log number (1 for the first thread that logs).
int logThreadId();

} // namespace vesko
