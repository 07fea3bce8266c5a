#pragma once

#include <cstddef>
#include <string>

namespace vesko {

// Native log levels; script console lines use 5 to 8 (see logPrintJS).
enum LogLevel : int {
    LOG_DEBUG = 0,
    LOG_INFO = 1,
    LOG_WARNING = 2,
    LOG_ERROR = 3,
    LOG_ALWAYS = 4,
};

// Writes a native line (level 0 to 4) when the level is at or above the threshold: to the
// system log as ":<thread number>:<level name>:<text>", and to the log file when enabled.
// Callable from any thread.
void logPrint(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes a script console line (script level 0 to 3, named "JS:DEBUG" to "JS:ERROR");
// script lines are never filtered.
void logPrintJS(int scriptLevel, const char* text, size_t length);

// The threshold below which native lines are dropped (2 at process start).
void setLogLevel(int level);
int logLevel();

// The calling thread's log number: 1 for the first thread that logs, never reused. A
// thread's first number is announced with a "thread_attached" line, its end with
// "thread_destroyed".
int logThreadId();

// What the native context knows when it opens the log file at launch.
struct LogFileSettings {
    // Debug mode: a time-stamped file under documentsPath + "/games/log" (created).
    bool debugMode { false };
    std::string documentsPath;
    // Otherwise: the text of the "logToFile" option; only "true" enables
    // workDirectory + "log/log.txt" (the folder is not created).
    std::string logToFile;
    // Ends with "/".
    std::string workDirectory;
};

// Enables the log file as the settings ask; does nothing when it is already enabled.
void openLogFile(const LogFileSettings& settings);

// Disables the log file and forgets its path.
void closeLogFile();

// The path of the enabled log file; empty when lines go to the system log only.
std::string logFilePath();

} // namespace vesko
