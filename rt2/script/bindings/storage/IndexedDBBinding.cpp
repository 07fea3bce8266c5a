#include "rt2/script/bindings/storage/IndexedDBBinding.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rt2/core/AsyncTaskSystem.h"
#include "rt2/script/BindingRegistry.h"
#include "rt2/script/ScriptHandles.h"
#include "rt2/script/ScriptString.h"
#include "rt2/script/ValueRef.h"
#include "rt2/script/bindings/BindingUtils.h"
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

// ---- Static functions of the constructor object ----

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

// 1 committed, 0 failed, -1 refused for the origin's quota (the transaction stays open).
VESKO_DB_FUNCTION(kvCommit)
{
    IndexedDB* db = thisDatabase(context, thisObject);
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

// kv_put(store, key, value, noOverwrite): the value is the script's clone bytes (a Uint8Array);
// a text is written as a text.
VESKO_DB_FUNCTION(kvPut)
{
    IndexedDB* db = thisDatabase(context, thisObject);
    if (!db)
        return resultNumber(context, -1);
    const std::string store = argName(context, argc, argv, 0);
    const std::string key = argName(context, argc, argv, 1);
    const bool noOverwrite = argBool(context, argc, argv, 3);
    ValueRef value(context, argc > 2 ? argv[2] : JSValueMakeUndefined(context));
    if (value.typedArrayType(true) != kJSTypedArrayTypeNone) {
        void* bytes = nullptr;
        size_t size = 0;
        value.typedArrayBytes(&bytes, &size);
        return resultNumber(context,
            db->putRecordBytes(
                store, key, std::span<const uint8_t>(static_cast<const uint8_t*>(bytes), size), noOverwrite));
    }
    return resultNumber(context, db->putRecord(store, key, argName(context, argc, argv, 2), noOverwrite));
}

// kv_records(store, lower, upper, lowerOpen, upperOpen, reverse, limit, keysOnly): an array of
// key texts (keys only) or of [key text, value] pairs, each value a Uint8Array of clone bytes or
// the JSON text of an older record; null when the store cannot be read.
VESKO_DB_FUNCTION(kvRecords)
{
    IndexedDB* db = thisDatabase(context, thisObject);
    const bool keysOnly = argBool(context, argc, argv, 7);
    std::optional<std::vector<IndexedDB::RecordRow>> rows = db
        ? db->recordRows(argName(context, argc, argv, 0), argRange(context, argc, argv, 1),
            argBool(context, argc, argv, 5), static_cast<int64_t>(argNumber(context, argc, argv, 6)),
            keysOnly)
        : std::nullopt;
    if (!rows)
        return resultNull(context);
    std::vector<JSValueRef> items;
    items.reserve(rows->size());
    for (const IndexedDB::RecordRow& row : *rows) {
        JSValueRef key = resultText(context, row.key);
        if (keysOnly) {
            items.push_back(key);
            continue;
        }
        JSValueRef value = row.binary
            ? makeTypedArray(context, kJSTypedArrayTypeUint8Array, row.value.data(), row.value.size(), false)
            : resultText(context, row.value);
        if (!value)
            return resultNull(context);
        JSValueRef pair[] = { key, value };
        items.push_back(JSObjectMakeArray(context, 2, pair, nullptr));
    }
    return JSObjectMakeArray(context, items.size(), items.data(), nullptr);
}

VESKO_DB_FUNCTION(kvCount)
{
    IndexedDB* db = thisDatabase(context, thisObject);
    return resultNumber(context,
        db ? static_cast<double>(
            db->countRecords(argName(context, argc, argv, 0), argRange(context, argc, argv, 1)))
           : -1);
}

VESKO_DB_FUNCTION(kvDelete)
{
    IndexedDB* db = thisDatabase(context, thisObject);
    return resultBool(
        context, db && db->deleteRecords(argName(context, argc, argv, 0), argRange(context, argc, argv, 1)));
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
