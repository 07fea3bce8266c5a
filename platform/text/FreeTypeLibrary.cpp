#include "platform/text/FreeTypeLibrary.h"

#include "platform/text/TextLibraries.h"

namespace platform {

FT_Library freeTypeLibrary()
{
    // Kept for the process: faces are shared and may live until exit.
    static FT_Library library = [] {
        // Without the text libraries (the system log names the missing one) no face opens.
        if (!textLibraries())
            return static_cast<FT_Library>(nullptr);
        FT_Library made = nullptr;
        if (textLibrary().FT_Init_FreeType(&made) != 0)
            return static_cast<FT_Library>(nullptr);
        return made;
    }();
    return library;
}

} // namespace platform
