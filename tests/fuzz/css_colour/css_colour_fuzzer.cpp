// Fuzzes the built-in script's CSS colour reader over untrusted input: the colours a page gives
// the 2D canvas, gradients, shadows and styles (hex, names, rgb() and hsl() in both syntaxes,
// hwb(), lab(), lch(), oklab(), oklch(), color() in every space, color-mix() and relative colours
// with calc()). Any text must end in a colour or none; a colour must read back as a text that is
// read as a colour again, and draw as one 32-bit number. A crash or a hang of the engine, or a
// broken round trip, is a finding.
#include <JavaScriptCore/JavaScript.h>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/fuzz/FuzzBuiltinScript.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/FuzzScriptLeaks.h"

namespace {

// The 2D canvas part sets itself up only over the native context class.
const char kPrelude[] = "vesko_native.CanvasRenderingContext2D = function () {};";

const char kReader[] = R"JS(
(function (kind, text) {
    var wg = vesko_native._webgame;
    // The canvas part did not set itself up: nothing would be fuzzed.
    if (typeof wg.parseColourValue !== 'function')
        return false;
    var colour = wg.parseColourValue(text, kind ? 0x336699cc : 0xff);
    if (colour === null)
        return true;
    var number = wg.colourNumber(colour);
    return typeof number === 'number' && number === (number >>> 0)
        && wg.parseColourValue(wg.colourText(colour)) !== null;
})
)JS";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vesko::fuzz::FuzzInput input(data, size);
    const int kind = input.byte() % 2;
    // The text as bytes (Latin-1), as colours are mostly ASCII.
    std::vector<JSChar> units;
    while (input.remaining())
        units.push_back(input.byte());
    // A throw is an answer (the engine's stack or time ran out on a deep text); a false one is
    // a broken round trip.
    VESKO_FUZZ_CHECK(vesko::fuzz::callBuiltinReader(kReader, kind, units, kPrelude) != 0);
    return 0;
}
