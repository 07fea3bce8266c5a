#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the app shell is started with. The app as shipped starts the content server's start
// page from the application's settings file (see sdk/SDKSettings.h); the `vesko` executable
// takes the rest from its command line, for runs without a display: a page of its own
// (served from a folder on a loopback port), how long to run, and a screenshot.
struct AppShellSettings {
    // The start page. Empty: the settings file's "startPageURL".
    std::string startPageURL;
    // A folder to serve on a loopback port; its index.html becomes the start page.
    std::string serveDirectory;
    // Runtime options handed to the host before the start ("key", "value").
    std::vector<std::pair<std::string, std::string>> runtimeOptions;

    // Run control of a headless run: frames of the running page, or seconds since it loaded;
    // neither: until the start page has loaded, plus 30 frames.
    std::optional<int> frames;
    std::optional<double> seconds;
    // How long the start page may take to load before the run ends with kExitLoadTimeout; not
    // given: kDefaultLoadTimeout, and no limit in a window.
    std::optional<double> loadTimeout;
    // The runtime's own log lines shown on stderr: those at or above this level (0 debug to 3
    // error, 4 none).
    int logLevel { 4 };
    // Neither the page's console lines nor the runtime's state reports are printed: only what
    // went wrong and the run's results.
    bool quiet { false };
    // Where the last presented frame goes as a PNG; empty: no screenshot.
    std::string screenshotPath;
    // The screen in points and its scale, "WxH@S".
    std::optional<std::string> screen;
    // Errors the page goes on after (a resource, a script error), a page that never presented a
    // frame of its own and an event file that did not finish make the exit status 1.
    bool failOnError { false };
    // An event file to play into the running page (see docs/INPUT.md); empty: none.
    std::string inputPath;
    // Where the run's report goes as JSON (frames, frame times, errors, console lines, memory).
    std::string reportPath;
    // Where the sound the audio engine mixed goes as a WAV file; empty: the silent output.
    std::string audioOutPath;
    // Shows the screen in a desktop window, with the desktop's input and sound, instead of
    // running headless.
    bool window { false };

    // The start page to load: the given one, else the settings file's; empty when neither.
    std::string resolvedStartPageURL() const;
};

// The exit statuses of the `vesko` executable.
enum RunnerExitStatus : int {
    // The page ran (its errors count only with --fail-on-error).
    kExitRan = 0,
    // The start page failed to load, or the run failed: with --fail-on-error a page or resource
    // error, a page that drew nothing, an event file that did not finish; always an output that
    // could not be written and a wait or comparison of the event file that failed.
    kExitFailed = 1,
    // A mistake in the command line, its options or its files, found before the run.
    kExitUsage = 2,
    // The start page did not load within the load time-out.
    kExitLoadTimeout = 3,
};

constexpr double kDefaultLoadTimeout = 60;

// The command line of the `vesko` executable.
struct CommandLine {
    enum class Action { Run, Help, HelpOptions, Version };
    Action action { Action::Run };
    AppShellSettings settings;
};

// Reads the arguments (without the program name); nullopt with the reason in `error`.
std::optional<CommandLine> parseCommandLine(const std::vector<std::string>& arguments, std::string& error);
// The usage text of the command line.
const char* commandLineUsage();
// Applies a "WxH@S" screen to the main screen, held in landscape when it is wider than tall;
// false with the reason in `error`.
bool applyScreenSetting(const std::string& text, std::string& error);
