// A font file a game downloads or ships (TrueType, OpenType or WOFF), as hostile bytes: opened as
// a face (at the index the input picks), its names and metrics read, registered and found again
// by them, then text measured and drawn with it (fallback faces behind it) at a size, position
// and stroke the input picks. Nothing may crash or read outside the file; a face that opens has a
// usable em size.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/text/FontCollection.h"
#include "platform/text/FontFace.h"
#include "platform/text/TextFont.h"
#include "platform/text/Utf16Text.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/support/fonts/PinnedFonts.h"

namespace {

bool writeFile(const std::string& path, std::string_view bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vesko::test::pinFonts();
    vesko::fuzz::FuzzInput input(data, size);
    const uint8_t flags = input.byte();
    const int index = input.byte() % 4;
    const float fontSize = static_cast<float>(input.byte()) / 4.0f;
    const float x = static_cast<float>(static_cast<int8_t>(input.byte()));
    const std::string text(input.take(input.byte()));
    const std::string_view bytes = input.rest();

    // Faces are shared by path while open. One file name for the whole run: a name per input
    // would grow the table of open faces with every input, and the leak check that growth sets
    // off costs more than the input. No face of an earlier input can answer for this one: the
    // input ends with its face closed (checked below), so the next open reads the file again.
    static const std::string path = "/tmp/vesko-fuzz-font-" + std::to_string(::getpid()) + ".ttf";
    if (!writeFile(path, bytes))
        return 0;
    std::shared_ptr<platform::FontFace> face = platform::FontFace::open(path, index);
    if (face) {
        VESKO_FUZZ_CHECK(face->unitsPerEm() > 0);
        (void)face->glyphFor(U'A');
        (void)face->ascent(16);
        (void)face->descent(16);
        VESKO_FUZZ_CHECK(face->emAscent(16) >= 0 && face->emAscent(16) <= 16);
        (void)face->hangingBaseline(16);
        (void)face->ideographicBaseline(16);

        auto& collection = platform::FontCollection::shared();
        const platform::FontWeight weight
            = (flags & 1) ? platform::FontWeight::Bold : platform::FontWeight::Regular;
        const platform::FontSlant slant
            = (flags & 2) ? platform::FontSlant::Italic : platform::FontSlant::Upright;
        const platform::Utf16Text units = platform::Utf16Text::fromUtf8(text.empty() ? "Ag 中" : text);
        std::vector<uint8_t> pixels(32 * 24 * 4, 0);

        // Drawn as the game's own file, and found by the names the file gives.
        platform::TextFont font(collection.facesForFace(face, weight), fontSize, slant);
        platform::TextLine line = font.layout(units.units);
        (void)line.inkBounds();
        line.draw({ pixels.data(), 32, 24 }, x, 18, 0xFFFFFF,
            (flags & 4) ? platform::TextPaint::Stroke : platform::TextPaint::Fill, (flags >> 3) / 4.0f);
        collection.registerFace(face);
        for (const std::string& name : { face->familyName(), face->postScriptName() }) {
            platform::TextFont named(collection.facesForFamily(name, weight), fontSize, slant);
            (void)named.measure(units.units);
        }
        collection.unregisterFace(*face);
    }
    const std::weak_ptr<platform::FontFace> closed = face;
    face.reset();
    VESKO_FUZZ_CHECK(closed.expired());
    // The glyphs of a face that is gone are never drawn again; left in the cache they would
    // grow it with every input, and the leak check that growth sets off costs more than the
    // input.
    platform::clearGlyphCache();
    ::unlink(path.c_str());
    return 0;
}
