#include "rt2/script/WasmSlicedCompile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <glib.h>
#include <memory>
#include <vector>

#include "platform/sys/FrameTrace.h"
#include "rt2/core/Log.h"
#include "rt2/script/BindingRegistry.h"
#include "rt2/script/EngineLibrary.h"
#include "rt2/script/EngineRunLoop.h"
#include "rt2/script/ScriptString.h"
#include "rt2/script/TypedArrayViews.h"
#include "rt2/script/bindings/BindingUtils.h"

namespace vesko::wasmslices {

namespace {

// The streaming compiler of the one engine release this was written against, as its code reads
// it: a reference count at 8 (after the parser client's table), the VM at 16, the compile's mode
// at 24, the module's information at 48 and the parser at 56; the parser keeps that information
// at its start and its client (the compiler itself) next. The parser's states Finished and
// FatalError are 7 and 8; a validating compile (a Module, not an instance) is mode 1.
constexpr unsigned kMajor = 2;
constexpr unsigned kMinor = 50;
constexpr size_t kRefCountOffset = 8;
constexpr size_t kVmOffset = 16;
constexpr size_t kModeOffset = 24;
constexpr size_t kInfoOffset = 48;
constexpr size_t kParserOffset = 56;
constexpr size_t kParserClientOffset = 8;
constexpr uint8_t kValidationMode = 1;
constexpr uint8_t kFatalError = 8;

// A turn feeds slices of this size until its share of the frame is spent. The turns come at most
// once per interval, which is longer than a turn's share, so that a frame's turn of the engine
// loop (which runs everything due) feeds once. The loop's timer counts from the start of the
// loop's pass, so a turn that overran its share on a busy machine (a thread taken off its
// processor mid-slice) is due again in the same frame's turn of the loop: a turn that comes less
// than a gap after the end of the one before does nothing, and a long frame feeds once. When
// frames are long (a busy machine, a slow present) a turn takes a part of the time since the
// turn before, up to a larger share, so that the module is not parsed slower than the frames
// come; a frame still holds a single turn.
constexpr size_t kSliceBytes = 32u << 10;
constexpr std::chrono::microseconds kTurnShare { 12000 };
constexpr std::chrono::microseconds kLongestTurnShare { 24000 };
constexpr int kPercentOfGap = 30;
constexpr guint kTurnIntervalMs = 16;
constexpr std::chrono::microseconds kTurnGap { 3000 };

struct EngineEntries {
    // StreamingCompiler::create(VM&, CompilerMode, JSGlobalObject*, JSPromise*, JSObject*,
    // const SourceCode&): its Ref comes back through the first argument.
    void (*create)(void** result, void* vm, uint8_t mode, void* global, void* promise, void* importObject,
        const void* source)
        = nullptr;
    // StreamingParser::addBytes(std::span<const uint8_t>, IsEndOfStream): the parser's state.
    uint8_t (*addBytes)(void* parser, const uint8_t* bytes, size_t length, bool endOfStream) = nullptr;
    // StreamingCompiler::finalize(JSGlobalObject*) and cancel()
    void (*finalize)(void* compiler, void* global) = nullptr;
    void (*cancel)(void* compiler) = nullptr;
    // StreamingCompiler's deleting destructor: its last reference let go of.
    void (*destroy)(void* compiler) = nullptr;
    // JSLockHolder(VM*) and ~JSLockHolder(): the engine's lock for work done outside a script call.
    void (*lock)(void* holder, void* vm) = nullptr;
    void (*unlock)(void* holder) = nullptr;
};

EngineEntries g_entries;
std::atomic<size_t> g_minimumBytes { kDefaultMinimumBytes };
std::atomic<bool> g_feedingHeld { false };

template <typename T> T& field(void* base, size_t offset)
{
    return *reinterpret_cast<T*>(static_cast<unsigned char*>(base) + offset);
}

void* vmOf(JSContextRef context)
{
    return const_cast<void*>(static_cast<const void*>(JSContextGetGroup(context)));
}

void* globalOf(JSContextRef context)
{
    return static_cast<void*>(JSContextGetGlobalContext(context));
}

class EngineLock {
public:
    explicit EngineLock(void* vm) { g_entries.lock(m_holder, vm); }
    ~EngineLock() { g_entries.unlock(m_holder); }
    EngineLock(const EngineLock&) = delete;
    EngineLock& operator=(const EngineLock&) = delete;

private:
    alignas(16) unsigned char m_holder[16] {};
};

void releaseCompiler(void* compiler)
{
    auto* count
        = reinterpret_cast<std::atomic<uint32_t>*>(static_cast<unsigned char*>(compiler) + kRefCountOffset);
    if (count->fetch_sub(1, std::memory_order_acq_rel) == 1)
        g_entries.destroy(compiler);
}

// One compile being fed: the bytes, the engine's compiler (one reference), the context whose
// promise it settles (retained while fed).
struct Compile {
    JSGlobalContextRef context = nullptr;
    void* compiler = nullptr;
    // The bytes: a copy, or an ArrayBuffer of the page's that nobody else changes (protected).
    std::vector<uint8_t> bytes;
    JSObjectRef buffer = nullptr;
    size_t size = 0;
    size_t fed = 0;
    size_t sliceBytes = kSliceBytes;
    GSource* source = nullptr;
    std::chrono::steady_clock::time_point lastTurnEnded {};
};

// Every compile being fed, per thread: each is fed on the thread that started it.
thread_local std::vector<std::unique_ptr<Compile>> t_compiles;

void finish(Compile& compile, bool cancel)
{
    {
        EngineLock lock(vmOf(compile.context));
        if (cancel)
            g_entries.cancel(compile.compiler);
        releaseCompiler(compile.compiler);
        compile.compiler = nullptr;
        if (compile.buffer)
            JSValueUnprotect(compile.context, compile.buffer);
        compile.buffer = nullptr;
    }
    JSGlobalContextRelease(compile.context);
    compile.context = nullptr;
    if (compile.source) {
        g_source_destroy(compile.source);
        g_source_unref(compile.source);
        compile.source = nullptr;
    }
    auto& list = t_compiles;
    list.erase(
        std::remove_if(list.begin(), list.end(), [&](const auto& kept) { return kept.get() == &compile; }),
        list.end());
}

// One turn: slices until the turn's share is spent. A parser that has failed is finalized at
// once (the finalize rejects with its error).
gboolean feed(gpointer data)
{
    platform::frametrace::Span span("wasm-feed");
    Compile& compile = *static_cast<Compile*>(data);
    const auto sinceLastTurn = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - compile.lastTurnEnded);
    if (sinceLastTurn < kTurnGap || g_feedingHeld.load())
        return G_SOURCE_CONTINUE;
    const auto share = std::clamp(sinceLastTurn * kPercentOfGap / 100, kTurnShare, kLongestTurnShare);
    {
        EngineLock lock(vmOf(compile.context));
        void* parser = static_cast<unsigned char*>(compile.compiler) + kParserOffset;
        const uint8_t* bytes = compile.bytes.data();
        if (compile.buffer) {
            // Asked again at each turn: nothing should detach or resize it, but a buffer that is
            // not what it was ends the feed, and the compile fails on the bytes it had.
            bytes = static_cast<const uint8_t*>(
                JSObjectGetArrayBufferBytesPtr(compile.context, compile.buffer, nullptr));
            if (!bytes
                || JSObjectGetArrayBufferByteLength(compile.context, compile.buffer, nullptr) != compile.size)
                compile.fed = compile.size;
        }
        const auto started = std::chrono::steady_clock::now();
        while (compile.fed < compile.size) {
            const size_t length = std::min(compile.sliceBytes, compile.size - compile.fed);
            const uint8_t state = g_entries.addBytes(parser, bytes + compile.fed, length, false);
            compile.fed += length;
            if (state == kFatalError)
                compile.fed = compile.size;
            else if (std::chrono::steady_clock::now() - started >= share)
                break;
        }
        if (compile.fed < compile.size) {
            compile.lastTurnEnded = std::chrono::steady_clock::now();
            return G_SOURCE_CONTINUE;
        }
        platform::frametrace::Span finalizing("wasm-finalize");
        g_entries.finalize(compile.compiler, globalOf(compile.context));
    }
    finish(compile, false);
    return G_SOURCE_REMOVE;
}

bool resolveEntries(std::string& reason)
{
    if (!engineReleaseIs(kMajor, kMinor, "streaming compiler", reason))
        return false;
    struct Want {
        bool ok;
        const char* name;
    };
    const Want wants[] = {
        { resolveEngineSymbol(g_entries.create,
              "_ZN3JSC4Wasm17StreamingCompiler6createERNS_2VMENS0_12CompilerModeEPNS_14JSGlobalObjectEPNS_"
              "9JSPromiseEPNS_8JSObjectERKNS_10SourceCodeE"),
            "StreamingCompiler::create" },
        { resolveEngineSymbol(g_entries.addBytes,
              "_ZN3JSC4Wasm15StreamingParser8addBytesESt4spanIKhLm18446744073709551615EENS1_"
              "13IsEndOfStreamE"),
            "StreamingParser::addBytes" },
        { resolveEngineSymbol(
              g_entries.finalize, "_ZN3JSC4Wasm17StreamingCompiler8finalizeEPNS_14JSGlobalObjectE"),
            "StreamingCompiler::finalize" },
        { resolveEngineSymbol(g_entries.cancel, "_ZN3JSC4Wasm17StreamingCompiler6cancelEv"),
            "StreamingCompiler::cancel" },
        { resolveEngineSymbol(g_entries.destroy, "_ZN3JSC4Wasm17StreamingCompilerD0Ev"),
            "StreamingCompiler::~StreamingCompiler" },
        { resolveEngineSymbol(g_entries.lock, "_ZN3JSC12JSLockHolderC1EPNS_2VME"),
            "JSLockHolder::JSLockHolder" },
        { resolveEngineSymbol(g_entries.unlock, "_ZN3JSC12JSLockHolderD1Ev"), "JSLockHolder::~JSLockHolder" },
    };
    for (const Want& want : wants) {
        if (!want.ok) {
            reason = std::string("the script engine does not export ") + want.name;
            return false;
        }
    }
    return true;
}

// Makes the engine's compiler for a new promise of `context`, after checking that the object it
// made is laid out as this file reads it; null (and no promise) when it is not.
JSObjectRef makeCompile(
    JSContextRef context, std::vector<uint8_t> bytes, JSObjectRef buffer, size_t sliceBytes)
{
    GMainContext* loop = EngineRunLoop::threadContext();
    if (!loop)
        return nullptr;
    JSValueRef exception = nullptr;
    JSObjectRef promise = JSObjectMakeDeferredPromise(context, nullptr, nullptr, &exception);
    if (!promise || exception)
        return nullptr;
    // A source of no provider: a validating compile never reads it.
    alignas(16) unsigned char source[64] {};
    void* compiler = nullptr;
    void* vm = vmOf(context);
    g_entries.create(&compiler, vm, kValidationMode, globalOf(context), promise, nullptr, source);
    if (!compiler)
        return nullptr;
    if (field<uint32_t>(compiler, kRefCountOffset) != 1 || field<void*>(compiler, kVmOffset) != vm
        || field<uint8_t>(compiler, kModeOffset) != kValidationMode
        || field<void*>(compiler, kParserOffset) != field<void*>(compiler, kInfoOffset)
        || field<void*>(compiler, kParserOffset + kParserClientOffset) != compiler) {
        // Not the layout this was written for: the compiler is told to drop its promise and is
        // left alone (letting go of it could run code whose layout is not known either).
        logPrint(LOG_ERROR, "The script engine's streaming compiler is not laid out as expected");
        return nullptr;
    }
    auto compile = std::make_unique<Compile>();
    compile->context = JSGlobalContextRetain(JSContextGetGlobalContext(context));
    compile->compiler = compiler;
    compile->bytes = std::move(bytes);
    compile->size = compile->bytes.size();
    if (buffer) {
        compile->buffer = buffer;
        compile->size = JSObjectGetArrayBufferByteLength(context, buffer, nullptr);
        JSValueProtect(context, buffer);
    }
    compile->sliceBytes = sliceBytes;
    compile->lastTurnEnded = std::chrono::steady_clock::now();
    compile->source = g_timeout_source_new(kTurnIntervalMs);
    g_source_set_callback(compile->source, feed, compile.get(), nullptr);
    g_source_attach(compile->source, loop);
    t_compiles.push_back(std::move(compile));
    return promise;
}

// A module of two exported functions, add(a, b) and twice(a).
const uint8_t kProbeModule[] = { 0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, // header
    0x01, 0x0c, 0x02, 0x60, 0x02, 0x7f, 0x7f, 0x01, 0x7f, 0x60, 0x01, 0x7f, 0x01, 0x7f, // types
    0x03, 0x03, 0x02, 0x00, 0x01, // functions
    0x07, 0x0f, 0x02, 0x03, 'a', 'd', 'd', 0x00, 0x00, 0x05, 't', 'w', 'i', 'c', 'e', 0x00, 0x01, // exports
    0x0a, 0x11, 0x02, // code
    0x07, 0x00, 0x20, 0x00, 0x20, 0x01, 0x6a, 0x0b, // local.get 0, local.get 1, i32.add
    0x07, 0x00, 0x20, 0x00, 0x20, 0x00, 0x6a, 0x0b };

// An engine of its own, on this thread: the probe module fed three bytes at a time compiles to a
// module whose functions answer, and the same bytes with a broken function body are refused
// with a CompileError.
bool roundTrip(std::string& reason)
{
    EngineRunLoop::adoptThread();
    JSGlobalContextRef context = JSGlobalContextCreateInGroup(nullptr, nullptr);
    bool ok = false;
    reason = "a module fed in slices did not compile";
    std::vector<uint8_t> good(std::begin(kProbeModule), std::end(kProbeModule));
    std::vector<uint8_t> broken = good;
    broken[broken.size() - 2] = 0xff; // the second body's i32.add becomes no instruction
    JSObjectRef compiled = makeCompile(context, good, nullptr, 3);
    JSObjectRef refused = compiled ? makeCompile(context, broken, nullptr, 3) : nullptr;
    if (compiled && refused) {
        JSObjectRef global = JSContextGetGlobalObject(context);
        ScriptString compiledName("compiled"), refusedName("refused");
        JSObjectSetProperty(context, global, compiledName, compiled, kJSPropertyAttributeNone, nullptr);
        JSObjectSetProperty(context, global, refusedName, refused, kJSPropertyAttributeNone, nullptr);
        evaluateForProof(context,
            "var answer = '';"
            "compiled.then(function (m) {"
            "  var e = new WebAssembly.Instance(m).exports;"
            "  answer += (m instanceof WebAssembly.Module) + ' ' + e.add(3, 4) + ' ' + e.twice(21);"
            "  return refused;"
            "}).then(function () { answer += ' compiled'; },"
            "  function (e) { answer += ' ' + (e instanceof WebAssembly.CompileError); });");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool settled = false;
        while (!settled && std::chrono::steady_clock::now() < deadline) {
            if (!EngineRunLoop::waitAndRun(deadline)) {
                reason = "the script engine's loop cannot be turned yet";
                break;
            }
            JSValueRef count = evaluateForProof(context, "answer.split(' ').length");
            settled = count && JSValueToNumber(context, count, nullptr) >= 4;
        }
        JSValueRef answer = evaluateForProof(context, "answer");
        ok = answer && JSValueIsString(context, answer)
            && ScriptString::adopt(JSValueToStringCopy(context, answer, nullptr)).utf8() == "true 7 42 true";
        if (!ok && settled)
            reason = "a module fed in slices did not answer as compiled";
    }
    while (!t_compiles.empty())
        finish(*t_compiles.back(), true);
    JSGlobalContextRelease(context);
    return ok;
}

// The round trip runs once, on a thread of its own. A streaming compile starts it while its
// response still arrives (the proof makes and turns an engine of its own, which on a busy machine
// takes longer than a frame); the first large module waits for what is left of it.
const std::shared_future<EngineFeature>& proof()
{
    static const std::shared_future<EngineFeature> answer = std::async(std::launch::async, [] {
        return proveEngineFeature(
            "Large WebAssembly modules compile the engine's own way", resolveEntries, roundTrip);
    }).share();
    return answer;
}

const EngineFeature& availability()
{
    return proof().get();
}

// wasmCompileInSlices(uint8Array) copies the bytes at once; wasmCompileInSlices(arrayBuffer,
// true) takes a buffer nobody else changes (a response's body) as it is.
JSValueRef compileInSlices(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // Called without bytes by a streaming compile whose response is on its way.
    if (argc == 0) {
        proof();
        return JSValueMakeUndefined(context);
    }
    if (!JSValueIsObject(context, argv[0]))
        return JSValueMakeUndefined(context);
    const bool owned = argc > 1 && JSValueToBoolean(context, argv[1]);
    if (owned) {
        if (JSValueGetTypedArrayType(context, argv[0], nullptr) != kJSTypedArrayTypeArrayBuffer)
            return JSValueMakeUndefined(context);
        JSObjectRef buffer = JSValueToObject(context, argv[0], nullptr);
        const size_t size = buffer ? JSObjectGetArrayBufferByteLength(context, buffer, nullptr) : 0;
        platform::frametrace::Span span("wasm-available");
        if (!size || size < g_minimumBytes.load() || !available())
            return JSValueMakeUndefined(context);
        JSObjectRef promise = makeCompile(context, {}, buffer, kSliceBytes);
        return promise ? static_cast<JSValueRef>(promise) : JSValueMakeUndefined(context);
    }
    std::vector<uint8_t> bytes;
    convertThenBorrow<TypedArrayView>(
        context, argv[0], [] { return std::tuple<> {}; },
        [&](TypedArrayView& view) {
            if (view.type() != ElementType::Uint8 || view.ownsBytes() || view.empty()
                || view.byteLength() < g_minimumBytes.load())
                return;
            const auto* begin = static_cast<const uint8_t*>(view.bytes());
            bytes.assign(begin, begin + view.byteLength());
        });
    if (bytes.empty() || !available())
        return JSValueMakeUndefined(context);
    JSObjectRef promise = makeCompile(context, std::move(bytes), nullptr, kSliceBytes);
    return promise ? static_cast<JSValueRef>(promise) : JSValueMakeUndefined(context);
}

void dropCompiles(JSContextRef context)
{
    JSGlobalContextRef global = JSContextGetGlobalContext(context);
    std::vector<Compile*> ending;
    for (const auto& compile : t_compiles) {
        if (JSContextGetGroup(compile->context) == JSContextGetGroup(global))
            ending.push_back(compile.get());
    }
    for (Compile* compile : ending)
        finish(*compile, true);
}

} // namespace

bool available(std::string* reason)
{
    const EngineFeature& answer = availability();
    if (reason)
        *reason = answer.reason;
    return answer.ok;
}

size_t pendingFor(JSContextRef context)
{
    JSGlobalContextRef global = JSContextGetGlobalContext(context);
    return static_cast<size_t>(std::count_if(t_compiles.begin(), t_compiles.end(),
        [&](const auto& compile) { return compile->context == global; }));
}

void setMinimumBytes(size_t bytes)
{
    g_minimumBytes = bytes;
}

void holdFeeding(bool held)
{
    g_feedingHeld = held;
}

void addBindingHook()
{
    BindingRegistry::add(BindingSlot::NativeFunctions, "vesko_native.wasmCompileInSlices",
        [](JSContextRef context, JSObjectRef target, const ScriptEngineHost&) {
            static constexpr NamedFunction kFunctions[] = {
                { "wasmCompileInSlices", compileInSlices },
            };
            addFunctions(context, target, kFunctions, std::size(kFunctions));
        });
    BindingRegistry::addTeardown("vesko_native.wasmCompileInSlices", dropCompiles);
}

} // namespace vesko::wasmslices
