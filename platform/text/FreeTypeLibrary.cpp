#include "platform/text/FreeTypeLibrary.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace platform {

FT_Library freeTypeLibrary()
{
    // Kept for the process: faces are shared and may live until exit.
    static FT_Library library = [] {
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made) != 0)
            return static_cast<FT_Library>(nullptr);
        return made;
    }();
    return library;
}

} // namespace platform
