#pragma once

namespace vesko {

// A function the script engine's library exports but declares in none of its public headers,
// found by name in that library: the runner is loaded as a local library, so the global scope does
// not see the engine's symbols. Null where the library has no such symbol.
void* engineLibrarySymbol(const char* name);

} // namespace vesko
