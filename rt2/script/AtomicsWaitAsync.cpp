#include "rt2/script/AtomicsWaitAsync.h"

#include <atomic>
#include <cstdint>
#include <string>

#include "rt2/core/Log.h"
#include "rt2/script/EngineLibrary.h"
#include "rt2/script/ScriptString.h"

namespace vesko {

namespace {

// The one release whose VM this was read from: the VM keeps its kind at this offset, 0 for the
// embedders' own contexts and 1 for a context group made through the public API.
constexpr unsigned kMajor = 2;
constexpr unsigned kMinor = 50;
constexpr size_t kVmTypeOffset = 0xa538;
constexpr uint32_t kEmbedderType = 0;
constexpr uint32_t kPublicApiType = 1;

std::atomic<bool> g_reported { false };

void reportOnce(const std::string& reason)
{
    if (!g_reported.exchange(true))
        logPrint(LOG_WARNING, "Atomics.waitAsync is missing: %s", reason.c_str());
}

// `object`'s property `name` when it is an object, else null. A lookup through the engine's
// interface: no script to parse and run.
JSObjectRef objectProperty(JSContextRef context, JSObjectRef object, const char* name)
{
    ScriptString key(name);
    JSValueRef exception = nullptr;
    JSValueRef value = JSObjectGetProperty(context, object, key, &exception);
    if (exception || !value || !JSValueIsObject(context, value))
        return nullptr;
    return JSValueToObject(context, value, nullptr);
}

} // namespace

bool giveAtomicsWaitAsync(JSGlobalContextRef context)
{
    if (!context)
        return false;
    std::string reason;
    if (!engineReleaseIs(kMajor, kMinor, "VM", reason)) {
        reportOnce(reason);
        return false;
    }
    auto* vm = static_cast<unsigned char*>(
        const_cast<void*>(static_cast<const void*>(JSContextGetGroup(context))));
    auto* kind = reinterpret_cast<uint32_t*>(vm + kVmTypeOffset);
    // Asked before anything looks Atomics up: the lookup makes the object.
    if (*kind != kPublicApiType) {
        reportOnce("the script engine's VM is not laid out as expected");
        return false;
    }
    // The Atomics object is made at its first lookup, on this thread, under the engine's lock
    // that the lookup takes: nothing else reads the kind meanwhile.
    *kind = kEmbedderType;
    JSObjectRef atomics = objectProperty(context, JSContextGetGlobalObject(context), "Atomics");
    *kind = kPublicApiType;
    JSObjectRef waitAsync = atomics ? objectProperty(context, atomics, "waitAsync") : nullptr;
    if (!waitAsync || !JSObjectIsFunction(context, waitAsync)) {
        reportOnce("the script engine's Atomics object was made before it could be given waitAsync");
        return false;
    }
    return true;
}

} // namespace vesko
