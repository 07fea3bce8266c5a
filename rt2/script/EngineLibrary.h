#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <cstddef>
#include <string>

namespace vesko {

// A function the script engine's library exports but declares in none of its public headers,
// found by name in that library: the runner is loaded as a local library, so the global scope does
// not see the engine's symbols. Null where the library has no such symbol.
void* engineLibrarySymbol(const char* name);

// `slot` set to the engine library's function of that mangled name; false where it has none.
template <typename F> bool resolveEngineSymbol(F& slot, const char* name)
{
    slot = reinterpret_cast<F>(engineLibrarySymbol(name));
    return slot != nullptr;
}

// Whether the engine library is the release `major`.`minor`, whose unpublished layout `what` was
// read from; when it is not, `reason` names the release it is.
bool engineReleaseIs(unsigned major, unsigned minor, const char* what, std::string& reason);

// Where the engine keeps an array buffer's memory in the one release (2.50) the features over its
// unpublished functions were written against: a JSArrayBuffer keeps its ArrayBuffer at 16, an
// ArrayBuffer its contents at 16, and contents are { data, destructor, shared, memory handle,
// size, maximum, flags } (56 bytes). Each feature proves what it reads with a round trip before
// anything relies on it.
namespace enginelayout {
constexpr unsigned kMajor = 2;
constexpr unsigned kMinor = 50;
constexpr size_t kArrayBufferImplOffset = 16;
constexpr size_t kContentsOffset = 16;
constexpr size_t kContentsSize = 56;
constexpr size_t kContentsData = 0;
constexpr size_t kContentsDestructor = 8;
constexpr size_t kContentsShared = 16;
constexpr size_t kContentsMemoryHandle = 24;
constexpr size_t kContentsSizeInBytes = 32;
} // namespace enginelayout

// A feature built over the engine library's unpublished functions, asked for once by its owner:
// usable when `resolve` finds what it needs and `roundTrip` proves it on engines of its own, on a
// thread of its own (no engine a caller holds is touched); otherwise "`whenMissing`: reason" is
// logged as a warning and the owner falls back to its public way.
struct EngineFeature {
    bool ok { false };
    std::string reason;
};
EngineFeature proveEngineFeature(
    const char* whenMissing, bool (*resolve)(std::string& reason), bool (*roundTrip)(std::string& reason));

// What the proofs' scripts give back in their own engines: the value (null when the script
// threw), as an object (null when it is none) or as a number (-1 when it threw).
JSValueRef evaluateForProof(JSContextRef context, const char* code);
JSObjectRef evaluateObjectForProof(JSContextRef context, const char* code);
double evaluateNumberForProof(JSContextRef context, const char* code);

} // namespace vesko
