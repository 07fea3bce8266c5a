#pragma once

#include <string>

namespace vesko::test {

// The Debian fonts the text tests measure (fonts-dejavu-core, fonts-liberation2,
// fonts-noto-cjk), so that fonts installed elsewhere on a machine change no result.
inline constexpr const char* kDejaVuFolder = "/usr/share/fonts/truetype/dejavu";
inline constexpr const char* kLiberationFolder = "/usr/share/fonts/truetype/liberation2";
inline constexpr const char* kNotoCjkFolder = "/usr/share/fonts/opentype/noto";
inline constexpr const char* kDejaVuSansMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
inline constexpr const char* kLiberationSans
    = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// Points the process's font collection at those folders only (idempotent).
void pinFonts();

} // namespace vesko::test
