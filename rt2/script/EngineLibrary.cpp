/*
 * Helpers for features built on engine functions that no public header declares. They find such a
 * function in the engine library that is already loaded, and check that the engine is the exact
 * release whose layout was read. They also prove a feature with a round trip on a separate thread
 * before anything uses it. The proof helpers evaluate script and turn a throw into null or -1, so
 * a round trip can test results without handling exceptions itself.
 */
#include "rt2/script/EngineLibrary.h"

#include <JavaScriptCore/JavaScript.h>
#include <dlfcn.h>
#include <thread>

#include "rt2/core/Log.h"
#include "rt2/script/ScriptString.h"

// The engine's version, from the library's GLib side (declared in headers this target does not
// include).
extern "C" unsigned jsc_get_major_version(void);
extern "C" unsigned jsc_get_minor_version(void);

namespace vesko {

void* engineLibrarySymbol(const char* name)
{
    Dl_info info {};
    // The library's file is found from the address of a public engine function, which lives in
    // that library, so no path is written into the code.
    if (!::dladdr(reinterpret_cast<void*>(&JSGlobalContextCreateInGroup), &info) || !info.dli_fname)
        return nullptr;
    // RTLD_NOLOAD gives a handle only when the library is already loaded, so this never loads a
    // second copy.
    void* library = ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        return nullptr;
    // The library stays loaded (the runner links it): the address outlives this reference.
    void* symbol = ::dlsym(library, name);
    ::dlclose(library);
    return symbol;
}

bool engineReleaseIs(unsigned major, unsigned minor, const char* what, std::string& reason)
{
    // Both parts must match exactly: 2.51 or 3.50 checked against 2.50 gives false.
    if (jsc_get_major_version() == major && jsc_get_minor_version() == minor)
        return true;
    reason = "the script engine is version " + std::to_string(jsc_get_major_version()) + "."
        + std::to_string(jsc_get_minor_version()) + ", whose " + what + " this runtime does not know";
    return false;
}

EngineFeature proveEngineFeature(
    const char* whenMissing, bool (*resolve)(std::string& reason), bool (*roundTrip)(std::string& reason))
{
    EngineFeature result;
    // The round trip runs only when resolve succeeded, and the thread is joined before result is
    // read, so the reference capture stays valid.
    if (resolve(result.reason))
        std::thread([&result, roundTrip] { result.ok = roundTrip(result.reason); }).join();
    if (!result.ok)
        logPrint(LOG_WARNING, "%s: %s", whenMissing, result.reason.c_str());
    return result;
}

JSValueRef evaluateForProof(JSContextRef context, const char* code)
{
    ScriptString source(code);
    JSValueRef exception = nullptr;
    JSValueRef value = JSEvaluateScript(context, source, nullptr, nullptr, 1, &exception);
    return exception ? nullptr : value;
}

JSObjectRef evaluateObjectForProof(JSContextRef context, const char* code)
{
    JSValueRef value = evaluateForProof(context, code);
    return value && JSValueIsObject(context, value) ? JSValueToObject(context, value, nullptr) : nullptr;
}

double evaluateNumberForProof(JSContextRef context, const char* code)
{
    JSValueRef value = evaluateForProof(context, code);
    return value ? JSValueToNumber(context, value, nullptr) : -1;
}

} // namespace vesko
