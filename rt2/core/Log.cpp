#include "rt2/core/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <pthread.h>
#include <sys/time.h>

#include "platform/sys/SystemLog.h"
#include "rt2/core/StringBuffer.h"
#include "rt2/core/SysInfo.h"
#include "rt2/core/Utf.h"

namespace vesko {

namespace {

constexpr const char* kLevelNames[]
    = { "DEBUG", "INFO", "WARNING", "ERROR", "ALWAYS", "JS:DEBUG", "JS:INFO", "JS:WARNING", "JS:ERROR" };
constexpr int kScriptLevelBase = 5;

std::atomic<int> g_threshold { LOG_WARNING };
std::atomic<int> g_threadCounter { 0 };

// Lines are written from every thread while the native context opens and closes the file
// on the main thread. The flag lets lines skip the lock while no file is enabled; the path
// is read and the file written under the lock, so a line never reaches a file after
// closeLogFile returned.
std::atomic<bool> g_fileEnabled { false };
std::mutex g_fileMutex;

// Never destroyed: threads may still log while the process exits.
std::string& filePath()
{
    static auto* path = new std::string;
    return *path;
}

pthread_key_t g_threadKey;
pthread_once_t g_threadKeyOnce = PTHREAD_ONCE_INIT;

// Writes ":<number>:<name>:<text>" to the system log. Text that is not valid UTF-8 shows as
// "(null)", the way the system log shows a text it cannot decode.
void writeSystemLog(int threadNumber, const char* name, const char* text, size_t length)
{
    StringBuffer line;
    line.appendFormat(":%d:%s:", threadNumber, name);
    if (isValidUtf8(text, length))
        line.append(text, static_cast<ptrdiff_t>(length));
    else
        line.append("(null)");
    platform::systemLog(line.view());
}

void announceThreadEnd(void* value)
{
    int number = static_cast<int>(reinterpret_cast<intptr_t>(value));
    writeSystemLog(number, "VeskoNative", "thread_destroyed", 16);
}

void createThreadKey()
{
    pthread_key_create(&g_threadKey, announceThreadEnd);
}

void writeFileLine(const char* name, const char* text, size_t length)
{
    if (!g_fileEnabled.load(std::memory_order_acquire))
        return;
    std::lock_guard lock(g_fileMutex);
    if (filePath().empty())
        return;
    FILE* file = sys_fopen(filePath().c_str(), "ab");
    if (!file)
        return;
    timeval now {};
    gettimeofday(&now, nullptr);
    tm local {};
    localtime_r(&now.tv_sec, &local);
    std::fprintf(file, "[%04d-%02d-%02d %02d:%02d:%02d.%03d]%s:", local.tm_year + 1900, local.tm_mon + 1,
        local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec / 1000), name);
    std::fwrite(text, 1, length, file);
    std::fputc('\n', file);
    std::fclose(file);
}

void writeLine(int levelIndex, const char* text, size_t length)
{
    const char* name = kLevelNames[levelIndex];
    writeSystemLog(logThreadId(), name, text, length);
    writeFileLine(name, text, length);
}

} // namespace

void logPrint(int level, const char* format, ...)
{
    if (level < g_threshold.load(std::memory_order_relaxed))
        return;
    if (level < LOG_DEBUG || level > LOG_ALWAYS || !format)
        return;
    StringBuffer text;
    va_list args;
    va_start(args, format);
    text.appendFormatV(format, args);
    va_end(args);
    writeLine(level, text.data(), text.length());
}

void logPrintJS(int scriptLevel, const char* text, size_t length)
{
    // An unknown console level still gets its line out, under the nearest name.
    scriptLevel = scriptLevel < 0 ? 0 : scriptLevel > 3 ? 3 : scriptLevel;
    writeLine(scriptLevel + kScriptLevelBase, text ? text : "", text ? length : 0);
}

void setLogLevel(int level)
{
    g_threshold.store(level, std::memory_order_relaxed);
}

int logLevel()
{
    return g_threshold.load(std::memory_order_relaxed);
}

int logThreadId()
{
    pthread_once(&g_threadKeyOnce, createThreadKey);
    if (void* value = pthread_getspecific(g_threadKey))
        return static_cast<int>(reinterpret_cast<intptr_t>(value));
    int number = g_threadCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    writeSystemLog(number, "VeskoNative", "thread_attached", 15);
    pthread_setspecific(g_threadKey, reinterpret_cast<void*>(static_cast<intptr_t>(number)));
    return number;
}

void openLogFile(const LogFileSettings& settings)
{
    std::lock_guard lock(g_fileMutex);
    if (g_fileEnabled.load(std::memory_order_relaxed))
        return;
    std::string path;
    if (settings.debugMode) {
        std::string folder = settings.documentsPath + "/games/log";
        time_t now = time(nullptr);
        tm local {};
        localtime_r(&now, &local);
        char name[64];
        strftime(name, sizeof name, "%Y%m%d_%H-%M-%S", &local);
        path = folder + "/" + name + "-log.txt";
        std::error_code error;
        std::filesystem::create_directories(folder, error);
    } else {
        // Only the exact text "true" turns the file on.
        if (settings.logToFile != "true")
            return;
        path = settings.workDirectory + "log/log.txt";
    }
    filePath() = std::move(path);
    g_fileEnabled.store(true, std::memory_order_release);
}

void closeLogFile()
{
    std::lock_guard lock(g_fileMutex);
    g_fileEnabled.store(false, std::memory_order_release);
    filePath().clear();
}

std::string logFilePath()
{
    std::lock_guard lock(g_fileMutex);
    return filePath();
}

} // namespace vesko
