#pragma once

#include <string>

namespace platform {

// OpenAL is opened with dlopen when the media code first calls one of its functions, rather
// than linked: a game that never plays a sound never loads it (nor its sound-system libraries).
// The entry points the media code calls (OpenALFunctions.def) are defined in OpenALLibrary.cpp
// and forward to the library; when it is missing, they do nothing and answer as a system
// without a device would (no device opens, so every sound fails to load). Thread-safe.

// Whether the library is open (opening it on the first call); false when it is missing.
bool openALAvailable();

// For tests: the file name to open instead of the system's library; empty restores it. Only
// before the first call.
void setOpenALLibraryNameForTesting(std::string name);

} // namespace platform
