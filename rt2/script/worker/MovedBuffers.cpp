#include "rt2/script/worker/MovedBuffers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>

#include "rt2/core/AsyncTaskSystem.h"
#include "rt2/core/CloneLimit.h"
#include "rt2/core/Log.h"
#include "rt2/script/EngineLibrary.h"
#include "rt2/script/ScriptString.h"

// Exported by the engine's library, not declared in its public headers.
extern "C" JS_EXPORT void JSReportExtraMemoryCost(JSContextRef context, size_t size);
// The target of a Proxy (or of a global object's proxy); null for any other object.
extern "C" JS_EXPORT JSObjectRef JSObjectGetProxyTarget(JSObjectRef object);

namespace vesko {

namespace movedbuffers {

namespace {

// The engine's objects are reached through the layout of the one release this was written
// against (EngineLibrary.h); a buffer that lost its memory has contents that hold nothing. The
// round trip below proves all of it before anything relies on it.
constexpr unsigned kMajor = enginelayout::kMajor;
constexpr unsigned kMinor = enginelayout::kMinor;
constexpr size_t kImplOffset = enginelayout::kArrayBufferImplOffset;
constexpr size_t kContentsOffset = enginelayout::kContentsOffset;
constexpr size_t kContentsSize = enginelayout::kContentsSize;
constexpr size_t kData = enginelayout::kContentsData;
constexpr size_t kDestructor = enginelayout::kContentsDestructor;
constexpr size_t kShared = enginelayout::kContentsShared;
constexpr size_t kMemoryHandle = enginelayout::kContentsMemoryHandle;
constexpr size_t kSizeInBytes = enginelayout::kContentsSizeInBytes;

struct EngineEntries {
    // JSC::ArrayBuffer::transferTo(VM&, ArrayBufferContents&): the buffer's memory into the
    // contents given, the buffer detached (or, for a buffer the engine keeps in place, a copy).
    bool (*transferTo)(void* buffer, void* vm, void* contents) = nullptr;
    // JSC::JSArrayBuffer::isShared() const
    bool (*isShared)(const void* jsBuffer) = nullptr;
};

EngineEntries g_entries;

// The contents of one buffer while they travel between contexts.
struct alignas(16) Staging {
    unsigned char bytes[kContentsSize + 8] {};
};

std::mutex g_mutex;
std::map<uint64_t, std::unique_ptr<Staging>> g_kept; // under g_mutex
uint64_t g_lastId = 0; // under g_mutex
std::atomic<uint64_t> g_reportedBytes { 0 };

template <typename T> T& field(void* base, size_t offset)
{
    return *reinterpret_cast<T*>(static_cast<unsigned char*>(base) + offset);
}

void* cellOf(JSObjectRef object)
{
    return const_cast<void*>(static_cast<const void*>(object));
}

bool holdsNothing(void* contents)
{
    return !field<void*>(contents, kData) && !field<void*>(contents, kDestructor)
        && !field<void*>(contents, kShared) && !field<void*>(contents, kMemoryHandle)
        && !field<size_t>(contents, kSizeInBytes);
}

bool resolveEntries(std::string& reason)
{
    if (!engineReleaseIs(kMajor, kMinor, "memory layout", reason))
        return false;
    if (!resolveEngineSymbol(
            g_entries.transferTo, "_ZN3JSC11ArrayBuffer10transferToERNS_2VMERNS_19ArrayBufferContentsE")) {
        reason = "the script engine does not export ArrayBuffer::transferTo";
        return false;
    }
    if (!resolveEngineSymbol(g_entries.isShared, "_ZNK3JSC13JSArrayBuffer8isSharedEv")) {
        reason = "the script engine does not export JSArrayBuffer::isShared";
        return false;
    }
    return true;
}

// The ArrayBuffer behind `buffer` when it is a plain one (not shared, no memory handle of a
// resizable or wasm buffer); null otherwise.
void* plainImplOf(JSContextRef context, JSObjectRef buffer)
{
    if (!buffer || JSValueGetTypedArrayType(context, buffer, nullptr) != kJSTypedArrayTypeArrayBuffer)
        return nullptr;
    void* cell = cellOf(buffer);
    if (g_entries.isShared(cell))
        return nullptr;
    void* impl = field<void*>(cell, kImplOffset);
    if (!impl)
        return nullptr;
    void* contents = static_cast<unsigned char*>(impl) + kContentsOffset;
    if (field<void*>(contents, kShared) || field<void*>(contents, kMemoryHandle))
        return nullptr;
    return impl;
}

uint64_t keepChecked(JSContextRef context, JSObjectRef buffer, bool& detached, MovedOutMemory* sentFrom)
{
    detached = false;
    void* impl = plainImplOf(context, buffer);
    if (!impl)
        return 0;
    void* contents = static_cast<unsigned char*>(impl) + kContentsOffset;
    size_t byteLength = JSObjectGetArrayBufferByteLength(context, buffer, nullptr);
    void* data = field<void*>(contents, kData);
    if (!data || field<size_t>(contents, kSizeInBytes) != byteLength)
        return 0;
    auto staging = std::make_unique<Staging>();
    void* vm = const_cast<void*>(static_cast<const void*>(JSContextGetGroup(context)));
    if (!g_entries.transferTo(impl, vm, staging->bytes))
        return 0;
    if (field<size_t>(staging->bytes, kSizeInBytes) != byteLength || !field<void*>(staging->bytes, kData)) {
        // Not what this layout expects: the memory stays with the engine's staging, which is
        // never used again.
        logPrint(LOG_ERROR, "A transferred buffer's memory was not what the engine was expected to give");
        (void)staging.release();
        return 0;
    }
    detached = field<void*>(contents, kData) == nullptr;
    if (sentFrom)
        sentFrom->noteSent(field<void*>(staging->bytes, kData));
    std::lock_guard<std::mutex> lock(g_mutex);
    uint64_t id = ++g_lastId;
    g_kept.emplace(id, std::move(staging));
    return id;
}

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

// Moves the staged contents into `target`, a plain buffer that holds nothing.
bool putInto(JSContextRef context, JSObjectRef target, Staging& staging)
{
    void* impl = plainImplOf(context, target);
    if (!impl)
        return false;
    void* contents = static_cast<unsigned char*>(impl) + kContentsOffset;
    if (!holdsNothing(contents))
        return false;
    std::memcpy(contents, staging.bytes, kContentsSize);
    std::memset(staging.bytes, 0, sizeof staging.bytes);
    return true;
}

bool attachChecked(JSContextRef context, uint64_t id, JSObjectRef target, MovedOutMemory* receivedBy)
{
    if (!plainImplOf(context, target))
        return false;
    std::unique_ptr<Staging> staging = take(id);
    if (!staging)
        return false;
    size_t byteLength = field<size_t>(staging->bytes, kSizeInBytes);
    const void* memory = field<void*>(staging->bytes, kData);
    if (!putInto(context, target, *staging)) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_kept.emplace(id, std::move(staging));
        return false;
    }
    // The receiving engine's collector learns of the memory it now owns, unless the memory is
    // coming home (MovedOutMemory).
    if (!receivedBy || !receivedBy->takeBack(memory)) {
        JSReportExtraMemoryCost(context, byteLength);
        g_reportedBytes.fetch_add(byteLength, std::memory_order_relaxed);
    }
    return true;
}

constexpr const char* kEmptyBuffer
    = "(function () { var t = new ArrayBuffer(0); t.transfer(); return t; })()";

// Memory nobody attached goes into an empty buffer of an engine made for it, whose end frees it.
[[gnu::noinline]] bool putIntoEngine(JSGlobalContextRef engine, Staging& staging)
{
    JSObjectRef target = evaluateObjectForProof(engine, kEmptyBuffer);
    return target && putInto(engine, target, staging);
}

void freeInEngineOfItsOwn(std::unique_ptr<Staging> staging)
{
    JSGlobalContextRef engine = JSGlobalContextCreate(nullptr);
    if (!putIntoEngine(engine, *staging)) {
        logPrint(LOG_ERROR, "A transferred buffer nobody received could not be freed");
        (void)staging.release();
    }
    JSGlobalContextRelease(engine);
}

// A few engines, kept for the process, free the memory nobody attached: put into an empty buffer
// there, the memory goes when the buffer is cut to another length (the engine frees a buffer's
// old memory as its transfer returns). An engine made and ended for each such buffer cost a few
// milliseconds of processor time a buffer, tens under the sanitizers: a page that sends buffers
// to workers that ended left dozens of them for the runtime's end, whose threads run at the
// workers' lower priority, and the end waited seconds on a loaded machine.
class DisposalEngine {
public:
    // Frees the memory here unless the engine is busy on another thread (which may be one of
    // lower priority that lost its processor) and `wait` is No. False when the memory is still
    // the caller's.
    enum class Wait { No, Yes };
    bool free(Staging& staging, Wait wait)
    {
        std::unique_lock<std::mutex> lock(m_mutex, std::defer_lock);
        if (wait == Wait::Yes)
            lock.lock();
        else if (!lock.try_lock())
            return false;
        if (m_failed || (!m_engine && !make()))
            return false;
        JSValueRef exception = nullptr;
        JSValueRef made = JSObjectCallAsFunction(m_engine, m_makeEmpty, nullptr, 0, nullptr, &exception);
        JSObjectRef target = made && !exception ? JSValueToObject(m_engine, made, nullptr) : nullptr;
        if (!target || !putInto(m_engine, target, staging))
            return false;
        JSValueRef args[1] = { target };
        JSObjectCallAsFunction(m_engine, m_cut, nullptr, 1, args, &exception);
        // Cut or not, the memory is the engine's now: at worst its collector frees it later.
        if (exception)
            logPrint(LOG_ERROR, "A transferred buffer nobody received waits for a collection to be freed");
        return true;
    }

    // Ends the engine (the next free makes another).
    void end()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_engine)
            return;
        JSValueUnprotect(m_engine, m_makeEmpty);
        JSValueUnprotect(m_engine, m_cut);
        JSGlobalContextRelease(m_engine);
        m_engine = nullptr;
        m_makeEmpty = nullptr;
        m_cut = nullptr;
    }

private:
    bool make()
    {
        JSGlobalContextRef engine = JSGlobalContextCreate(nullptr);
        JSObjectRef makeEmpty = evaluateObjectForProof(
            engine, "(function () { var t = new ArrayBuffer(0); t.transfer(); return t; })");
        // Cut to a length other than its own: a transfer to the same length moves the memory
        // into the new buffer instead of freeing it.
        JSObjectRef cut
            = evaluateObjectForProof(engine, "(function (t) { t.transfer(t.byteLength === 0 ? 1 : 0); })");
        if (!makeEmpty || !cut || !JSObjectIsFunction(engine, makeEmpty)
            || !JSObjectIsFunction(engine, cut)) {
            JSGlobalContextRelease(engine);
            m_failed = true;
            return false;
        }
        JSValueProtect(engine, makeEmpty);
        JSValueProtect(engine, cut);
        m_engine = engine;
        m_makeEmpty = makeEmpty;
        m_cut = cut;
        return true;
    }

    std::mutex m_mutex;
    bool m_failed { false };
    JSGlobalContextRef m_engine { nullptr };
    JSObjectRef m_makeEmpty { nullptr };
    JSObjectRef m_cut { nullptr };
};

// Memory up to this size is freed on the thread that lets go of it.
constexpr size_t kFreedInPlaceBytes = size_t(4) << 20;

// The page's thread never waits for a disposal engine that a thread of lower priority holds:
// it takes one that is free.
constexpr size_t kDisposalEngines = 4;

DisposalEngine* disposalEngines()
{
    static auto* engines = new DisposalEngine[kDisposalEngines];
    return engines;
}

void freeStaged(std::unique_ptr<Staging> staging)
{
    DisposalEngine* engines = disposalEngines();
    for (size_t i = 0; i < kDisposalEngines; ++i) {
        if (engines[i].free(*staging, DisposalEngine::Wait::No))
            return;
    }
    if (!engines[0].free(*staging, DisposalEngine::Wait::Yes))
        freeInEngineOfItsOwn(std::move(staging));
}

// Two engines on a thread of their own: a buffer made in one moves to the other, which reads
// what the first wrote and writes on; the first's buffer and its view are detached.
bool roundTrip(std::string& reason)
{
    JSGlobalContextRef one = JSGlobalContextCreateInGroup(nullptr, nullptr);
    JSGlobalContextRef two = JSGlobalContextCreateInGroup(nullptr, nullptr);
    const char* step = "";
    bool ok = [&] {
        step = "a buffer taken from its engine";
        JSObjectRef buffer = evaluateObjectForProof(
            one, "var a = new ArrayBuffer(65536); var v = new Uint8Array(a); v[7] = 42; v[65535] = 5; a");
        bool detached = false;
        uint64_t id = buffer ? keepChecked(one, buffer, detached, nullptr) : 0;
        if (!id || !detached
            || evaluateNumberForProof(one, "a.byteLength + v.length + (a.detached === true ? 0 : 1)") != 0)
            return false;
        step = "a buffer given to another engine";
        JSObjectRef target
            = evaluateObjectForProof(two, (std::string("var t = ") + kEmptyBuffer + "; t").c_str());
        if (!target || !attachChecked(two, id, target, nullptr))
            return false;
        if (evaluateNumberForProof(two, "t.byteLength") != 65536
            || evaluateNumberForProof(two, "new Uint8Array(t)[7]") != 42
            || evaluateNumberForProof(two, "new Uint8Array(t)[65535]") != 5
            || evaluateNumberForProof(two, "t.detached === false ? 1 : 0") != 1
            || evaluateNumberForProof(two, "var u = t.transfer(); new Uint8Array(u)[7] + t.byteLength") != 42)
            return false;
        step = "a buffer nobody received";
        JSObjectRef unread = evaluateObjectForProof(one, "new ArrayBuffer(4096)");
        uint64_t unreadId = unread ? keepChecked(one, unread, detached, nullptr) : 0;
        if (!unreadId)
            return false;
        freeInEngineOfItsOwn(take(unreadId));
        return true;
    }();
    JSGarbageCollect(one);
    JSGarbageCollect(two);
    JSGlobalContextRelease(one);
    JSGlobalContextRelease(two);
    if (!ok)
        reason = std::string("the round trip of ") + step + " between two script engines failed";
    return ok;
}

const EngineFeature& availability()
{
    static const EngineFeature answer
        = proveEngineFeature("Transferred buffers are copied", resolveEntries, roundTrip);
    return answer;
}

} // namespace

void MovedOutMemory::noteSent(const void* memory)
{
    if (m_sent.size() == kRemembered)
        m_sent.pop_front();
    m_sent.push_back(memory);
}

bool MovedOutMemory::takeBack(const void* memory)
{
    auto found = std::find(m_sent.rbegin(), m_sent.rend(), memory);
    if (found == m_sent.rend())
        return false;
    m_sent.erase(std::next(found).base());
    return true;
}

bool available(std::string* reason)
{
    const EngineFeature& answer = availability();
    if (reason)
        *reason = answer.reason;
    return answer.ok;
}

bool movable(JSContextRef context, JSObjectRef buffer)
{
    if (!available())
        return false;
    void* impl = plainImplOf(context, buffer);
    if (!impl)
        return false;
    void* contents = static_cast<unsigned char*>(impl) + kContentsOffset;
    return field<void*>(contents, kData)
        && field<size_t>(contents, kSizeInBytes)
        == JSObjectGetArrayBufferByteLength(context, buffer, nullptr);
}

uint64_t keep(JSContextRef context, JSObjectRef buffer, bool& detached, MovedOutMemory* sentFrom)
{
    detached = false;
    return available() ? keepChecked(context, buffer, detached, sentFrom) : 0;
}

bool attach(JSContextRef context, uint64_t id, JSObjectRef target, MovedOutMemory* receivedBy)
{
    return available() && attachChecked(context, id, target, receivedBy);
}

bool describe(uint64_t id, size_t& byteLength)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_kept.find(id);
    if (it == g_kept.end())
        return false;
    byteLength = field<size_t>(it->second->bytes, kSizeInBytes);
    return true;
}

void drop(uint64_t id)
{
    std::unique_ptr<Staging> staging = take(id);
    if (!staging)
        return;
    // A small memory is freed here and now: it costs a call into a warm engine and the return
    // of its pages. A large one's pages take longer to return than a frame can spare, so the
    // task system's workers free it; a task the system drops at its end frees the memory where
    // it is dropped. (Small ones went there too when each free made and ended an engine: a page
    // sending to ended workers left the task system's workers, which run only when the machine
    // has a processor to spare, a queue that the runtime's end then waited for.)
    struct PendingFree {
        std::unique_ptr<Staging> staging;
        ~PendingFree()
        {
            if (staging)
                freeStaged(std::move(staging));
        }
    };
    if (!AsyncTaskSystem::hasWorkers() || field<size_t>(staging->bytes, kSizeInBytes) <= kFreedInPlaceBytes) {
        freeStaged(std::move(staging));
        return;
    }
    auto pending = std::make_shared<PendingFree>();
    pending->staging = std::move(staging);
    AsyncTaskSystem::runAsync([pending] { freeStaged(std::move(pending->staging)); }, {});
}

void endDisposalEngines()
{
    DisposalEngine* engines = disposalEngines();
    for (size_t i = 0; i < kDisposalEngines; ++i)
        engines[i].end();
}

size_t keptCount()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_kept.size();
}

uint64_t reportedBytes()
{
    return g_reportedBytes.load(std::memory_order_relaxed);
}

} // namespace movedbuffers

namespace {

bool idArg(JSContextRef context, size_t argc, const JSValueRef argv[], size_t index, uint64_t& id)
{
    if (index >= argc || !JSValueIsNumber(context, argv[index]))
        return false;
    double value = JSValueToNumber(context, argv[index], nullptr);
    if (!(value >= 1 && value <= 9007199254740991.0) || std::trunc(value) != value)
        return false;
    id = static_cast<uint64_t>(value);
    return true;
}

JSObjectRef objectArg(JSContextRef context, size_t argc, const JSValueRef argv[], size_t index)
{
    if (index >= argc || !JSValueIsObject(context, argv[index]))
        return nullptr;
    return JSValueToObject(context, argv[index], nullptr);
}

// movableBuffer(buffer) -> whether the memory of `buffer` can move without a copy.
JSValueRef movableBuffer(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    JSObjectRef buffer = objectArg(context, argc, argv, 0);
    return JSValueMakeBoolean(context, buffer && movedbuffers::movable(context, buffer));
}

// moveBuffer and takeMoved of one realm share what it moved out (MovedOutMemory): each is an
// object of a callable class whose private data names the function and holds the record.
struct RealmNative {
    enum class Kind { Move, Take };
    Kind kind;
    std::shared_ptr<movedbuffers::MovedOutMemory> movedOut;
};

// moveBuffer(buffer) -> [id, detached], or null when its memory cannot move (copy it instead).
JSValueRef moveBuffer(
    JSContextRef context, movedbuffers::MovedOutMemory& movedOut, size_t argc, const JSValueRef argv[])
{
    JSObjectRef buffer = objectArg(context, argc, argv, 0);
    bool detached = false;
    uint64_t id = buffer ? movedbuffers::keep(context, buffer, detached, &movedOut) : 0;
    if (!id)
        return JSValueMakeNull(context);
    JSValueRef items[2]
        = { JSValueMakeNumber(context, static_cast<double>(id)), JSValueMakeBoolean(context, detached) };
    return JSObjectMakeArray(context, 2, items, nullptr);
}

// takeMoved(id, target) -> whether `target` (a detached buffer) now holds the memory kept under id.
JSValueRef takeMoved(
    JSContextRef context, movedbuffers::MovedOutMemory& movedOut, size_t argc, const JSValueRef argv[])
{
    uint64_t id = 0;
    JSObjectRef target = objectArg(context, argc, argv, 1);
    bool ok
        = idArg(context, argc, argv, 0, id) && target && movedbuffers::attach(context, id, target, &movedOut);
    return JSValueMakeBoolean(context, ok);
}

JSValueRef callRealmNative(JSContextRef context, JSObjectRef function, JSObjectRef, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    auto* native = static_cast<RealmNative*>(JSObjectGetPrivate(function));
    if (!native)
        return JSValueMakeUndefined(context);
    return native->kind == RealmNative::Kind::Move ? moveBuffer(context, *native->movedOut, argc, argv)
                                                   : takeMoved(context, *native->movedOut, argc, argv);
}

void finalizeRealmNative(JSObjectRef function)
{
    delete static_cast<RealmNative*>(JSObjectGetPrivate(function));
}

JSClassRef realmNativeClass()
{
    static JSClassRef shared = [] {
        JSClassDefinition definition = kJSClassDefinitionEmpty;
        definition.className = "Function";
        definition.callAsFunction = callRealmNative;
        definition.finalize = finalizeRealmNative;
        return JSClassCreate(&definition);
    }();
    return shared;
}

// movedLength(id) -> the kept memory's length, or -1.
JSValueRef movedLength(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    uint64_t id = 0;
    size_t length = 0;
    if (!idArg(context, argc, argv, 0, id) || !movedbuffers::describe(id, length))
        return JSValueMakeNumber(context, -1);
    return JSValueMakeNumber(context, static_cast<double>(length));
}

JSValueRef dropMoved(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    uint64_t id = 0;
    if (idArg(context, argc, argv, 0, id))
        movedbuffers::drop(id);
    return JSValueMakeUndefined(context);
}

// isProxy(value) -> whether `value` is a Proxy, which a structured clone refuses without running
// any of its traps.
JSValueRef isProxy(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    JSObjectRef object = objectArg(context, argc, argv, 0);
    return JSValueMakeBoolean(context, object && JSObjectGetProxyTarget(object));
}

// cloneByteLimit() -> the most bytes one structured clone may take (CloneLimit.h), asked at
// each clone so that the option holds from the next message on.
JSValueRef cloneByteLimitNative(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    return JSValueMakeNumber(context, static_cast<double>(cloneByteLimit()));
}

} // namespace

void installMovedBufferNatives(JSContextRef context, JSObjectRef native)
{
    struct Entry {
        const char* name;
        JSObjectCallAsFunctionCallback function;
    };
    static constexpr Entry kFunctions[] = {
        { "movableBuffer", movableBuffer },
        { "movedLength", movedLength },
        { "dropMoved", dropMoved },
        { "isProxy", isProxy },
        { "cloneByteLimit", cloneByteLimitNative },
    };
    for (const Entry& entry : kFunctions) {
        ScriptString key(entry.name);
        JSObjectSetProperty(context, native, key,
            JSObjectMakeFunctionWithCallback(context, key, entry.function), kJSPropertyAttributeDontEnum,
            nullptr);
    }
    auto movedOut = std::make_shared<movedbuffers::MovedOutMemory>();
    for (auto [name, kind] : { std::pair { "moveBuffer", RealmNative::Kind::Move },
             std::pair { "takeMoved", RealmNative::Kind::Take } }) {
        ScriptString key(name);
        JSObjectRef function = JSObjectMake(context, realmNativeClass(), new RealmNative { kind, movedOut });
        JSObjectSetProperty(context, native, key, function, kJSPropertyAttributeDontEnum, nullptr);
    }
}

std::vector<uint64_t> movedIdsOf(JSContextRef context, JSValueRef value)
{
    std::vector<uint64_t> ids;
    if (!value || !JSValueIsArray(context, value))
        return ids;
    JSObjectRef array = JSValueToObject(context, value, nullptr);
    ScriptString lengthName("length");
    double length
        = JSValueToNumber(context, JSObjectGetProperty(context, array, lengthName, nullptr), nullptr);
    // A message moves at most what its transfer list names; more is no message of ours.
    if (!(length >= 0 && length <= 65536))
        return ids;
    for (unsigned i = 0; i < static_cast<unsigned>(length); ++i) {
        JSValueRef item = JSObjectGetPropertyAtIndex(context, array, i, nullptr);
        uint64_t id = 0;
        if (idArg(context, 1, &item, 0, id))
            ids.push_back(id);
    }
    return ids;
}

} // namespace vesko
