#pragma once

namespace platform {

// The text of platform/text/fonts.conf, compiled in at build time.
extern const char* const kFontsConf;

} // namespace platform
