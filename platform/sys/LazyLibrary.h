#pragma once

namespace platform {

// Libraries that most games never need at start (the database, zip packages, image codecs) are
// opened on first use rather than linked: the runner then starts without mapping and binding them,
// and a page that never uses them never loads them. Each such library has a table of the
// functions its users call, filled from the handle openLazyLibrary gives.

// Opens `soname` privately (its symbols stay out of the global scope), with its functions bound
// on first call. Null when it cannot be opened: then the system log gets one line naming it and
// saying why, so that a missing package shows as such rather than as a quiet failure.
void* openLazyLibrary(const char* soname);

// The address of `name` in `handle`, or null, after a line in the system log naming the function
// and the library.
void* lazyLibrarySymbol(void* handle, const char* soname, const char* name);

// Fills `slot` (a pointer to a function of the library) with the function named `name`; false
// (logged) when the library lacks it.
template <typename Function>
bool lookUpLazyFunction(void* handle, const char* soname, const char* name, Function*& slot)
{
    slot = reinterpret_cast<Function*>(lazyLibrarySymbol(handle, soname, name));
    return slot != nullptr;
}

} // namespace platform
