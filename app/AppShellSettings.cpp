/*
 * Turns the runner's command line into a CommandLine holding AppShellSettings, supplies the usage
 * text, resolves the start page and applies a --screen value to the main screen. parseCommandLine
 * only checks and stores: it keeps --screen as raw text in settings.screen, and applyScreenSetting
 * is what validates that text and changes the main screen, so a malformed screen value is reported
 * only when it is applied. resolvedStartPageURL is what launch reads, so the settings file is
 * consulted only when no --url was given.
 */
#include "app/AppShellSettings.h"

#include <cstdio>
#include <cstdlib>

#include "platform/ui/layout/Screen.h"
#include "rt2/core/RuntimeOptionTable.h"
#include "sdk/SDKSettings.h"

// A non-empty --url wins; otherwise the settings file's startPageURL is used, and that may be
// empty too, which launch then only logs.
std::string AppShellSettings::resolvedStartPageURL() const
{
    return startPageURL.empty() ? SDKSettings::current().startPageURL : startPageURL;
}

const char* commandLineUsage()
{
    return "usage: vesko [--url URL | --serve DIR] [--frames N | --seconds S] [--load-timeout S]\n"
           "             [--screenshot out.png] [--screen WxH@SCALE] [--option key=value]...\n"
           "             [--fail-on-error] [--input events.jsonl] [--report out.json]\n"
           "             [--audio-out out.wav] [--log-level LEVEL] [--quiet] [--window]\n"
           "       vesko --help | --help-options | --version\n"
           "  --url URL          start page to load: an http(s) or file URL, or a game package\n"
           "                     (.zip, a local path or a URL) (default: \"startPageURL\" of the\n"
           "                     settings file, $VESKO_SDK_SETTINGS or\n"
           "                     Library/Preferences/sdk-settings.json)\n"
           "  --serve DIR        serve DIR on a loopback port and load its index.html\n"
           "  --frames N         run for N frames once the page has loaded; loading and splash\n"
           "                     frames do not count, and a frame that drew nothing new counts too\n"
           "                     (its last picture stays on screen)\n"
           "  --seconds S        run for S seconds once the page has loaded\n"
           "                     (default: until the start page is loaded, plus 30 frames)\n"
           "  --load-timeout S   how long the start page may take to load (default 60; no limit\n"
           "                     with --window); past it the run ends with status 3\n"
           "  --screenshot FILE  write the last presented frame as PNG\n"
           "  --screen WxH@S     screen size in points and scale (default 375x667@2); wider than tall\n"
           "                     is a landscape screen\n"
           "  --option key=value runtime option (repeatable); --help-options lists them\n"
           "  --fail-on-error    exit 1 when a resource failed to load or a script error was\n"
           "                     reported (the run goes on either way); with it, a page that never\n"
           "                     presented a frame and an event file that did not finish fail the\n"
           "                     run too\n"
           "  --input FILE       play the steps of FILE into the running page (touches, taps,\n"
           "                     swipes, typing, sensors, rotation, screenshots, waits, script\n"
           "                     results, golden image comparisons); without --frames or --seconds\n"
           "                     the run lasts until they are played\n"
           "  --report FILE      write a JSON report: frames, frame times, the page's console lines,\n"
           "                     errors, script results, comparisons, peak memory\n"
           "  --audio-out FILE   record the sound the audio engine mixed as a WAV file\n"
           "  --log-level LEVEL  also show the runtime's own log lines at LEVEL or above: debug,\n"
           "                     info, warning, error or none (default none; the page's console\n"
           "                     lines and errors are always shown)\n"
           "  --quiet            show neither the page's console lines nor the state reports:\n"
           "                     only what went wrong and the results\n"
           "  --window           play in a desktop window of the screen's size in points: the mouse\n"
           "                     is a finger (Ctrl or the right button a second one), the keyboard\n"
           "                     types, Escape backs out, closing the window ends the app; sound\n"
           "                     goes to the desktop's audio device. Without --frames or --seconds\n"
           "                     the run lasts until the window is closed\n"
           "exit status:\n"
           "  0  the page ran (errors it went on after count only with --fail-on-error)\n"
           "  1  the start page failed to load; or the run failed: an error with --fail-on-error,\n"
           "     a wait or comparison of the --input file, an output that could not be written\n"
           "  2  a mistake in the command line, an option, a path or the --input file\n"
           "  3  the start page did not load within --load-timeout\n";
}

// Arguments are read left to right, and the first of --help, -h, --version or --help-options
// returns at once with everything after it ignored; an error met earlier returns first, so
// "--frames 0 --help" fails while "--help --frames 0" shows the help.
std::optional<CommandLine> parseCommandLine(const std::vector<std::string>& arguments, std::string& error)
{
    CommandLine line;
    AppShellSettings& settings = line.settings;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        // Advances i past the value so the loop does not read it again; the value is taken as it
        // stands, so "--url --quiet" loads "--quiet" as the address.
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
        if (arg == "--help-options") {
            line.action = CommandLine::Action::HelpOptions;
            return line;
        }
        // Flags may repeat without harm; each only sets its setting to true.
        if (arg == "--quiet" || arg == "-q") {
            settings.quiet = true;
            continue;
        }
        if (arg == "--fail-on-error") {
            settings.failOnError = true;
            continue;
        }
        if (arg == "--window") {
            settings.window = true;
            continue;
        }
        // Everything that is neither a flag nor in this list is rejected, including a bare word
        // with no leading dashes.
        const bool takesValue = arg == "--url" || arg == "--serve" || arg == "--frames" || arg == "--seconds"
            || arg == "--screenshot" || arg == "--screen" || arg == "--option" || arg == "--input"
            || arg == "--report" || arg == "--audio-out" || arg == "--load-timeout" || arg == "--log-level";
        if (!takesValue) {
            error = "unknown argument " + arg;
            return std::nullopt;
        }
        const std::string* v = value(arg.c_str());
        if (!v)
            return std::nullopt;
        // A repeated value option overwrites the earlier one, except --option, whose pairs
        // accumulate.
        if (arg == "--url") {
            settings.startPageURL = *v;
        } else if (arg == "--serve") {
            settings.serveDirectory = *v;
        } else if (arg == "--frames") {
            char* end = nullptr;
            long n = std::strtol(v->c_str(), &end, 10);
            // The number must fill the whole text and lie in 1..1000000: "60" gives 60, while
            // "12x" stops strtol at 'x' and is rejected, as are "0" and "".
            if (v->empty() || *end || n <= 0 || n > 1000000) {
                error = "--frames needs a positive number";
                return std::nullopt;
            }
            settings.frames = static_cast<int>(n);
        } else if (arg == "--seconds") {
            char* end = nullptr;
            double s = std::strtod(v->c_str(), &end);
            // Written as !(s > 0) so that a NaN parsed from "nan" is rejected too; "inf" fails the
            // upper bound of 86400, and "0.5" is accepted.
            if (v->empty() || *end || !(s > 0) || s > 86400) {
                error = "--seconds needs a positive number";
                return std::nullopt;
            }
            settings.seconds = s;
        } else if (arg == "--load-timeout") {
            char* end = nullptr;
            double s = std::strtod(v->c_str(), &end);
            if (v->empty() || *end || !(s > 0) || s > 86400) {
                error = "--load-timeout needs a positive number of seconds";
                return std::nullopt;
            }
            settings.loadTimeout = s;
        } else if (arg == "--log-level") {
            // The stored level is the index in this list, matched case-sensitively: "warning"
            // gives 2, "none" gives 4, "Warning" is an error.
            static constexpr const char* kLevels[] = { "debug", "info", "warning", "error", "none" };
            int level = -1;
            for (int i = 0; i < 5; ++i) {
                if (*v == kLevels[i])
                    level = i;
            }
            if (level < 0) {
                error = "--log-level takes debug, info, warning, error or none, not \"" + *v + "\"";
                return std::nullopt;
            }
            settings.logLevel = level;
        } else if (arg == "--screenshot") {
            settings.screenshotPath = *v;
        } else if (arg == "--screen") {
            settings.screen = *v;
        } else if (arg == "--input") {
            settings.inputPath = *v;
        } else if (arg == "--report") {
            settings.reportPath = *v;
        } else if (arg == "--audio-out") {
            // The path must be non-empty and have no carriage return or line feed anywhere in it.
            if (v->empty() || v->find_first_of("\r\n") != std::string::npos) {
                error = "--audio-out needs a file name on one line";
                return std::nullopt;
            }
            settings.audioOutPath = *v;
        } else {
            // The text is split at the first '=', so "a=b=c" gives key "a" and value "b=c"; "=x"
            // is rejected for its empty key, while "a=" passes an empty value on to the check.
            size_t eq = v->find('=');
            if (eq == std::string::npos || eq == 0) {
                error = "--option needs key=value";
                return std::nullopt;
            }
            // checkRuntimeOption fills error itself when it refuses the pair; accepted pairs are
            // kept in the order given, duplicates included, and launch applies them in that order.
            if (!vesko::checkRuntimeOption(v->substr(0, eq), v->substr(eq + 1), error))
                return std::nullopt;
            settings.runtimeOptions.emplace_back(v->substr(0, eq), v->substr(eq + 1));
        }
    }
    // The conflicts are checked only after the whole line is read, so the order of the two options
    // does not matter; an empty --url does not count as given.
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

// On any failure error is set and the screen is left unchanged, since nothing is applied before
// the whole text has been validated.
bool applyScreenSetting(const std::string& text, std::string& error)
{
    double width = 0, height = 0, scale = 0;
    char x = 0, at = 0;
    char rest = 0;
    // Exactly five conversions must succeed: "375x667@2" fills width 375, 'x', height 667, '@' and
    // scale 2, while trailing text such as "375x667@2px" also fills rest, makes six and is
    // rejected; the separators are read with %c, so "375 x667@2" fails on the space.
    if (std::sscanf(text.c_str(), "%lf%c%lf%c%lf%c", &width, &x, &height, &at, &scale, &rest) != 5 || x != 'x'
        || at != '@' || !(width > 0) || !(height > 0) || !(scale > 0) || width > 10000 || height > 10000
        || scale > 8) {
        error = "--screen needs WxH@SCALE, for example 375x667@2";
        return false;
    }
    // A screen wider than tall is a device held in landscape: the shell, the maker SDK and the
    // store screens all go by the orientation.
    platform::Screen& screen = platform::Screen::main();
    // Equal sides count as portrait. "667x375@2" is landscape: it sets a portrait size of 375x667
    // with the LandscapeRight orientation, so the stored portrait size always has the shorter side
    // first.
    const bool landscape = width > height;
    screen.setPortraitSize(landscape ? platform::Size { height, width } : platform::Size { width, height });
    screen.setScale(scale);
    screen.setOrientation(landscape ? platform::InterfaceOrientation::LandscapeRight
                                    : platform::InterfaceOrientation::Portrait);
    return true;
}
