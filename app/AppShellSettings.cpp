#include "app/AppShellSettings.h"

#include <cstdio>
#include <cstdlib>

#include "platform/ui/layout/Screen.h"
#include "sdk/SDKSettings.h"

std::string AppShellSettings::resolvedStartPageURL() const
{
    return startPageURL.empty() ? SDKSettings::current().startPageURL : startPageURL;
}

const char* commandLineUsage()
{
    return "usage: vesko [--url URL | --serve DIR] [--frames N | --seconds S] [--screenshot out.png]\n"
           "             [--screen WxH@SCALE] [--option key=value]... [--fail-on-error]\n"
           "             [--input events.jsonl] [--report out.json] [--audio-out out.wav] [--window]\n"
           "  --url URL          start page to load (default: \"startPageURL\" of the settings\n"
           "                     file, $VESKO_SDK_SETTINGS or Library/Preferences/sdk-settings.json)\n"
           "  --serve DIR        serve DIR on a loopback port and load its index.html\n"
           "  --frames N         run for N frames once the page is running (has drawn its first\n"
           "                     frame); loading and splash frames do not count, and a frame that\n"
           "                     drew nothing new counts too (its last picture stays on screen)\n"
           "  --seconds S        run for S seconds\n"
           "                     (default: until the start page is loaded, plus 30 frames)\n"
           "  --screenshot FILE  write the last presented frame as PNG\n"
           "  --screen WxH@S     screen size in points and scale (default 375x667@2); wider than tall\n"
           "                     is a landscape screen\n"
           "  --option key=value runtime option (repeatable; nativeGLBatch=YES turns the GLBatch stream on)\n"
           "  --fail-on-error    exit 1 when a resource failed to load or a script error was\n"
           "                     reported (the run goes on either way; without it only a start\n"
           "                     page that fails to load makes the exit status non-zero); with it, a\n"
           "                     page that never presented a frame and an event file that did not\n"
           "                     finish fail the run too\n"
           "  --input FILE       play the events of FILE into the running page (touches, taps,\n"
           "                     swipes, typing, sensors, background, rotation, screenshots...);\n"
           "                     without --frames or --seconds the run lasts until they are played\n"
           "  --report FILE      write a JSON report: frames, frame times, the main thread's CPU\n"
           "                     time and the page faults per frame, errors, console lines, peak\n"
           "                     memory\n"
           "  --audio-out FILE   record the sound the audio engine mixed as a WAV file\n"
           "  --window           play in a desktop window of the screen's size in points: the mouse\n"
           "                     is a finger (Ctrl or the right button a second one), the keyboard\n"
           "                     types, Escape backs out, closing the window ends the app; sound\n"
           "                     goes to the desktop's audio device. Without --frames or --seconds\n"
           "                     the run lasts until the window is closed\n";
}

std::optional<CommandLine> parseCommandLine(const std::vector<std::string>& arguments, std::string& error)
{
    CommandLine line;
    AppShellSettings& settings = line.settings;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        auto value = [&](const char* name) -> const std::string* {
            if (i + 1 >= arguments.size()) {
                error = std::string(name) + " needs a value";
                return nullptr;
            }
            return &arguments[++i];
        };
        if (arg == "--help" || arg == "-h") {
            line.action = CommandLine::Action::Help;
            return line;
        }
        if (arg == "--version") {
            line.action = CommandLine::Action::Version;
            return line;
        }
        if (arg == "--fail-on-error") {
            settings.failOnError = true;
            continue;
        }
        if (arg == "--window") {
            settings.window = true;
            continue;
        }
        const bool takesValue = arg == "--url" || arg == "--serve" || arg == "--frames" || arg == "--seconds"
            || arg == "--screenshot" || arg == "--screen" || arg == "--option" || arg == "--input"
            || arg == "--report" || arg == "--audio-out";
        if (!takesValue) {
            error = "unknown argument " + arg;
            return std::nullopt;
        }
        const std::string* v = value(arg.c_str());
        if (!v)
            return std::nullopt;
        if (arg == "--url") {
            settings.startPageURL = *v;
        } else if (arg == "--serve") {
            settings.serveDirectory = *v;
        } else if (arg == "--frames") {
            char* end = nullptr;
            long n = std::strtol(v->c_str(), &end, 10);
            if (v->empty() || *end || n <= 0 || n > 1000000) {
                error = "--frames needs a positive number";
                return std::nullopt;
            }
            settings.frames = static_cast<int>(n);
        } else if (arg == "--seconds") {
            char* end = nullptr;
            double s = std::strtod(v->c_str(), &end);
            if (v->empty() || *end || !(s > 0) || s > 86400) {
                error = "--seconds needs a positive number";
                return std::nullopt;
            }
            settings.seconds = s;
        } else if (arg == "--screenshot") {
            settings.screenshotPath = *v;
        } else if (arg == "--screen") {
            settings.screen = *v;
        } else if (arg == "--input") {
            settings.inputPath = *v;
        } else if (arg == "--report") {
            settings.reportPath = *v;
        } else if (arg == "--audio-out") {
            if (v->empty() || v->find_first_of("\r\n") != std::string::npos) {
                error = "--audio-out needs a file name on one line";
                return std::nullopt;
            }
            settings.audioOutPath = *v;
        } else {
            size_t eq = v->find('=');
            if (eq == std::string::npos || eq == 0) {
                error = "--option needs key=value";
                return std::nullopt;
            }
            settings.runtimeOptions.emplace_back(v->substr(0, eq), v->substr(eq + 1));
        }
    }
    if (!settings.startPageURL.empty() && !settings.serveDirectory.empty()) {
        error = "give at most one of --url and --serve";
        return std::nullopt;
    }
    if (settings.frames && settings.seconds) {
        error = "give at most one of --frames and --seconds";
        return std::nullopt;
    }
    return line;
}

bool applyScreenSetting(const std::string& text, std::string& error)
{
    double width = 0, height = 0, scale = 0;
    char x = 0, at = 0;
    char rest = 0;
    if (std::sscanf(text.c_str(), "%lf%c%lf%c%lf%c", &width, &x, &height, &at, &scale, &rest) != 5 || x != 'x'
        || at != '@' || !(width > 0) || !(height > 0) || !(scale > 0) || width > 10000 || height > 10000
        || scale > 8) {
        error = "--screen needs WxH@SCALE, for example 375x667@2";
        return false;
    }
    // A screen wider than tall is a device held in landscape: the shell, the maker SDK and the
    // store screens all go by the orientation.
    platform::Screen& screen = platform::Screen::main();
    const bool landscape = width > height;
    screen.setPortraitSize(landscape ? platform::Size { height, width } : platform::Size { width, height });
    screen.setScale(scale);
    screen.setOrientation(landscape ? platform::InterfaceOrientation::LandscapeRight
                                    : platform::InterfaceOrientation::Portrait);
    return true;
}
