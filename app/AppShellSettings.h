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

    // Run control of a headless run: frames of the running page, or seconds; neither: until
    // the start page has loaded, plus 30 frames.
    std::optional<int> frames;
    std::optional<double> seconds;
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

// The command line of the `vesko` executable.
struct CommandLine {
    enum class Action { Run, Help, Version };
    Action action { Action::Run };
    AppShellSettings settings;
};

// Reads the arguments (without the program name); nullopt with the reason in `error`.
std::optional<CommandLine> parseCommandLine(const std::vector<std::string>& arguments, std::string& error);
// The usage text of the command line.
const char* commandLineUsage();
// Applies a "WxH@S" screen to the main screen; false with the reason in `error`.
bool applyScreenSetting(const std::string& text, std::string& error);
