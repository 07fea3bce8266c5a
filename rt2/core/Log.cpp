#include "rt2/core/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/sys/SystemLog.h"

namespace vesko {

namespace {

constexpr const char* kLevelNames[] = {"DEBUG", "INFO", "WARNING", "ERROR", "ALWAYS",
                                       "JS:DEBUG", "JS:INFO", "JS:WARNING", "JS:ERROR"};

std::atomic<int> g_threshold{LOG_WARNING};
std::atomic<int> g_threadCounter{0};

void writeLine(int levelIndex, const char* text, size_t length)
{
    std::string line = ":" + std::to_string(logThreadId()) + ":" + kLevelNames[levelIndex] + ":";
    line.append(text, length);
    platform::systemLog(line);
}

} // namespace

void logPrint(int level, const char* format, ...)
{
    if (level < g_threshold.load(std::memory_order_relaxed) || level < 0 || level > LOG_ALWAYS)
        return;
    va_list args;
    va_start(args, format);
    char buffer[512];
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        n = 0;
    writeLine(level, buffer, std::min<size_t>(n, sizeof buffer - 1));
}

void logPrintJS(int scriptLevel, const char* text, size_t length)
{
    if (scriptLevel < 0 || scriptLevel > 3)
        scriptLevel = 1;
    writeLine(scriptLevel + 5, text, length);
}

void setLogLevel(int level) { g_threshold.store(level, std::memory_order_relaxed); }

int logLevel() { return g_threshold.load(std::memory_order_relaxed); }

int logThreadId()
{
    thread_local int id = 0;
    if (id == 0)
        id = g_threadCounter.fetch_add(1) + 1;
    return id;
}

} // namespace vesko
