#pragma once

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb-ot.h>
#include <hb.h>

namespace platform {

// The functions of FreeType, HarfBuzz and fontconfig that the text code calls. The libraries are
// opened on first use rather than linked: a page shows its first frame before it draws or
// measures any text, and the runner starts without mapping and binding them. Only the headers'
// types are used.
struct TextFunctions {
#define VESKO_TEXT_FUNCTION(library, name) decltype(&::name) name = nullptr;
#include "platform/text/TextFunctions.def"
#undef VESKO_TEXT_FUNCTION
};

// The functions, opening the three libraries on the first call; null when one of them or of
// their functions is missing (the system log names it), and then no font opens. Thread-safe.
const TextFunctions* textLibraries();

// The functions to call, for code that only runs once a font has opened (which needs
// textLibraries()).
inline const TextFunctions& textLibrary()
{
    return *textLibraries();
}

} // namespace platform
