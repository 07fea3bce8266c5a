#pragma once

#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>

namespace platform {

// The stb functions the image code calls. The library is opened on first use rather than linked:
// a page shows its first frame before it decodes any image. Only the headers' types are used.
struct StbFunctions {
#define VESKO_STB_FUNCTION(name) decltype(&::name) name = nullptr;
#include "platform/ui/images/StbFunctions.def"
#undef VESKO_STB_FUNCTION
};

// The functions, opening the library on the first call; null when it or a function is missing
// (the system log names it). Thread-safe.
const StbFunctions* stbLibrary();

// The functions to call: the library's, or without it stand-ins that fail as a damaged picture
// does (nothing decodes, resizes or encodes; the failure reason names the missing library).
const StbFunctions& stb();

} // namespace platform
