/*
 * Gives scripts three natives: filling a typed array from the system random source, hashing a
 * typed array into a new ArrayBuffer, and, when task workers exist, hashing a copy of the bytes on
 * a worker. Each deferred request keeps its retained global context and protected callback in a
 * process-wide map under an increasing id. The worker's completion looks the id up, calls back and
 * releases both. The registered teardown releases and removes a context's entries, so a later
 * completion for that context finds nothing and returns.
 */
#include "rt2/script/ScriptCrypto.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/sys/SystemRandom.h"
#include "rt2/core/AsyncTaskSystem.h"
#include "rt2/core/Digest.h"
#include "rt2/script/BindingRegistry.h"
#include "rt2/script/ScriptEngine.h"
#include "rt2/script/ScriptString.h"
#include "rt2/script/TypedArrayViews.h"
#include "rt2/script/ValueRef.h"
#include "rt2/script/bindings/BindingUtils.h"

namespace vesko {

namespace {

// Web Crypto's bound on one getRandomValues call.
constexpr size_t kMaxRandomBytes = 65536;

JSValueRef throwError(JSContextRef context, JSValueRef* exception, const char* message)
{
    // The error is stored through `exception` and undefined is returned, so callers can `return
    // throwError(...)` and the engine throws the stored error.
    ScriptString text(message);
    JSValueRef argument = JSValueMakeString(context, text);
    *exception = JSObjectMakeError(context, 1, &argument, nullptr);
    return JSValueMakeUndefined(context);
}

std::optional<DigestAlgorithm> algorithmArg(JSContextRef context, size_t argc, const JSValueRef argv[])
{
    // A missing or non-string name gives nullopt, as does a name digestAlgorithmNamed does not
    // match; callers treat both as a bad algorithm.
    if (argc < 1 || !JSValueIsString(context, argv[0]))
        return std::nullopt;
    return digestAlgorithmNamed(argText(context, argc, argv, 0));
}

// An ArrayBuffer holding `digest`, owned by the engine.
JSValueRef digestBuffer(JSContextRef context, const std::vector<uint8_t>& digest)
{
    // The copy is handed to the engine by makeArrayBufferAdopting. A failed allocation yields null
    // rather than an exception; callers pass only non-empty digests.
    void* bytes = std::malloc(digest.size());
    if (!bytes)
        return JSValueMakeNull(context);
    std::memcpy(bytes, digest.data(), digest.size());
    JSObjectRef buffer = makeArrayBufferAdopting(context, bytes, digest.size());
    return buffer ? static_cast<JSValueRef>(buffer) : JSValueMakeNull(context);
}

// A typed array (not a bare buffer): what the random bytes and the digests are read through.
bool isTypedArray(JSContextRef context, size_t argc, const JSValueRef argv[], size_t i)
{
    if (i >= argc)
        return false;
    const JSTypedArrayType type = ValueRef(context, argv[i]).typedArrayType();
    // A plain ArrayBuffer reports its own type, so it is refused here, as is any value that is no
    // typed array at all.
    return type != kJSTypedArrayTypeNone && type != kJSTypedArrayTypeArrayBuffer;
}

// cryptoFillRandom(view) -> view
JSValueRef fillRandom(JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[],
    JSValueRef* exception)
{
    if (!isTypedArray(context, argc, argv, 0))
        return throwError(context, exception, "cryptoFillRandom takes a typed array");
    return convertThenBorrow<TypedArrayOutView>(
        context, argv[0], [] { return std::tuple<> {}; },
        [&](TypedArrayOutView& view) -> JSValueRef {
            // The cap is on bytes, not elements: a Uint32Array of 16385 elements is 65540 bytes
            // and throws.
            if (view.byteLength() > kMaxRandomBytes)
                return throwError(context, exception, "cryptoFillRandom takes at most 65536 bytes");
            // An empty view never touches the random source. The same object is returned, as
            // getRandomValues returns its argument.
            if (!view.empty() && !platform::fillSystemRandom(view.bytes(), view.byteLength()))
                return throwError(context, exception, "The system's random source failed");
            return argv[0];
        });
}

// cryptoDigest(name, view) -> ArrayBuffer
JSValueRef digestNow(JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[],
    JSValueRef* exception)
{
    std::optional<DigestAlgorithm> algorithm = algorithmArg(context, argc, argv);
    if (!algorithm || !isTypedArray(context, argc, argv, 1))
        return throwError(
            context, exception, "cryptoDigest takes SHA-1, SHA-256, SHA-384 or SHA-512 and a typed array");
    return convertThenBorrow<TypedArrayView>(
        context, argValue(argc, argv, 1), [] { return std::tuple<> {}; },
        [&](TypedArrayView& view) -> JSValueRef {
            // An empty result means hashing failed.
            std::vector<uint8_t> digest
                = computeDigest(*algorithm, static_cast<const uint8_t*>(view.bytes()), view.byteLength());
            if (digest.empty())
                return throwError(context, exception, "The hash library failed");
            return digestBuffer(context, digest);
        });
}

// A digest on a task worker, waiting for its answer. Main thread only.
struct PendingDigest {
    // Retained in digestLater and released only by release(), on delivery or teardown.
    JSGlobalContextRef context { nullptr };
    JSObjectRef callback { nullptr };
};

std::map<uint64_t, PendingDigest>& pendingDigests()
{
    // Allocated and never destroyed, so the map stays usable during static destruction.
    static auto* pending = new std::map<uint64_t, PendingDigest>;
    return *pending;
}

// Ids are never reused in a process, so that an answer for a page that went finds nothing.
uint64_t g_lastDigestId = 0;

void release(PendingDigest& pending)
{
    // Undoes the protect and retain taken in digestLater.
    JSValueUnprotect(pending.context, pending.callback);
    JSGlobalContextRelease(pending.context);
}

void deliverDigest(uint64_t id, const std::vector<uint8_t>& digest)
{
    auto it = pendingDigests().find(id);
    if (it == pendingDigests().end())
        return;
    // Copied and erased before the call, because the callback may run script that adds new digests
    // to the map.
    PendingDigest pending = it->second;
    pendingDigests().erase(it);
    JSContextRef context = pending.context;
    // A failed hash reaches the callback as null.
    JSValueRef argument = digest.empty() ? JSValueMakeNull(context) : digestBuffer(context, digest);
    JSValueRef exception = nullptr;
    JSObjectCallAsFunction(context, pending.callback, nullptr, 1, &argument, &exception);
    // Reported through the engine that owns the context, when one is live.
    if (exception)
        ScriptEngine::fromContext(context, exception);
    // Released only after the call, so the context stays alive while the callback runs.
    release(pending);
}

// cryptoDigestLater(name, view, callback) -> whether a worker took it
JSValueRef digestLater(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    std::optional<DigestAlgorithm> algorithm = algorithmArg(context, argc, argv);
    JSObjectRef callback = argc > 2 && JSValueIsObject(context, argv[2])
        ? JSValueToObject(context, argv[2], nullptr)
        : nullptr;
    // False tells the script no worker took the job, so it hashes the bytes itself.
    if (!algorithm || !callback || !JSObjectIsFunction(context, callback)
        || !isTypedArray(context, argc, argv, 1) || !AsyncTaskSystem::hasWorkers())
        return JSValueMakeBoolean(context, false);
    // The bytes are copied now, so the script may change the array as soon as this returns. A null
    // data pointer gives an empty copy.
    auto bytes = convertThenBorrow<TypedArrayView>(
        context, argValue(argc, argv, 1), [] { return std::tuple<> {}; },
        [](TypedArrayView& view) {
            auto* begin = static_cast<const uint8_t*>(view.bytes());
            return std::make_shared<std::vector<uint8_t>>(begin, begin + (begin ? view.byteLength() : 0));
        });
    // Pre-increment, so the first id is 1.
    const uint64_t id = ++g_lastDigestId;
    PendingDigest pending;
    pending.context = JSGlobalContextRetain(JSContextGetGlobalContext(context));
    pending.callback = callback;
    // Protected so the callback survives collection until it is delivered or dropped.
    JSValueProtect(context, callback);
    pendingDigests().emplace(id, pending);
    auto digest = std::make_shared<std::vector<uint8_t>>();
    AsyncTaskSystem::runAsync(
        [bytes, digest, algorithm = *algorithm] {
            *digest = computeDigest(algorithm, bytes->data(), bytes->size());
            // The copy is freed on the worker as soon as it is hashed, not when the completion
            // drops its last reference.
            bytes->clear();
            bytes->shrink_to_fit();
        },
        [id, digest] { deliverDigest(id, *digest); });
    return JSValueMakeBoolean(context, true);
}

void dropPendingDigests(JSContextRef context)
{
    // Entries store the global context, so the comparison is made against it.
    JSGlobalContextRef global = JSContextGetGlobalContext(context);
    auto& pending = pendingDigests();
    for (auto it = pending.begin(); it != pending.end();) {
        if (it->second.context == global) {
            release(it->second);
            // erase returns the following entry, which keeps the walk valid.
            it = pending.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace

void installCryptoFunctions(JSContextRef context, JSObjectRef target, CryptoDigestThreads threads)
{
    static constexpr NamedFunction kFunctions[] = {
        { "cryptoFillRandom", fillRandom },
        { "cryptoDigest", digestNow },
    };
    addFunctions(context, target, kFunctions, std::size(kFunctions));
    // The two synchronous natives are always added; the deferred one only with task workers.
    if (threads == CryptoDigestThreads::TaskWorkers) {
        static constexpr NamedFunction kLater[] = { { "cryptoDigestLater", digestLater } };
        addFunctions(context, target, kLater, std::size(kLater));
    }
}

void addCryptoBindingHook()
{
    BindingRegistry::add(BindingSlot::NativeFunctions, "vesko_native.crypto",
        [](JSContextRef context, JSObjectRef target, const ScriptEngineHost&) {
            installCryptoFunctions(context, target, CryptoDigestThreads::TaskWorkers);
        });
    // The teardown is registered under the same name as the hook, so entries from a context that
    // goes are released.
    BindingRegistry::addTeardown("vesko_native.crypto", dropPendingDigests);
}

} // namespace vesko
