#pragma once

#include <cstddef>

namespace vesko {

// The splash logo as an RGBA PNG file, generated at build time by tools/gen_logo.py from
// tools/logo/vesko_logo.json.
extern const unsigned char kVeskoLogoPng[];
extern const size_t kVeskoLogoPngSize;

} // namespace vesko
