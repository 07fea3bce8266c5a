/*
 * Shares the memory of a shared array buffer or a shared WebAssembly.Memory between separate
 * script engines without copying it, by calling engine functions found by their exported symbols
 * and reading engine objects at fixed offsets. keep takes a counted reference to the memory into a
 * Staging stored under a numeric id; attachBuffer or attachMemory later builds an empty object of
 * the same kind in the receiving context and moves that reference into it, while drop lets the
 * reference go. Each public entry first asks available(), which resolves the symbols and proves
 * them once per process with a round trip between two engines. installSharedMemoryNatives exposes
 * these calls to script, each attach function carrying the engine constructor it needs, captured
 * when the natives are installed.
 */
#include "rt2/script/worker/SharedMemory.h"

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "rt2/core/Log.h"
#include "rt2/script/EngineLibrary.h"
#include "rt2/script/ScriptString.h"

namespace vesko::sharedmemory {

namespace {

// The engine's objects are reached through the layout of the one release this was written
// against (EngineLibrary.h), and further: the shared part keeps its memory handle at 24 and its
// size at 32; a WebAssembly.Memory object keeps its wasm memory at 16, a wasm memory its reference
// count at 0. The round trip below proves them before anything relies on them.
constexpr unsigned kMajor = enginelayout::kMajor;
constexpr unsigned kMinor = enginelayout::kMinor;
// Offsets into the script buffer cell (its impl pointer) and into the impl's contents object; a
// Staging's bytes use the same contents layout, so kContentsShared also indexes them directly.
constexpr size_t kImplOffset = enginelayout::kArrayBufferImplOffset;
constexpr size_t kContentsOffset = enginelayout::kContentsOffset;
constexpr size_t kContentsSize = enginelayout::kContentsSize;
constexpr size_t kContentsShared = enginelayout::kContentsShared;
constexpr size_t kContentsSizeInBytes = enginelayout::kContentsSizeInBytes;
// A non-null handle at this offset marks a shared memory that backs a wasm memory; keepChecked
// records it in Staging::wasmMemory, and attachMemoryChecked accepts only such ids.
constexpr size_t kSharedMemoryHandle = 24;
constexpr size_t kSharedSizeInBytes = 32;
constexpr size_t kWasmMemoryOffset = 16;

// Filled by resolveEntries; every entry must resolve, otherwise resolveEntries fails and names the
// first one that is missing.
struct EngineEntries {
    // JSC::ArrayBuffer::shareWith(ArrayBufferContents&): the buffer's shared memory into contents.
    bool (*bufferShareWith)(void* buffer, void* contents) = nullptr;
    // JSC::ArrayBufferContents::shareWith(ArrayBufferContents&): references counted both ways.
    void (*contentsShareWith)(void* from, void* to) = nullptr;
    // JSC::JSArrayBuffer::isShared() const
    bool (*isShared)(const void* jsBuffer) = nullptr;
    // JSC::Wasm::Memory::create(VM&, Ref<SharedArrayBufferContents>&&, Function<...>&&)
    void (*createMemory)(void** result, void* vm, void** shared, void** growCallback) = nullptr;
    // JSC::JSWebAssemblyMemory::adopt(Ref<Wasm::Memory>&&)
    void (*adopt)(void* jsMemory, void** memory) = nullptr;
    // JSC::JSWebAssemblyMemory::growSuccessCallback(VM&, PageCount, PageCount)
    void (*growSuccess)(void* jsMemory, void* vm, uint64_t oldPages, uint64_t newPages) = nullptr;
    // JSC::Wasm::Memory::~Memory() and WTF::fastFree: a wasm memory let go of.
    void (*destroyMemory)(void* memory) = nullptr;
    // Paired with destroyMemory: attachMemoryChecked runs the destructor and then frees the block
    // itself when it drops the last reference by hand.
    void (*fastFree)(void* pointer) = nullptr;
};

// Process-wide and written only by resolveEntries.
EngineEntries g_entries;

// The engine's callable wrapper of a wasm memory's growth callback: a virtual destructor, then
// the call. A memory grown by any thread tells its own script object, so that its buffer is made
// again at the new size.
class GrowCallback {
public:
    GrowCallback(void* jsMemory, void* vm)
        : m_jsMemory(jsMemory)
        , m_vm(vm)
    {
    }
    // The virtual destructor is declared before call so that the object's virtual table has the
    // order the comment above describes.
    virtual ~GrowCallback() = default;
    // The success flag is ignored; the old and new page counts go straight to growSuccess. In the
    // round trip, growing by one page from one gives 131072 bytes on both sides.
    virtual void call(int /*success*/, uint64_t oldPages, uint64_t newPages)
    {
        g_entries.growSuccess(m_jsMemory, m_vm, oldPages, newPages);
    }

private:
    void* m_jsMemory;
    void* m_vm;
};

// Contents that hold a reference to one shared memory while it travels between contexts.
struct alignas(16) Staging {
    // Raw storage laid out as the engine's contents object and zeroed, so a new Staging holds no
    // reference; bufferShareWith fills it and release empties it.
    unsigned char bytes[kContentsSize + 8] {};
    // Compared with the target's size in attachBufferChecked and reported by describe, so the
    // receiver can build a target of matching length before attaching.
    size_t byteLength { 0 };
    bool wasmMemory { false };
};

// g_mutex guards only the map and the counter, because keep, take, putBack and describe each lock
// it for their own short step. Ids start at 1 and only grow, so 0 never names a kept memory and
// can mean failure.
std::mutex g_mutex;
std::map<uint64_t, std::unique_ptr<Staging>> g_kept; // under g_mutex
uint64_t g_lastId = 0; // under g_mutex

// Reads a T at a byte offset from base with no check at all; correctness rests on the offsets
// above matching the engine release.
template <typename T> T& field(void* base, size_t offset)
{
    return *reinterpret_cast<T*>(static_cast<unsigned char*>(base) + offset);
}

// The script object reference is used as the engine's cell pointer, which the field offsets index
// from.
void* cellOf(JSObjectRef object)
{
    return const_cast<void*>(static_cast<const void*>(object));
}

// Lets go of what a staging holds, through the engine's own counting.
void release(Staging& staging)
{
    // An empty contents is shared into the staging, so the engine's counting drops the reference
    // the staging held, and the staging ends up empty. The temporary then goes out of scope
    // holding nothing.
    alignas(16) unsigned char empty[kContentsSize + 8] {};
    g_entries.contentsShareWith(empty, staging.bytes);
}

bool resolveEntries(std::string& reason)
{
    // The release is checked first because the offsets are valid only for that release; no symbol
    // is looked up for any other release.
    if (!engineReleaseIs(kMajor, kMinor, "memory layout", reason))
        return false;
    struct Want {
        bool ok;
        const char* name;
    };
    const Want wants[] = {
        { resolveEngineSymbol(
              g_entries.bufferShareWith, "_ZN3JSC11ArrayBuffer9shareWithERNS_19ArrayBufferContentsE"),
            "ArrayBuffer::shareWith" },
        { resolveEngineSymbol(g_entries.contentsShareWith, "_ZN3JSC19ArrayBufferContents9shareWithERS0_"),
            "ArrayBufferContents::shareWith" },
        { resolveEngineSymbol(g_entries.isShared, "_ZNK3JSC13JSArrayBuffer8isSharedEv"),
            "JSArrayBuffer::isShared" },
        { resolveEngineSymbol(g_entries.createMemory,
              "_ZN3JSC4Wasm6Memory6createERNS_2VMEON3WTF3RefINS_25SharedArrayBufferContentsENS4_"
              "12RawPtrTraitsIS6_EENS4_21DefaultRefDerefTraitsIS6_EEEEONS4_8FunctionIFvNS1_"
              "11GrowSuccessENS_9PageCountESF_EEE"),
            "Wasm::Memory::create" },
        { resolveEngineSymbol(g_entries.adopt,
              "_ZN3JSC19JSWebAssemblyMemory5adoptEON3WTF3RefINS_4Wasm6MemoryENS1_12RawPtrTraitsIS4_EENS1_"
              "21DefaultRefDerefTraitsIS4_EEEE"),
            "JSWebAssemblyMemory::adopt" },
        { resolveEngineSymbol(g_entries.growSuccess,
              "_ZN3JSC19JSWebAssemblyMemory19growSuccessCallbackERNS_2VMENS_9PageCountES3_"),
            "JSWebAssemblyMemory::growSuccessCallback" },
        { resolveEngineSymbol(g_entries.destroyMemory, "_ZN3JSC4Wasm6MemoryD1Ev"), "Wasm::Memory::~Memory" },
        { resolveEngineSymbol(g_entries.fastFree, "_ZN3WTF8fastFreeEPv"), "WTF::fastFree" },
    };
    // All lookups are attempted before any result is checked; the first failure in table order
    // becomes the reason.
    for (const Want& want : wants) {
        if (!want.ok) {
            reason = std::string("the script engine does not export ") + want.name;
            return false;
        }
    }
    return true;
}

uint64_t keepChecked(JSContextRef context, JSObjectRef buffer);
bool attachBufferChecked(uint64_t id, JSObjectRef target);
bool attachMemoryChecked(JSContextRef context, uint64_t id, JSObjectRef target);

// Two engines on a thread of their own: a wasm memory and a SharedArrayBuffer made in one are
// given to the other, and what each writes is read by the other.
bool roundTrip(std::string& reason)
{
    // Each context is created in a new group of its own, so each has a separate engine, just as a
    // page and a worker do.
    JSGlobalContextRef one = JSGlobalContextCreateInGroup(nullptr, nullptr);
    JSGlobalContextRef two = JSGlobalContextCreateInGroup(nullptr, nullptr);
    // Holds the name of the current phase, so a failure reports the step at which it stopped.
    const char* step = "";
    // The lambda can return early from any phase, and both contexts are still released afterwards.
    bool ok = [&] {
        step = "a shared wasm memory";
        // One 65536-byte page, with room for a second, and 12345 written at index 5 before the
        // memory is kept.
        JSObjectRef memory = evaluateObjectForProof(one,
            "var m = new WebAssembly.Memory({ initial: 1, maximum: 2, shared: true });"
            "new Int32Array(m.buffer)[5] = 12345; m.buffer");
        uint64_t memoryId = memory ? keepChecked(one, memory) : 0;
        // Zero pages with a maximum of zero: an empty shared memory for attachMemoryChecked to
        // replace.
        JSObjectRef target = evaluateObjectForProof(
            two, "var t = new WebAssembly.Memory({ initial: 0, maximum: 0, shared: true }); t");
        if (!memoryId || !target || !attachMemoryChecked(two, memoryId, target))
            return false;
        // The length shows that the memory was adopted, and each side reading a value the other
        // wrote shows one shared memory rather than a copy.
        if (evaluateNumberForProof(two, "t.buffer.byteLength") != 65536
            || evaluateNumberForProof(two, "var v = new Int32Array(t.buffer); v[6] = 777; v[5]") != 12345
            || evaluateNumberForProof(one, "new Int32Array(m.buffer)[6]") != 777)
            return false;
        step = "a grown shared wasm memory";
        // Growing in the second engine must show up in the first. Index 20000 of an Int32Array is
        // byte 80000, which is past the first 65536-byte page, so the write lands in the new page.
        if (evaluateNumberForProof(two, "t.grow(1); t.buffer.byteLength") != 131072
            || evaluateNumberForProof(one, "m.buffer.byteLength") != 131072
            || evaluateNumberForProof(two, "new Int32Array(t.buffer)[20000] = 99") != 99
            || evaluateNumberForProof(one, "new Int32Array(m.buffer)[20000]") != 99)
            return false;
        step = "a SharedArrayBuffer";
        // The shared buffer constructor is reached through the prototype of a shared memory's
        // buffer, not through a global name; 4242 is written at index 1 of a 24-byte buffer.
        JSObjectRef shared = evaluateObjectForProof(one,
            "var S = Object.getPrototypeOf(m.buffer).constructor; var s = new S(24);"
            "new Int32Array(s)[1] = 4242; s");
        uint64_t sharedId = shared ? keepChecked(one, shared) : 0;
        // The target has the same 24 bytes, because attachBufferChecked rejects a target whose
        // size differs.
        JSObjectRef copy
            = evaluateObjectForProof(two, "var c = new (Object.getPrototypeOf(t.buffer).constructor)(24); c");
        if (!sharedId || !copy || !attachBufferChecked(sharedId, copy))
            return false;
        return evaluateNumberForProof(two, "var w = new Int32Array(c); w[2] = 31; w[1]") == 4242
            && evaluateNumberForProof(one, "new Int32Array(s)[2]") == 31
            && evaluateNumberForProof(two, "c.byteLength") == 24;
    }();
    JSGlobalContextRelease(one);
    JSGlobalContextRelease(two);
    if (!ok)
        reason = std::string("the round trip of ") + step + " between two script engines failed";
    return ok;
}

// A function-local static, so the proof runs once per process and later calls reuse its answer.
const EngineFeature& availability()
{
    static const EngineFeature answer
        = proveEngineFeature("Memory cannot be shared between scripts", resolveEntries, roundTrip);
    return answer;
}

uint64_t keepChecked(JSContextRef context, JSObjectRef buffer)
{
    // Anything that is not an array buffer yields 0, and isShared then leaves only shared buffers.
    if (!buffer || JSValueGetTypedArrayType(context, buffer, nullptr) != kJSTypedArrayTypeArrayBuffer)
        return 0;
    void* cell = cellOf(buffer);
    if (!g_entries.isShared(cell))
        return 0;
    void* impl = field<void*>(cell, kImplOffset);
    size_t byteLength = JSObjectGetArrayBufferByteLength(context, buffer, nullptr);
    void* shared = impl ? field<void*>(impl, kContentsOffset + kContentsShared) : nullptr;
    // Three sizes must agree: the script-visible length, the impl's contents size and the shared
    // memory's own size. If any one differs, nothing is kept.
    if (!shared || field<size_t>(impl, kContentsOffset + kContentsSizeInBytes) != byteLength
        || field<size_t>(shared, kSharedSizeInBytes) != byteLength)
        return 0;
    auto staging = std::make_unique<Staging>();
    // bufferShareWith adds a reference to the buffer's memory into staging->bytes; when it reports
    // failure, the staging is freed with nothing kept.
    if (!g_entries.bufferShareWith(impl, staging->bytes))
        return 0;
    // The reference taken must point to the same shared memory that was read above; if it does
    // not, that reference is released again and 0 is returned.
    if (field<void*>(staging->bytes, kContentsShared) != shared) {
        release(*staging);
        return 0;
    }
    staging->byteLength = byteLength;
    staging->wasmMemory = field<void*>(shared, kSharedMemoryHandle) != nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    // The id is assigned and stored under a single lock, so concurrent keeps never receive the
    // same id.
    uint64_t id = ++g_lastId;
    g_kept.emplace(id, std::move(staging));
    return id;
}

// Removes the entry, so each id can be used up by exactly one attach or drop; a second call finds
// nothing.
std::unique_ptr<Staging> take(uint64_t id)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_kept.find(id);
    if (it == g_kept.end())
        return nullptr;
    std::unique_ptr<Staging> staging = std::move(it->second);
    g_kept.erase(it);
    return staging;
}

// Puts a staging back under its old id after a failed check, so the message owning the id can
// still attach it or drop it.
void putBack(uint64_t id, std::unique_ptr<Staging> staging)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_kept.emplace(id, std::move(staging));
}

bool attachBufferChecked(uint64_t id, JSObjectRef target)
{
    void* cell = cellOf(target);
    // The target must already be a shared buffer; attachBuffer makes it fresh with the kept
    // length.
    if (!target || !g_entries.isShared(cell))
        return false;
    void* impl = field<void*>(cell, kImplOffset);
    std::unique_ptr<Staging> staging = take(id);
    if (!staging)
        return false;
    // On a size mismatch the memory stays kept under the same id.
    if (!impl || field<size_t>(impl, kContentsOffset + kContentsSizeInBytes) != staging->byteLength) {
        putBack(id, std::move(staging));
        return false;
    }
    // The target's own memory is let go of by the engine's counting as it takes the kept one.
    g_entries.contentsShareWith(staging->bytes, static_cast<unsigned char*>(impl) + kContentsOffset);
    // After the share, the staging and the target both hold a reference, so the staging's
    // reference is released and the target keeps the memory alive.
    release(*staging);
    return true;
}

bool attachMemoryChecked(JSContextRef context, uint64_t id, JSObjectRef target)
{
    void* jsMemory = cellOf(target);
    // The target must already hold a wasm memory at the offset named above; attachMemory supplies
    // an empty one.
    if (!target || !field<void*>(jsMemory, kWasmMemoryOffset))
        return false;
    std::unique_ptr<Staging> staging = take(id);
    if (!staging)
        return false;
    // A plain shared buffer's memory has no wasm memory behind it, so it is returned to the store
    // instead of being wrapped.
    if (!staging->wasmMemory) {
        putBack(id, std::move(staging));
        return false;
    }
    // The context group reference is passed as the engine's VM pointer.
    void* vm = const_cast<void*>(static_cast<const void*>(JSContextGetGroup(context)));
    // The staging's reference to the shared memory moves into the new wasm memory.
    void* shared = field<void*>(staging->bytes, kContentsShared);
    // The reference moves out of the staging here, so the later release finds no shared pointer
    // and drops nothing.
    field<void*>(staging->bytes, kContentsShared) = nullptr;
    void* callback = new GrowCallback(jsMemory, vm);
    void* memory = nullptr;
    // The result comes back through `memory`; when createMemory keeps the callback it clears
    // `callback`, and otherwise the callback is deleted below.
    g_entries.createMemory(&memory, vm, &shared, &callback);
    if (callback)
        delete static_cast<GrowCallback*>(callback);
    release(*staging);
    // The id has already been used up, so a failed create loses the kept memory rather than
    // restoring it.
    if (!memory)
        return false;
    // adopt exchanges wasm memories: the target now holds the new one, and `memory` receives the
    // target's old one.
    g_entries.adopt(jsMemory, &memory);
    // `memory` now holds the target's own empty wasm memory, which nothing else refers to.
    if (memory) {
        // The reference count sits at offset 0. The last reference is destroyed and freed by hand;
        // any other reference is only counted down.
        auto& count = field<unsigned>(memory, 0);
        if (count == 1) {
            g_entries.destroyMemory(memory);
            g_entries.fastFree(memory);
        } else {
            --count;
        }
    }
    return true;
}

} // namespace

bool available(std::string* reason)
{
    const EngineFeature& answer = availability();
    if (reason)
        *reason = answer.reason;
    return answer.ok;
}

// Returns 0 without looking at the buffer when sharing is unavailable.
uint64_t keep(JSContextRef context, JSObjectRef buffer)
{
    return available() ? keepChecked(context, buffer) : 0;
}

// Looks up the kept length without using up the id, builds a new buffer of that length in the
// receiving context, and then moves the kept memory into it. A 24-byte kept memory, for example,
// becomes `new constructor(24)`.
JSObjectRef attachBuffer(JSContextRef context, uint64_t id, JSObjectRef sharedBufferConstructor)
{
    size_t byteLength = 0;
    bool wasmMemory = false;
    if (!available() || !sharedBufferConstructor || !describe(id, byteLength, wasmMemory))
        return nullptr;
    JSValueRef length = JSValueMakeNumber(context, static_cast<double>(byteLength));
    JSObjectRef target = JSObjectCallAsConstructor(context, sharedBufferConstructor, 1, &length, nullptr);
    // If the constructor does not produce an array buffer, the id stays kept for a later attach or
    // drop.
    if (!target || JSValueGetTypedArrayType(context, target, nullptr) != kJSTypedArrayTypeArrayBuffer)
        return nullptr;
    return attachBufferChecked(id, target) ? target : nullptr;
}

JSObjectRef attachMemory(JSContextRef context, uint64_t id, JSObjectRef memoryConstructor)
{
    size_t byteLength = 0;
    bool wasmMemory = false;
    // Only ids marked as wasm memory pass; a plain shared buffer's id is left untouched.
    if (!available() || !memoryConstructor || !describe(id, byteLength, wasmMemory) || !wasmMemory)
        return nullptr;
    // The descriptor is { initial: 0, maximum: 0, shared: true }, which gives an empty memory
    // whose wasm memory attachMemoryChecked replaces.
    JSObjectRef descriptor = JSObjectMake(context, nullptr, nullptr);
    const char* names[] = { "initial", "maximum" };
    for (const char* name : names) {
        ScriptString key(name);
        JSObjectSetProperty(context, descriptor, key, JSValueMakeNumber(context, 0), 0, nullptr);
    }
    ScriptString shared("shared");
    JSObjectSetProperty(context, descriptor, shared, JSValueMakeBoolean(context, true), 0, nullptr);
    JSValueRef argument = descriptor;
    JSObjectRef target = JSObjectCallAsConstructor(context, memoryConstructor, 1, &argument, nullptr);
    return target && attachMemoryChecked(context, id, target) ? target : nullptr;
}

// An unknown or already used id does nothing.
void drop(uint64_t id)
{
    if (std::unique_ptr<Staging> staging = take(id))
        release(*staging);
}

// Only reads the entry; the id stays kept.
bool describe(uint64_t id, size_t& byteLength, bool& wasmMemory)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_kept.find(id);
    if (it == g_kept.end())
        return false;
    byteLength = it->second->byteLength;
    wasmMemory = it->second->wasmMemory;
    return true;
}

} // namespace vesko::sharedmemory

namespace vesko {

namespace {

// Accepts integers from 1 through 2^53 − 1, the largest integer a double holds exactly. Zero,
// negatives, fractions such as 3.5, and NaN (which fails both comparisons) all become 0, which
// every native treats as no id.
uint64_t idArg(JSContextRef context, size_t argc, const JSValueRef argv[])
{
    if (argc < 1)
        return 0;
    double value = JSValueToNumber(context, argv[0], nullptr);
    if (!(value >= 1 && value <= 9007199254740991.0)
        || value != static_cast<double>(static_cast<uint64_t>(value)))
        return 0;
    return static_cast<uint64_t>(value);
}

JSObjectRef objectArg(JSContextRef context, size_t argc, const JSValueRef argv[], size_t i)
{
    if (i >= argc || !JSValueIsObject(context, argv[i]))
        return nullptr;
    return JSValueToObject(context, argv[i], nullptr);
}

// `object`'s property `name` when it is an object, else null (also for a null `object`).
JSObjectRef objectProperty(JSContextRef context, JSObjectRef object, const char* name)
{
    if (!object)
        return nullptr;
    // An exception thrown by a getter is absorbed, and the property is reported as null.
    JSValueRef exception = nullptr;
    JSValueRef value = JSObjectGetProperty(context, object, ScriptString(name), &exception);
    if (exception || !value || !JSValueIsObject(context, value))
        return nullptr;
    return JSValueToObject(context, value, nullptr);
}

// keepShared(buffer) -> id, or 0
JSValueRef keepShared(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    JSObjectRef buffer = objectArg(context, argc, argv, 0);
    // A non-object argument or a failed keep both return 0.
    return JSValueMakeNumber(context, buffer ? static_cast<double>(sharedmemory::keep(context, buffer)) : 0);
}

// The engine's constructor each attach function makes its objects with, taken when the natives
// were installed (before any page script ran) and kept where no script can change it.
const char* const kConstructorKey = "engineConstructor";

// Returns null when the property is missing or is not a constructor, which makes the attach
// functions return null.
JSObjectRef constructorOf(JSContextRef context, JSObjectRef function)
{
    ScriptString key(kConstructorKey);
    JSValueRef value = JSObjectGetProperty(context, function, key, nullptr);
    if (!value || !JSValueIsObject(context, value))
        return nullptr;
    JSObjectRef constructor = JSValueToObject(context, value, nullptr);
    return constructor && JSObjectIsConstructor(context, constructor) ? constructor : nullptr;
}

// attachSharedBuffer(id) -> a new SharedArrayBuffer over the memory kept under id, or null
JSValueRef attachSharedBuffer(JSContextRef context, JSObjectRef function, JSObjectRef, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    // An invalid id returns null without touching the store.
    uint64_t id = idArg(context, argc, argv);
    JSObjectRef target
        = id ? sharedmemory::attachBuffer(context, id, constructorOf(context, function)) : nullptr;
    return target ? static_cast<JSValueRef>(target) : JSValueMakeNull(context);
}

// attachSharedMemory(id) -> a new shared WebAssembly.Memory over the wasm memory kept under id,
// or null
JSValueRef attachSharedMemory(JSContextRef context, JSObjectRef function, JSObjectRef, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    uint64_t id = idArg(context, argc, argv);
    JSObjectRef target
        = id ? sharedmemory::attachMemory(context, id, constructorOf(context, function)) : nullptr;
    return target ? static_cast<JSValueRef>(target) : JSValueMakeNull(context);
}

// dropShared(id)
JSValueRef dropShared(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    if (uint64_t id = idArg(context, argc, argv))
        sharedmemory::drop(id);
    return JSValueMakeUndefined(context);
}

// sharedInfo(id) -> [byteLength, isWasmMemory] or null
JSValueRef sharedInfo(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    size_t byteLength = 0;
    bool wasmMemory = false;
    uint64_t id = idArg(context, argc, argv);
    // An unknown id and an invalid id both give null.
    if (!id || !sharedmemory::describe(id, byteLength, wasmMemory))
        return JSValueMakeNull(context);
    JSValueRef items[2] = { JSValueMakeNumber(context, static_cast<double>(byteLength)),
        JSValueMakeBoolean(context, wasmMemory) };
    return JSObjectMakeArray(context, 2, items, nullptr);
}

// sharingError() -> why memory cannot be shared here, or ''
JSValueRef sharingError(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    std::string reason;
    // The result is ignored; only the reason string is returned.
    sharedmemory::available(&reason);
    ScriptString text(reason);
    return JSValueMakeString(context, text);
}

} // namespace

void installSharedMemoryNatives(JSContextRef context, JSObjectRef native)
{
    struct Entry {
        const char* name;
        JSObjectCallAsFunctionCallback function;
    };
    static constexpr Entry kFunctions[] = {
        { "keepShared", keepShared },
        { "attachSharedBuffer", attachSharedBuffer },
        { "attachSharedMemory", attachSharedMemory },
        { "dropShared", dropShared },
        { "sharedInfo", sharedInfo },
        { "sharingError", sharingError },
    };
    // The engine's own SharedArrayBuffer (a shared memory's buffer is one, whether or not the
    // global is there) and WebAssembly.Memory, looked up through the engine's interface.
    JSObjectRef memoryConstructor = objectProperty(
        context, objectProperty(context, JSContextGetGlobalObject(context), "WebAssembly"), "Memory");
    JSObjectRef bufferConstructor = nullptr;
    if (memoryConstructor && JSObjectIsConstructor(context, memoryConstructor)) {
        // An empty shared memory is made once at install, only so that its buffer's prototype can
        // lead to the engine's shared buffer constructor.
        JSObjectRef descriptor = JSObjectMake(context, nullptr, nullptr);
        for (const char* limit : { "initial", "maximum" })
            JSObjectSetProperty(context, descriptor, ScriptString(limit), JSValueMakeNumber(context, 0),
                kJSPropertyAttributeNone, nullptr);
        JSObjectSetProperty(context, descriptor, ScriptString("shared"), JSValueMakeBoolean(context, true),
            kJSPropertyAttributeNone, nullptr);
        JSValueRef argument = descriptor;
        JSObjectRef memory = JSObjectCallAsConstructor(context, memoryConstructor, 1, &argument, nullptr);
        // An engine that cannot make shared memory gets neither.
        if (!memory)
            memoryConstructor = nullptr;
        // When the memory could not be made, objectProperty receives null and returns null, so no
        // buffer constructor is captured either.
        JSObjectRef buffer = objectProperty(context, memory, "buffer");
        JSValueRef prototype = buffer ? JSObjectGetPrototype(context, buffer) : nullptr;
        if (prototype && JSValueIsObject(context, prototype))
            bufferConstructor
                = objectProperty(context, JSValueToObject(context, prototype, nullptr), "constructor");
    }
    for (const Entry& entry : kFunctions) {
        ScriptString key(entry.name);
        JSObjectRef function = JSObjectMakeFunctionWithCallback(context, key, entry.function);
        // Only the two attach functions carry a constructor; the others need none.
        JSValueRef constructor = entry.function == attachSharedBuffer ? bufferConstructor
            : entry.function == attachSharedMemory                    ? memoryConstructor
                                                                      : nullptr;
        if (constructor) {
            ScriptString constructorKey(kConstructorKey);
            JSObjectSetProperty(context, function, constructorKey, constructor,
                kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontDelete | kJSPropertyAttributeDontEnum,
                nullptr);
        }
        // Each function is set non-enumerable on `native`, so enumerating `native` does not list
        // it.
        JSObjectSetProperty(context, native, key, function, kJSPropertyAttributeDontEnum, nullptr);
    }
}

} // namespace vesko
