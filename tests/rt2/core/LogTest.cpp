/*
 * Checks the global logger through its public functions: which levels pass the threshold, how
 * system-log and file lines are prefixed, thread numbering, and when the log file is opened, named
 * and closed. Log level and file state are process-wide, so each test gets a fresh temporary
 * folder and TearDown closes the file and restores the WARNING threshold. System-log output is
 * read through test::LogCapture, and file output is read back from disk. The last test has writer
 * threads race against repeated open, close and level changes.
 */
#include "rt2/core/Log.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/LogCapture.h"

namespace vesko {
namespace {

// Puts the log file under `folder`; the tests then expect it at `folder`/log/log.txt, and the
// trailing slash makes `workDirectory` a directory prefix.
LogFileSettings workDirectorySettings(const std::filesystem::path& folder, const char* logToFile)
{
    LogFileSettings settings;
    settings.logToFile = logToFile;
    settings.workDirectory = folder.string() + "/";
    return settings;
}

// Debug mode with file logging switched off by text, so only `debugMode` can open a file, under
// `documentsPath`.
LogFileSettings debugSettings(const std::filesystem::path& folder)
{
    LogFileSettings settings;
    settings.debugMode = true;
    settings.documentsPath = folder.string();
    settings.logToFile = "false";
    return settings;
}

class LogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The threshold is global, so each test starts at WARNING whatever the last test left
        // behind.
        setLogLevel(LOG_WARNING);
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable array
        // rather than a literal.
        char pattern[] = "/tmp/vesko_log_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }

    void TearDown() override
    {
        // Closing first means no file is left open inside the folder being deleted, and the next
        // test starts with no file.
        closeLogFile();
        setLogLevel(LOG_WARNING);
        std::filesystem::remove_all(folder);
    }

    // System-log lines start ":<thread number>:<level>:", for example ":1:WARNING:" on thread 1.
    std::string prefix(const char* level) { return ":" + std::to_string(logThreadId()) + ":" + level + ":"; }

    static std::string readFile(const std::filesystem::path& path)
    {
        // Binary mode keeps the bytes exactly as written, so newline checks compare exactly.
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Opens work-directory/log/log.txt, creating the folder the way the files layer would.
    std::filesystem::path openWorkDirectoryLog()
    {
        // Opening the log does not create this folder in work-directory mode (see
        // MissingLogFolderDropsFileLinesOnly), so the test makes it first.
        std::filesystem::create_directories(folder / "log");
        openLogFile(workDirectorySettings(folder, "true"));
        return folder / "log" / "log.txt";
    }

    std::filesystem::path folder;
};

TEST_F(LogTest, ThresholdDropsLowerNativeLevels)
{
    test::LogCapture capture;
    logPrint(LOG_INFO, "quiet %d", 1);
    logPrint(LOG_WARNING, "loud %d", 2);
    EXPECT_FALSE(capture.contains("quiet 1"));
    EXPECT_TRUE(capture.contains(prefix("WARNING") + "loud 2"));

    // 5 is above LOG_ALWAYS, so every native level is dropped, but the script lines below still
    // appear: logPrintJS ignores this threshold.
    setLogLevel(5);
    capture.clear();
    for (int level = LOG_DEBUG; level <= LOG_ALWAYS; ++level)
        logPrint(level, "native %d", level);
    // Length 8 covers "js debug" whole but cuts "js error!" before the '!'.
    logPrintJS(0, "js debug", 8);
    logPrintJS(3, "js error!", 8);
    EXPECT_EQ(capture.count("native"), 0u);
    EXPECT_TRUE(capture.contains(prefix("JS:DEBUG") + "js debug"));
    // The given length is honoured.
    EXPECT_TRUE(capture.contains(prefix("JS:ERROR") + "js error"));
    EXPECT_FALSE(capture.contains("js error!"));

    setLogLevel(LOG_DEBUG);
    // Indexing by level assumes LOG_DEBUG is 0 and the levels run without gaps up to LOG_ALWAYS.
    const char* names[] = { "DEBUG", "INFO", "WARNING", "ERROR", "ALWAYS" };
    for (int level = LOG_DEBUG; level <= LOG_ALWAYS; ++level) {
        logPrint(level, "level %d", level);
        EXPECT_TRUE(capture.contains(prefix(names[level]) + "level " + std::to_string(level)));
    }
    // Script levels 0 to 3 are named with a "JS:" prefix.
    const char* scriptNames[] = { "JS:DEBUG", "JS:INFO", "JS:WARNING", "JS:ERROR" };
    for (int level = 0; level < 4; ++level) {
        logPrintJS(level, "s", 1);
        EXPECT_TRUE(capture.contains(prefix(scriptNames[level]) + "s"));
    }
}

TEST_F(LogTest, ThreadsAreNumberedOnFirstLineAndAnnouncedAtEnd)
{
    // Asked before any worker starts, so the main thread's number is lower than both workers'.
    int mainNumber = logThreadId();
    test::LogCapture capture;
    int numbers[2] = {};
    for (int& number : numbers) {
        // Each worker is joined before the next starts, so its three lines come out together:
        // attached, its own line, destroyed.
        std::thread([&] {
            logPrint(LOG_ERROR, "from worker");
            number = logThreadId();
        }).join();
    }
    EXPECT_GT(numbers[0], mainNumber);
    EXPECT_GT(numbers[1], numbers[0]);
    std::vector<std::string> lines = capture.lines();
    const std::string first = ":" + std::to_string(numbers[0]);
    std::vector<std::string> expected = { first + ":VeskoNative:thread_attached",
        first + ":ERROR:from worker", first + ":VeskoNative:thread_destroyed" };
    // Three lines per worker; only the second worker's first line is compared below.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3), expected);
    EXPECT_EQ(lines[3], ":" + std::to_string(numbers[1]) + ":VeskoNative:thread_attached");
}

TEST_F(LogTest, LongLinesAreWrittenWhole)
{
    test::LogCapture capture;
    // A 5000-character argument must reach both the system log and the file unbroken.
    std::string text(5000, 'L');
    auto path = openWorkDirectoryLog();
    logPrint(LOG_ERROR, "<%s>", text.c_str());
    EXPECT_TRUE(capture.contains(prefix("ERROR") + "<" + text + ">"));
    EXPECT_NE(readFile(path).find("]ERROR:<" + text + ">\n"), std::string::npos);
}

TEST_F(LogTest, InvalidUtf8ShowsAsNullInTheSystemLog)
{
    test::LogCapture capture;
    // A lone 0xC3 lead byte followed by '(' is not valid UTF-8, so the system log shows "(null)"
    // in place of the text.
    logPrint(LOG_ERROR, "bad \xC3(");
    EXPECT_TRUE(capture.contains(prefix("ERROR") + "(null)"));
}

TEST_F(LogTest, FileLinesHaveATimeStampLevelAndText)
{
    auto path = openWorkDirectoryLog();
    EXPECT_EQ(logFilePath(), path.string());
    logPrint(LOG_WARNING, "file line %d", 7);
    logPrintJS(1, "script line", 11);
    std::string text = readFile(path);
    // regex_match needs the whole file to be exactly these two lines: a millisecond timestamp in
    // brackets, the level, and the text, with no thread number.
    std::regex line(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\]WARNING:file line 7\n)"
                    R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\]JS:INFO:script line\n)");
    EXPECT_TRUE(std::regex_match(text, line)) << text;

    // A second open while enabled changes nothing; after closing, lines stay out of the file.
    openLogFile(debugSettings(folder));
    // The debug settings are ignored while a file is already open.
    EXPECT_EQ(logFilePath(), path.string());
    closeLogFile();
    // An empty path means no file is open.
    EXPECT_EQ(logFilePath(), "");
    logPrint(LOG_ERROR, "after close");
    EXPECT_EQ(readFile(path), text);
}

TEST_F(LogTest, OnlyTheExactTextTrueEnablesTheFile)
{
    // Case, padding and other truthy words are all rejected.
    for (const char* option : { "TRUE", "1", "yes", "", "true " }) {
        openLogFile(workDirectorySettings(folder, option));
        EXPECT_EQ(logFilePath(), "") << option;
    }
}

TEST_F(LogTest, MissingLogFolderDropsFileLinesOnly)
{
    test::LogCapture capture;
    // No log folder exists here and opening does not create one, yet system-log output goes on.
    openLogFile(workDirectorySettings(folder, "true"));
    logPrint(LOG_ERROR, "still in the system log");
    EXPECT_TRUE(capture.contains("still in the system log"));
    EXPECT_FALSE(std::filesystem::exists(folder / "log"));
}

TEST_F(LogTest, DebugModeWritesATimeStampedFileUnderDocuments)
{
    openLogFile(debugSettings(folder));
    std::filesystem::path path = logFilePath();
    // Debug mode creates documents/games/log itself and names the file from the date and time, as
    // YYYYMMDD_HH-MM-SS-log.txt.
    EXPECT_EQ(path.parent_path(), folder / "games" / "log");
    EXPECT_TRUE(std::filesystem::is_directory(path.parent_path()));
    EXPECT_TRUE(std::regex_match(path.filename().string(), std::regex(R"(\d{8}_\d{2}-\d{2}-\d{2}-log\.txt)")))
        << path;
    logPrint(LOG_ERROR, "debug file");
    EXPECT_NE(readFile(path).find("]ERROR:debug file\n"), std::string::npos);
}

TEST_F(LogTest, LinesFromManyThreadsWhileTheFileOpensAndCloses)
{
    std::filesystem::create_directories(folder / "log");
    test::LogCapture capture;
    std::atomic<bool> stop { false };
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        // Four threads log ERROR lines nonstop while the main thread reopens, closes and
        // re-thresholds the log.
        writers.emplace_back([&] {
            while (!stop.load())
                logPrint(LOG_ERROR, "busy");
        });
    }
    for (int i = 0; i < 200; ++i) {
        openLogFile(workDirectorySettings(folder, "true"));
        // The threshold alternates between ERROR, which passes the writers' lines, and ALWAYS,
        // which drops them.
        setLogLevel(i % 2 ? LOG_ERROR : LOG_ALWAYS);
        closeLogFile();
    }
    stop = true;
    for (auto& writer : writers)
        writer.join();
    std::string text = readFile(folder / "log" / "log.txt");
    // Every line in the file is whole.
    std::istringstream lines(text);
    // Every line ending in "]ERROR:busy" shows that no write was cut short or interleaved with
    // another during the open/close churn.
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.ends_with("]ERROR:busy")) << line;
}

} // namespace
} // namespace vesko
