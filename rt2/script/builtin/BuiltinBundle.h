#pragma once

#include <span>
#include <string>
#include <string_view>

#include "rt2/core/RunMode.h"

namespace vesko {

class ScriptEngine;
struct BuiltinBundleData;

enum class BuiltinScript { QXMLParser, WebGame, WAGame };

// Whether the parts of WebGame.js that only make globals (Web Audio, indexedDB, the geometry
// classes) run at launch or the first time a script touches one of their names.
enum class DeferredParts { AtFirstUse, AtLaunch };

// The built-in scripts, kept compressed in the program. Inflating gives one text holding the
// scripts one after another, each ended by a NUL; where each begins and how long it is come
// from the table generated when the bundle is built.
//
// Every operation works on the program's own bundle; the overloads that take a bundle serve tests
// that need another one (a broken stream, for instance).
class BuiltinBundle {
public:
    // Sizes `out` to the inflated size and inflates the bundle into it in one call; the zlib
    // status (Z_OK on success). On failure `out` is left empty, so nothing of a cut bundle runs.
    static int inflateBuiltinScripts(std::string& out);
    static int inflateBuiltinScripts(const BuiltinBundleData& data, std::string& out);
    // The inflated bundle, or an empty text (with an error logged) when inflating failed.
    static std::string inflate();
    static std::string inflate(const BuiltinBundleData& data);
    // The script's text inside an inflated bundle; empty when the bundle does not hold it whole.
    static std::string_view script(std::string_view inflated, BuiltinScript which);
    static std::string_view script(
        const BuiltinBundleData& data, std::string_view inflated, BuiltinScript which);
    // "vesko://native/QXMLParser.js", "vesko://native/WebGame.js", "vesko://native/WAGame.js".
    static const char* sourceUrl(BuiltinScript which);
    // `script` (an assembled script, whose parts each begin with the line "// ---- part NAME
    // ----") with the text of the named parts left out: blank lines stand in for it, so that the
    // lines of every other part keep their numbers.
    static std::string withoutParts(std::string_view script, std::span<const std::string_view> names);
    // The same in place: the `length` characters at `script` become the script without the parts,
    // followed by a NUL; returns the new length (at most `length`).
    static size_t leaveOutParts(char* script, size_t length, std::span<const std::string_view> names);

    // The launch's share of the bundle: inflates it and evaluates, for run modes 0 and 2,
    // QXMLParser.js then WebGame.js, and for run modes 1 and 2 then WAGame.js. An exception in
    // one script is reported by the engine and the next one still runs. Returns false, having
    // evaluated nothing, when the bundle could not be inflated. WebGame.js leaves out the parts
    // of the GLBatch stream and of the native renderer when their switch is off (each of them
    // returns at once then), so that they are not parsed at all. The parts that only make globals
    // run the first time a script touches one of those names, unless `deferred` says AtLaunch:
    // the names are there from the start all the same, in their places.
    // The first overload takes the text that inflateAhead made, when there is one.
    static bool evaluateAtLaunch(ScriptEngine& engine, RunMode runMode);
    static bool evaluateAtLaunch(ScriptEngine& engine, RunMode runMode, const BuiltinBundleData& data,
        DeferredParts deferred = DeferredParts::AtFirstUse);

    // Starts inflating the program's bundle on a thread of its own, beside the rest of the
    // launch, for the next evaluateAtLaunch to take instead of inflating it then. Does nothing
    // while an earlier one is still untaken. Thread-safe.
    static void inflateAhead();

private:
    // The text inflateAhead made (waiting for it), or an empty text when there is none or it
    // failed.
    static std::string takeInflatedAhead();
    // Evaluates the scripts where they lie in `bundle` (each ends with a NUL there), which
    // leaving parts out changes.
    static bool evaluateInflated(ScriptEngine& engine, RunMode runMode, const BuiltinBundleData& data,
        std::string& bundle, DeferredParts deferred);
};

} // namespace vesko
