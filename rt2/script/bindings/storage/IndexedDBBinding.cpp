#include "rt2/script/bindings/storage/IndexedDBBinding.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "rt2/core/AsyncTaskSystem.h"
#include "rt2/script/BindingRegistry.h"
#include "rt2/script/ScriptHandles.h"
#include "rt2/script/ScriptString.h"
#include "rt2/script/ValueRef.h"
#include "rt2/script/bindings/BindingUtils.h"
#include "rt2/storage/ClonePacking.h"
#include "rt2/storage/IndexedDB.h"

namespace vesko {

namespace {

IndexedDB* thisDatabase(JSContextRef context, JSObjectRef object)
{
    return nativeThis<IndexedDB>(context, object, indexedDBClass());
}

// Names, key paths and keys: a missing argument reads as "".
std::string argName(JSContextRef context, size_t argc, const JSValueRef argv[], size_t i)
{
    return i < argc ? argText(context, argc, argv, i) : std::string();
}

// A record: the object's enumerable property names with their values; values other than
// numbers, booleans and strings are kept as undefined (no column takes them).
IndexedDB::Record argRecord(JSContextRef context, size_t argc, const JSValueRef argv[], size_t i)
{
    IndexedDB::Record record;
    JSObjectRef object = i < argc ? ValueRef(context, argv[i]).asObject() : nullptr;
    if (!object)
        return record;
    JSPropertyNameArrayRef names = JSObjectCopyPropertyNames(context, object);
    size_t count = JSPropertyNameArrayGetCount(names);
    record.reserve(count);
    for (size_t n = 0; n < count; ++n) {
        JSStringRef name = JSPropertyNameArrayGetNameAtIndex(names, n);
        JSValueRef exception = nullptr;
        JSValueRef value = JSObjectGetProperty(context, object, name, &exception);
        ScriptValue converted;
        if (!exception && value) {
            JSType type = JSValueGetType(context, value);
            if (type == kJSTypeNumber || type == kJSTypeBoolean || type == kJSTypeString)
                converted = ScriptValue::fromScriptAuto(context, value);
        }
        record.emplace_back(scriptStringToUtf8(name), std::move(converted));
    }
    JSPropertyNameArrayRelease(names);
    return record;
}

ScriptValue argKey(JSContextRef context, size_t argc, const JSValueRef argv[], size_t i)
{
    if (i >= argc)
        return ScriptValue();
    JSType type = JSValueGetType(context, argv[i]);
    if (type == kJSTypeNumber || type == kJSTypeBoolean || type == kJSTypeString)
        return ScriptValue::fromScriptAuto(context, argv[i]);
    return ScriptValue();
}

// ---- Answers from a connection's thread ----

// What an answer of the connection's thread needs on the main thread: the page's context, the
// two script functions it goes to, and a value (the bytes being written) kept alive until then.
// Made and destroyed on the main thread.
class PendingAnswer {
public:
    PendingAnswer(JSContextRef context, ObjectRef<ScriptFunctionHandle> fire,
        ObjectRef<ScriptFunctionHandle> after, JSValueRef kept)
        : m_context(JSGlobalContextRetain(JSContextGetGlobalContext(context)))
        , m_fire(std::move(fire))
        , m_after(std::move(after))
        , m_kept(kept)
    {
        if (m_kept)
            JSValueProtect(m_context, m_kept);
    }
    ~PendingAnswer()
    {
        if (m_kept)
            JSValueUnprotect(m_context, m_kept);
        JSGlobalContextRelease(m_context);
    }
    PendingAnswer(const PendingAnswer&) = delete;
    PendingAnswer& operator=(const PendingAnswer&) = delete;

    JSContextRef context() const { return m_context; }

    // `fire(value)`, then `after()` as a call of its own, so that the promise reactions `fire`
    // started have run when `after` begins (as queueTask does).
    void deliver(JSValueRef value)
    {
        ScriptValue argument = ScriptValue::fromRaw(value);
        m_fire->call(ScriptValue::Undefined, nullptr, 1, &argument);
        if (m_after)
            m_after->call(ScriptValue::Undefined, nullptr, 0, nullptr);
    }

private:
    JSGlobalContextRef m_context;
    ObjectRef<ScriptFunctionHandle> m_fire;
    ObjectRef<ScriptFunctionHandle> m_after;
    JSValueRef m_kept;
};

// The answer of a call whose arguments end with (fire[, after]) at `at`; null for a call that
// answers at once.
std::shared_ptr<PendingAnswer> pendingAnswer(
    JSContextRef context, size_t argc, const JSValueRef argv[], size_t at, JSValueRef kept = nullptr)
{
    ObjectRef<ScriptFunctionHandle> fire = argFunction(context, argc, argv, at);
    if (!fire)
        return nullptr;
    return std::make_shared<PendingAnswer>(
        context, std::move(fire), argFunction(context, argc, argv, at + 1), kept);
}

// The most bytes of values a request may write or read on the main thread when the
// connection's thread is idle (IndexedDB::later); larger ones always go to the thread.
constexpr size_t kSmallValueBytes = 64 * 1024;

// Runs `work` on the connection's thread (or, when `small`, at once if that thread is idle) and
// gives `answer` what `value` then makes on the main thread, as a task of its own; without a
// connection the answer is what `value` makes of nothing done.
void answerLater(IndexedDB* db, std::shared_ptr<PendingAnswer> answer, std::function<void()> work,
    std::function<JSValueRef(JSContextRef)> value, bool small = false)
{
    auto completion = [answer = std::move(answer), value = std::move(value)] {
        answer->deliver(value(answer->context()));
    };
    if (db)
        db->later(std::move(work), std::move(completion), small);
    else
        AsyncTaskSystem::postToMainLoop(std::move(completion));
}

// The bytes of one record as read, which the Uint8Array kv_records gives for it and the large
// parts of its value (sharePart) share. Its parts are given out in order, each once: a second
// reading of the same record copies them, so no two values ever share memory.
struct RecordBytes {
    std::string bytes;
    size_t sharedUpTo { 0 };
};

// The records whose Uint8Array is alive, by the address of their bytes.
std::mutex g_recordsMutex;
std::unordered_map<const void*, std::weak_ptr<RecordBytes>>& liveRecords()
{
    static auto* records = new std::unordered_map<const void*, std::weak_ptr<RecordBytes>>();
    return *records;
}

// An ArrayBuffer over `size` bytes at `at` of the record, which it keeps alive; `whole` when it
// is the record's own (listed for sharePart until it goes).
JSObjectRef recordBuffer(
    JSContextRef context, const std::shared_ptr<RecordBytes>& record, size_t at, size_t size, bool whole)
{
    struct Hold {
        std::shared_ptr<RecordBytes> record;
        bool whole;
    };
    auto* hold = new Hold { record, whole };
    uint8_t* bytes = reinterpret_cast<uint8_t*>(record->bytes.data()) + at;
    if (whole) {
        std::lock_guard lock(g_recordsMutex);
        liveRecords()[bytes] = record;
    }
    return JSObjectMakeArrayBufferWithBytesNoCopy(
        context, bytes, size,
        [](void* bytes, void* kept) {
            auto* hold = static_cast<Hold*>(kept);
            if (hold->whole) {
                std::lock_guard lock(g_recordsMutex);
                liveRecords().erase(bytes);
            }
            delete hold;
        },
        hold, nullptr);
}

// A Uint8Array over `bytes` themselves, which it takes over: the bytes of a record were read
// into memory on the connection's thread, and the main thread neither copies them nor touches
// fresh memory for them.
JSValueRef adoptedBytes(JSContextRef context, std::string&& bytes)
{
    if (bytes.empty())
        return makeTypedArray(context, kJSTypedArrayTypeUint8Array, nullptr, 0, false);
    auto record = std::make_shared<RecordBytes>();
    record->bytes = std::move(bytes);
    JSObjectRef buffer = recordBuffer(context, record, 0, record->bytes.size(), true);
    if (!buffer)
        return nullptr;
    return JSObjectMakeTypedArrayWithArrayBuffer(context, kJSTypedArrayTypeUint8Array, buffer, nullptr);
}

// sharePart(bytes, at, count): a Uint8Array over a buffer of its own that holds the `count`
// bytes at `at` of `bytes`, a record's Uint8Array from kv_records, sharing its memory (the
// page's thread touches no fresh memory for a large part it reads); null for anything else, for
// a part outside it, or one at or before a part given out already.
JSValueRef sharePart(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    ValueRef view(context, argc > 0 ? argv[0] : JSValueMakeUndefined(context));
    ValueRef atValue(context, argc > 1 ? argv[1] : JSValueMakeUndefined(context));
    ValueRef countValue(context, argc > 2 ? argv[2] : JSValueMakeUndefined(context));
    if (view.typedArrayType() != kJSTypedArrayTypeUint8Array || !atValue.isNumber() || !countValue.isNumber())
        return resultNull(context);
    const double at = atValue.toNumber();
    const double count = countValue.toNumber();
    JSObjectRef array = view.asObject();
    JSObjectRef buffer = JSObjectGetTypedArrayBuffer(context, array, nullptr);
    const void* base = buffer ? JSObjectGetArrayBufferBytesPtr(context, buffer, nullptr) : nullptr;
    const size_t offset = JSObjectGetTypedArrayByteOffset(context, array, nullptr);
    const size_t length = JSObjectGetTypedArrayByteLength(context, array, nullptr);
    if (!base || !(at >= 0 && count > 0 && at + count <= static_cast<double>(length)))
        return resultNull(context);
    std::shared_ptr<RecordBytes> record;
    {
        std::lock_guard lock(g_recordsMutex);
        auto found = liveRecords().find(base);
        if (found != liveRecords().end())
            record = found->second.lock();
    }
    const size_t from = offset + static_cast<size_t>(at);
    const size_t size = static_cast<size_t>(count);
    if (!record || from + size > record->bytes.size() || from < record->sharedUpTo)
        return resultNull(context);
    JSObjectRef part = recordBuffer(context, record, from, size, false);
    if (!part)
        return resultNull(context);
    record->sharedUpTo = from + size;
    JSObjectRef result
        = JSObjectMakeTypedArrayWithArrayBuffer(context, kJSTypedArrayTypeUint8Array, part, nullptr);
    return result ? result : resultNull(context);
}

// The script array of kv_records: key texts (keys only) or [key text, value] pairs, the values'
// bytes taken over from `rows`; null when an array could not be made.
JSValueRef recordsValue(JSContextRef context, std::vector<IndexedDB::RecordRow>& rows, bool keysOnly)
{
    std::vector<JSValueRef> items;
    items.reserve(rows.size());
    for (IndexedDB::RecordRow& row : rows) {
        JSValueRef key = resultText(context, row.key);
        if (keysOnly) {
            items.push_back(key);
            continue;
        }
        JSValueRef value
            = row.binary ? adoptedBytes(context, std::move(row.value)) : resultText(context, row.value);
        if (!value)
            return resultNull(context);
        JSValueRef pair[] = { key, value };
        items.push_back(JSObjectMakeArray(context, 2, pair, nullptr));
    }
    return JSObjectMakeArray(context, items.size(), items.data(), nullptr);
}

// ---- Packed values ----

// The clone bytes of a value with large binary parts, kept natively (packClone) in memory made
// ready for them ahead (ChunkPool), so the one copy put() makes runs at memory speed: the script
// holds a small object of this class instead of megabytes that its collector would count, and a
// write hands the bytes over to the connection's thread, which gives the memory back once they
// are written (not when the collector gets to the object).
using PackedBytes = std::shared_ptr<const ChunkedBytes>;

void finalizePacked(JSObjectRef object)
{
    delete static_cast<PackedBytes*>(JSObjectGetPrivate(object));
}

JSClassRef packedClass()
{
    static JSClassRef packed = [] {
        JSClassDefinition definition = kJSClassDefinitionEmpty;
        definition.className = "IDBValueBytes";
        definition.finalize = finalizePacked;
        return JSClassCreate(&definition);
    }();
    return packed;
}

// The bytes of a packed value; null for anything else, or once a write took them.
PackedBytes* packedHolder(JSContextRef context, JSValueRef value)
{
    if (!value || !JSValueIsObjectOfClass(context, value, packedClass()))
        return nullptr;
    return static_cast<PackedBytes*>(JSObjectGetPrivate(JSValueToObject(context, value, nullptr)));
}

PackedBytes packedBytes(JSContextRef context, JSValueRef value)
{
    PackedBytes* bytes = packedHolder(context, value);
    return bytes ? *bytes : nullptr;
}

// A write takes the bytes over: the packed value is empty afterwards.
PackedBytes takePackedBytes(JSContextRef context, JSValueRef value)
{
    PackedBytes* bytes = packedHolder(context, value);
    return bytes ? std::exchange(*bytes, nullptr) : nullptr;
}

// ---- Static functions of the constructor object ----

// packClone(header, parts): the clone bytes of a value whose large binary parts the writer left
// out, packed natively with the parts copied in once. `parts` is [at, Uint8Array, ...]: each
// part's bytes belong at `at` of the header, right after the length the writer put there. Null
// when a part is not of the length written for it (its buffer was detached or resized while the
// value was written) or the parts do not fit.
JSValueRef packClone(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    ValueRef header(context, argc > 0 ? argv[0] : JSValueMakeUndefined(context));
    JSObjectRef list = argc > 1 ? ValueRef(context, argv[1]).asObject() : nullptr;
    if (header.typedArrayType() != kJSTypedArrayTypeUint8Array || !list)
        return resultNull(context);
    // Reading the list can run script (a getter, a proxy) that detaches or resizes any of the
    // buffers: every value is read first, and the bytes are taken only after, when no script can
    // run until the copy is done. Each `at` must be a number already (no valueOf).
    const double count = ValueRef(context, ValueRef(context, list).get("length")).toNumber();
    if (!(count >= 0 && count <= 2 * 65536.0) || static_cast<size_t>(count) % 2 != 0)
        return resultNull(context);
    std::vector<std::pair<double, JSValueRef>> entries(static_cast<size_t>(count) / 2);
    for (size_t i = 0; i < entries.size(); ++i) {
        ValueRef at(
            context, JSObjectGetPropertyAtIndex(context, list, static_cast<unsigned>(2 * i), nullptr));
        JSValueRef view
            = JSObjectGetPropertyAtIndex(context, list, static_cast<unsigned>(2 * i + 1), nullptr);
        if (!at.isNumber() || !view)
            return resultNull(context);
        entries[i] = { at.toNumber(), view };
    }
    void* headerBytes = nullptr;
    size_t headerSize = 0;
    if (header.typedArrayType() != kJSTypedArrayTypeUint8Array)
        return resultNull(context);
    header.typedArrayBytes(&headerBytes, &headerSize);
    const std::span<const uint8_t> head(
        static_cast<const uint8_t*>(headerBytes), headerBytes ? headerSize : 0);
    // Each part takes at least its four bytes of length in the header.
    if (entries.size() > head.size() / 4)
        return resultNull(context);
    std::vector<ClonePart> parts(entries.size());
    for (size_t i = 0; i < parts.size(); ++i) {
        const double at = entries[i].first;
        ValueRef view(context, entries[i].second);
        if (!(at >= 0 && at <= static_cast<double>(head.size()))
            || view.typedArrayType() != kJSTypedArrayTypeUint8Array)
            return resultNull(context);
        void* bytes = nullptr;
        size_t size = 0;
        view.typedArrayBytes(&bytes, &size);
        parts[i] = { static_cast<size_t>(at),
            std::span<const uint8_t>(static_cast<const uint8_t*>(bytes), bytes ? size : 0) };
    }
    const std::optional<size_t> total = packedCloneSize(head, parts);
    if (!total)
        return resultNull(context);
    std::shared_ptr<ChunkedBytes> packed = ChunkedBytes::make(*total);
    if (!packed)
        return resultNull(context);
    writePackedClone(head, parts, [&packed](std::span<const uint8_t> piece) { packed->append(piece); });
    return JSObjectMake(context, packedClass(), new PackedBytes(std::move(packed)));
}

// unpackClone(packed): a packed value's bytes as a Uint8Array of their own (null for anything
// else), for the script to read the value back.
JSValueRef unpackClone(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    PackedBytes bytes = packedBytes(context, argc > 0 ? argv[0] : nullptr);
    if (!bytes)
        return resultNull(context);
    void* copy = bytes->size() ? std::malloc(bytes->size()) : nullptr;
    if (bytes->size() && !copy)
        return resultNull(context);
    if (copy)
        bytes->copyTo(static_cast<uint8_t*>(copy));
    JSObjectRef buffer = makeArrayBufferAdopting(context, copy, bytes->size());
    JSObjectRef array = buffer
        ? JSObjectMakeTypedArrayWithArrayBuffer(context, kJSTypedArrayTypeUint8Array, buffer, nullptr)
        : nullptr;
    return array ? array : resultNull(context);
}

JSValueRef open(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    ObjectRef<CoreObject> request = argHandle(context, argc, argv, 2);
    IndexedDB::open(argName(context, argc, argv, 0), argInt(context, argc, argv, 1), request.get());
    return noValue();
}

JSValueRef deleteDatabase(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    IndexedDB::deleteDatabase(argName(context, argc, argv, 0));
    return noValue();
}

// queueTask(fire, after): runs `fire`, then `after`, on the main loop's queue as two calls of
// their own, so the promise reactions `fire` started have all run when `after` begins (a
// request's event is dispatched, its handlers' continuations run, then the transaction may
// commit). The queue runs between frames, so a chain of requests does not wait a frame each.
JSValueRef queueTask(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    ObjectRef<ScriptFunctionHandle> fire = argFunction(context, argc, argv, 0);
    ObjectRef<ScriptFunctionHandle> after = argFunction(context, argc, argv, 1);
    if (!fire)
        return resultBool(context, false);
    AsyncTaskSystem::postToMainLoop([fire = std::move(fire), after = std::move(after)] {
        fire->call(ScriptValue::Undefined, nullptr, 0, nullptr);
        if (after)
            after->call(ScriptValue::Undefined, nullptr, 0, nullptr);
    });
    return resultBool(context, AsyncTaskSystem::hasWorkers());
}

JSValueRef databases(JSContextRef context, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    return resultText(context, IndexedDB::databases());
}

JSValueRef cmp(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    return resultNumber(
        context, IndexedDB::cmp(argText(context, argc, argv, 0), argText(context, argc, argv, 1)));
}

// ---- Instance functions ----

JSValueRef dbCreateObjectStore(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    IndexedDB* db = thisDatabase(context, thisObject);
    if (!db)
        return noValue();
    IndexedDB::StoreOptions options;
    if (JSObjectRef object = argc > 1 ? ValueRef(context, argv[1]).asObject() : nullptr) {
        ValueRef values(context, object);
        options.given = true;
        options.autoIncrement = ValueRef(context, values.get("autoIncrement")).toBool();
        ValueRef keyPath(context, values.get("keyPath"));
        if (keyPath.typeOf() == kJSTypeString)
            options.keyPath = keyPath.toUtf8();
    }
    db->createObjectStore(argName(context, argc, argv, 0), options);
    return noValue();
}

JSValueRef dbDeleteObjectStore(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    if (IndexedDB* db = thisDatabase(context, thisObject))
        db->deleteObjectStore(argName(context, argc, argv, 0));
    return noValue();
}

JSValueRef dbClose(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    if (IndexedDB* db = thisDatabase(context, thisObject))
        db->close();
    return noValue();
}

JSValueRef transObjectStore(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    IndexedDB* db = thisDatabase(context, thisObject);
    return db ? resultBool(context, db->objectStore(argName(context, argc, argv, 0))) : noValue();
}

JSValueRef storeAdd(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    if (IndexedDB* db = thisDatabase(context, thisObject)) {
        ObjectRef<CoreObject> request = argHandle(context, argc, argv, 1);
        db->add(argName(context, argc, argv, 0), request.get(), argRecord(context, argc, argv, 2));
    }
    return noValue();
}

JSValueRef storeClear(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    if (IndexedDB* db = thisDatabase(context, thisObject)) {
        ObjectRef<CoreObject> request = argHandle(context, argc, argv, 1);
        db->clear(argName(context, argc, argv, 0), request.get());
    }
    return noValue();
}

JSValueRef storeCount(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    if (IndexedDB* db = thisDatabase(context, thisObject)) {
        ObjectRef<CoreObject> request = argHandle(context, argc, argv, 1);
        db->count(argName(context, argc, argv, 0), request.get(), argName(context, argc, argv, 2));
    }
    return noValue();
}

JSValueRef storeGet(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    if (IndexedDB* db = thisDatabase(context, thisObject)) {
        ObjectRef<CoreObject> request = argHandle(context, argc, argv, 1);
        db->get(argName(context, argc, argv, 0), request.get(), argName(context, argc, argv, 2),
            argKey(context, argc, argv, 3));
    }
    return noValue();
}

JSValueRef storeGetKeyPath(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    IndexedDB* db = thisDatabase(context, thisObject);
    return db ? resultText(context, db->getKeyPath(argName(context, argc, argv, 0))) : noValue();
}

JSValueRef storePut(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    if (IndexedDB* db = thisDatabase(context, thisObject)) {
        ObjectRef<CoreObject> request = argHandle(context, argc, argv, 1);
        db->put(argName(context, argc, argv, 0), request.get(), argName(context, argc, argv, 2),
            argRecord(context, argc, argv, 3));
    }
    return noValue();
}

JSValueRef storeDelete(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    if (IndexedDB* db = thisDatabase(context, thisObject)) {
        ObjectRef<CoreObject> request = argHandle(context, argc, argv, 1);
        db->deleteRecord(argName(context, argc, argv, 0), request.get(), argKey(context, argc, argv, 2));
    }
    return noValue();
}

JSValueRef storeCreateIndex(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    if (IndexedDB* db = thisDatabase(context, thisObject))
        db->createIndex(argName(context, argc, argv, 0), argName(context, argc, argv, 1),
            argName(context, argc, argv, 2), argBool(context, argc, argv, 3));
    return noValue();
}

JSValueRef storeDeleteIndex(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    if (IndexedDB* db = thisDatabase(context, thisObject))
        db->deleteIndex(argName(context, argc, argv, 0), argName(context, argc, argv, 1));
    return noValue();
}

JSValueRef storeOpenKeyCursor(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    if (IndexedDB* db = thisDatabase(context, thisObject)) {
        ObjectRef<CoreObject> request = argHandle(context, argc, argv, 1);
        db->openKeyCursor(argName(context, argc, argv, 0), request.get(), argName(context, argc, argv, 2));
    }
    return noValue();
}

JSValueRef storeOpenCursor(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    if (IndexedDB* db = thisDatabase(context, thisObject)) {
        ObjectRef<CoreObject> request = argHandle(context, argc, argv, 1);
        db->openCursor(argName(context, argc, argv, 0), request.get());
    }
    return noValue();
}

// ---- The record layer ----

IndexedDB::Range argRange(JSContextRef context, size_t argc, const JSValueRef argv[], size_t first)
{
    IndexedDB::Range range;
    range.lower = argName(context, argc, argv, first);
    range.upper = argName(context, argc, argv, first + 1);
    range.lowerOpen = argBool(context, argc, argv, first + 2);
    range.upperOpen = argBool(context, argc, argv, first + 3);
    return range;
}

#define VESKO_DB_FUNCTION(name)                                                                              \
    JSValueRef name(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,                  \
        const JSValueRef argv[], JSValueRef*)

VESKO_DB_FUNCTION(kvStores)
{
    IndexedDB* db = thisDatabase(context, thisObject);
    return db ? resultText(context, db->recordStores()) : resultText(context, "[]");
}

VESKO_DB_FUNCTION(kvSetStore)
{
    IndexedDB* db = thisDatabase(context, thisObject);
    return resultBool(
        context, db && db->setRecordStore(argName(context, argc, argv, 0), argName(context, argc, argv, 1)));
}

VESKO_DB_FUNCTION(kvDeleteStore)
{
    IndexedDB* db = thisDatabase(context, thisObject);
    return resultBool(context, db && db->deleteRecordStore(argName(context, argc, argv, 0)));
}

VESKO_DB_FUNCTION(kvBegin)
{
    IndexedDB* db = thisDatabase(context, thisObject);
    return resultBool(context, db && db->begin());
}

// 1 committed, 0 failed, -1 refused for the origin's quota (the transaction stays open). With
// kv_commit(fire) the commit runs on the connection's thread and `fire` gets the number.
VESKO_DB_FUNCTION(kvCommit)
{
    IndexedDB* db = thisDatabase(context, thisObject);
    if (auto answer = pendingAnswer(context, argc, argv, 0)) {
        auto result = std::make_shared<int>(0);
        answerLater(
            db, std::move(answer), [db, result] { *result = static_cast<int>(db->commit()); },
            [result](JSContextRef context) { return resultNumber(context, *result); });
        return noValue();
    }
    return resultNumber(context, db ? static_cast<int>(db->commit()) : 0);
}

VESKO_DB_FUNCTION(kvRollback)
{
    if (IndexedDB* db = thisDatabase(context, thisObject))
        db->rollback();
    return noValue();
}

VESKO_DB_FUNCTION(kvVersion)
{
    IndexedDB* db = thisDatabase(context, thisObject);
    return resultNumber(context, db ? static_cast<double>(db->version()) : 0);
}

VESKO_DB_FUNCTION(kvSetVersion)
{
    IndexedDB* db = thisDatabase(context, thisObject);
    return resultBool(context, db && db->setVersion(static_cast<int64_t>(argNumber(context, argc, argv, 0))));
}

// kv_put(store, key, value, noOverwrite[, fire, after]): the value is the script's clone bytes
// (a Uint8Array, or a packed value whose bytes the write takes over); a text is written as a
// text. With `fire` the write runs on the connection's thread, over the bytes themselves (kept
// alive until the answer), and `fire` gets the number.
VESKO_DB_FUNCTION(kvPut)
{
    IndexedDB* db = thisDatabase(context, thisObject);
    const std::string store = argName(context, argc, argv, 0);
    const std::string key = argName(context, argc, argv, 1);
    const bool noOverwrite = argBool(context, argc, argv, 3);
    ValueRef value(context, argc > 2 ? argv[2] : JSValueMakeUndefined(context));
    const bool isPacked = packedHolder(context, value.value) != nullptr;
    PackedBytes packed = isPacked ? takePackedBytes(context, value.value) : nullptr;
    // A packed value written once already has nothing left to write.
    if (isPacked && !packed)
        return resultNumber(context, -1);
    const bool binary = packed || value.typedArrayType(true) != kJSTypedArrayTypeNone;
    std::span<const uint8_t> bytes;
    if (!packed && binary) {
        void* data = nullptr;
        size_t size = 0;
        value.typedArrayBytes(&data, &size);
        bytes = std::span<const uint8_t>(static_cast<const uint8_t*>(data), size);
    }
    std::function<int()> write = [db, store, key, bytes, packed, noOverwrite] {
        return packed ? db->putRecordChunks(store, key, *packed, noOverwrite)
                      : db->putRecordBytes(store, key, bytes, noOverwrite);
    };
    // The bytes of a typed array stay alive with the array, kept until the answer; packed ones
    // with the work.
    if (auto answer = pendingAnswer(context, argc, argv, 4, binary && !packed ? value.value : nullptr)) {
        auto result = std::make_shared<int>(-1);
        std::function<void()> work;
        size_t size = packed ? packed->size() : bytes.size();
        if (binary) {
            // Packed bytes go back to their pool with the work, on the connection's thread.
            work = [write = std::move(write), result] { *result = write(); };
        } else {
            std::string text = argName(context, argc, argv, 2);
            size = text.size();
            work = [db, store, key, text = std::move(text), noOverwrite, result] {
                *result = db->putRecord(store, key, text, noOverwrite);
            };
        }
        answerLater(
            db, std::move(answer), std::move(work),
            [result](JSContextRef context) { return resultNumber(context, *result); },
            size <= kSmallValueBytes);
        return noValue();
    }
    if (!db)
        return resultNumber(context, -1);
    if (binary)
        return resultNumber(context, write());
    return resultNumber(context, db->putRecord(store, key, argName(context, argc, argv, 2), noOverwrite));
}

// kv_records(store, lower, upper, lowerOpen, upperOpen, reverse, limit, keysOnly[, fire, after]):
// an array of key texts (keys only) or of [key text, value] pairs, each value a Uint8Array of
// clone bytes or the JSON text of an older record; null when the store cannot be read. With
// `fire` the records are read on the connection's thread and `fire` gets the array.
VESKO_DB_FUNCTION(kvRecords)
{
    IndexedDB* db = thisDatabase(context, thisObject);
    const std::string store = argName(context, argc, argv, 0);
    const IndexedDB::Range range = argRange(context, argc, argv, 1);
    const bool reverse = argBool(context, argc, argv, 5);
    const auto limit = static_cast<int64_t>(argNumber(context, argc, argv, 6));
    const bool keysOnly = argBool(context, argc, argv, 7);
    if (auto answer = pendingAnswer(context, argc, argv, 8)) {
        auto rows = std::make_shared<std::optional<std::vector<IndexedDB::RecordRow>>>();
        auto value = [rows, keysOnly](JSContextRef context) {
            return *rows ? recordsValue(context, **rows, keysOnly) : resultNull(context);
        };
        // One record (get, getKey, a cursor's step) whose value is small is read at once when
        // the thread is idle (every answer of its work has been posted by then, so this one
        // still comes after them); the same statement reads its length first, so a large value
        // stays off this thread and goes to the connection's.
        if (db && limit == 1 && db->threadIdle()) {
            IndexedDB::RowsWithin read
                = db->recordRowsWithin(store, range, reverse, limit, keysOnly, kSmallValueBytes);
            if (read.fits) {
                *rows = std::move(read.rows);
                answerLater(db, std::move(answer), {}, std::move(value), true);
                return noValue();
            }
        }
        answerLater(
            db, std::move(answer),
            [db, store, range, reverse, limit, keysOnly, rows] {
                *rows = db->recordRows(store, range, reverse, limit, keysOnly);
            },
            std::move(value));
        return noValue();
    }
    std::optional<std::vector<IndexedDB::RecordRow>> rows
        = db ? db->recordRows(store, range, reverse, limit, keysOnly) : std::nullopt;
    return rows ? recordsValue(context, *rows, keysOnly) : resultNull(context);
}

// kv_count and kv_delete(store, lower, upper, lowerOpen, upperOpen[, fire, after]): with `fire`
// on the connection's thread, `fire` getting the count (-1 failed) or whether the rows went.
VESKO_DB_FUNCTION(kvCount)
{
    IndexedDB* db = thisDatabase(context, thisObject);
    const std::string store = argName(context, argc, argv, 0);
    const IndexedDB::Range range = argRange(context, argc, argv, 1);
    if (auto answer = pendingAnswer(context, argc, argv, 5)) {
        auto result = std::make_shared<int64_t>(-1);
        answerLater(
            db, std::move(answer), [db, store, range, result] { *result = db->countRecords(store, range); },
            [result](JSContextRef context) { return resultNumber(context, static_cast<double>(*result)); });
        return noValue();
    }
    return resultNumber(context, db ? static_cast<double>(db->countRecords(store, range)) : -1);
}

VESKO_DB_FUNCTION(kvDelete)
{
    IndexedDB* db = thisDatabase(context, thisObject);
    const std::string store = argName(context, argc, argv, 0);
    const IndexedDB::Range range = argRange(context, argc, argv, 1);
    if (auto answer = pendingAnswer(context, argc, argv, 5)) {
        auto result = std::make_shared<bool>(false);
        // Deleting one key is small; a range may be any number of records.
        const bool oneKey
            = !range.lower.empty() && range.lower == range.upper && !range.lowerOpen && !range.upperOpen;
        answerLater(
            db, std::move(answer), [db, store, range, result] { *result = db->deleteRecords(store, range); },
            [result](JSContextRef context) { return resultBool(context, *result); }, oneKey);
        return noValue();
    }
    return resultBool(context, db && db->deleteRecords(store, range));
}

VESKO_DB_FUNCTION(kvLegacy)
{
    IndexedDB* db = thisDatabase(context, thisObject);
    return resultText(context, db ? db->legacyStores() : std::string("[]"));
}

VESKO_DB_FUNCTION(kvDropLegacy)
{
    IndexedDB* db = thisDatabase(context, thisObject);
    return resultBool(context, db && db->dropLegacyStore(argName(context, argc, argv, 0)));
}

#undef VESKO_DB_FUNCTION

constexpr unsigned kFunctionAttributes = kJSPropertyAttributeDontDelete;

const JSStaticFunction kFunctions[] = {
    { "db_createObjectStore", dbCreateObjectStore, kFunctionAttributes },
    { "db_deleteObjectStore", dbDeleteObjectStore, kFunctionAttributes },
    { "db_close", dbClose, kFunctionAttributes },
    { "trans_objectStore", transObjectStore, kFunctionAttributes },
    { "store_add", storeAdd, kFunctionAttributes },
    { "store_clear", storeClear, kFunctionAttributes },
    { "store_count", storeCount, kFunctionAttributes },
    { "store_get", storeGet, kFunctionAttributes },
    { "store_getKeyPath", storeGetKeyPath, kFunctionAttributes },
    { "store_put", storePut, kFunctionAttributes },
    { "store_delete", storeDelete, kFunctionAttributes },
    { "store_createIndex", storeCreateIndex, kFunctionAttributes },
    { "store_deleteIndex", storeDeleteIndex, kFunctionAttributes },
    { "store_openKeyCursor", storeOpenKeyCursor, kFunctionAttributes },
    { "store_openCursor", storeOpenCursor, kFunctionAttributes },
    { "kv_stores", kvStores, kFunctionAttributes },
    { "kv_setStore", kvSetStore, kFunctionAttributes },
    { "kv_deleteStore", kvDeleteStore, kFunctionAttributes },
    { "kv_begin", kvBegin, kFunctionAttributes },
    { "kv_commit", kvCommit, kFunctionAttributes },
    { "kv_rollback", kvRollback, kFunctionAttributes },
    { "kv_version", kvVersion, kFunctionAttributes },
    { "kv_setVersion", kvSetVersion, kFunctionAttributes },
    { "kv_put", kvPut, kFunctionAttributes },
    { "kv_records", kvRecords, kFunctionAttributes },
    { "kv_count", kvCount, kFunctionAttributes },
    { "kv_delete", kvDelete, kFunctionAttributes },
    { "kv_legacy", kvLegacy, kFunctionAttributes },
    { "kv_dropLegacy", kvDropLegacy, kFunctionAttributes },
    { nullptr, nullptr, 0 },
};

const NamedFunction kStaticFunctions[] = {
    { "open", open },
    { "deleteDatabase", deleteDatabase },
    { "cmp", cmp },
    { "queueTask", queueTask },
    { "databases", databases },
    { "packClone", packClone },
    { "unpackClone", unpackClone },
    { "sharePart", sharePart },
};

const ScriptClassInfo kIndexedDBInfo { "indexedDB", nullptr, nullptr, kFunctions, nullptr };

} // namespace

JSClassRef indexedDBClass()
{
    return defineScriptClass(kIndexedDBInfo);
}

void registerIndexedDBBinding(JSContextRef context, JSObjectRef target)
{
    registerScriptClass(context, target, kIndexedDBInfo);
    if (JSObjectRef constructor = ValueRef(context, ValueRef(context, target).get("indexedDB")).asObject())
        addFunctions(context, constructor, kStaticFunctions, std::size(kStaticFunctions));
}

void addIndexedDBBindingHook()
{
    BindingRegistry::add(BindingSlot::IndexedDB, "indexedDB",
        [](JSContextRef context, JSObjectRef target, const ScriptEngineHost&) {
            registerIndexedDBBinding(context, target);
        });
}

} // namespace vesko
