// Event files as a pipeline hands them to the runner, read as hostile bytes. Nothing may crash;
// a file is either refused with a line and a reason or read into events whose values are what the
// reader promises (finite points, known phases, fingers within the limit, swipes of sane length).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "rt2/iOS/InputScript.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto script = vesko::input::parseInputScript(text, error);
    if (!script) {
        VESKO_FUZZ_CHECK(!error.empty());
        return 0;
    }
    for (const vesko::input::InputEvent& event : script->events) {
        VESKO_FUZZ_CHECK(event.line >= 1);
        VESKO_FUZZ_CHECK(!(event.frame && event.time));
        VESKO_FUZZ_CHECK(!event.time || (std::isfinite(*event.time) && *event.time >= 0));
        VESKO_FUZZ_CHECK(event.fingers.size() <= 10);
        for (const auto& finger : event.fingers)
            VESKO_FUZZ_CHECK(
                finger.id >= 0 && std::isfinite(finger.point.x) && std::isfinite(finger.point.y));
        VESKO_FUZZ_CHECK(std::isfinite(event.from.x) && std::isfinite(event.to.y));
        VESKO_FUZZ_CHECK(event.frames >= 1 && event.frames <= 3600);
        for (double value : event.values)
            VESKO_FUZZ_CHECK(std::isfinite(value));
        // A wait ends within its time-out; a comparison has three files and sane thresholds.
        if (event.type == vesko::input::EventType::Wait)
            VESKO_FUZZ_CHECK(event.values[0] > 0 && event.values[0] <= 3600 && !event.text.empty());
        if (event.type == vesko::input::EventType::Compare) {
            VESKO_FUZZ_CHECK(!event.file.empty() && !event.diff.empty() && !event.text.empty());
            VESKO_FUZZ_CHECK(
                event.file != event.diff && event.file != event.text && event.diff != event.text);
            VESKO_FUZZ_CHECK(event.values[0] >= 0 && event.values[0] <= 255 && event.values[1] >= 0
                && event.values[2] >= 0 && event.values[2] <= 1);
        }
    }
    return 0;
}
