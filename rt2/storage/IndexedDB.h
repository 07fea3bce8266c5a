#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rt2/core/ObjectRef.h"
#include "rt2/core/object/CoreObject.h"
#include "rt2/core/object/ScriptValue.h"
#include "rt2/storage/ChunkPool.h"
#include "rt2/storage/ConnectionThread.h"
#include "rt2/storage/SqliteHelper.h"

namespace vesko {

// One open indexedDB database: the native object behind instances of the script class
// "indexedDB", which the built-in script turns into the browser's requests, transactions,
// stores and cursors.
//
// A database is one SQLite file, "indexeddb/<origin>/<encoded name>.db" under the work directory
// (each origin's databases apart, as browsers keep them); an object store
// is one table whose key-path column is its primary key, and every record field becomes a
// column of no declared type the first time a record brings it, so values keep their types
// (numbers REAL, booleans 1 or 0, strings TEXT). The record layer's reads, writes and commits
// run on the connection's thread when the script asks for them so (later(); small ones at once
// while that thread is idle); the rest of the SQL runs in the script call; the results
// of requests are posted to the main loop and reach the request object's "onSuccess" (with the
// payload) or "onError" (with false) when the main-thread queue next runs, in the order they
// were posted. Until then the request is script-retained and the connection counted.
//
// Names that scripts give (databases, stores, columns, indexes) never change what a statement
// does: they are quoted identifiers, values are bound parameters, and a database name only
// ever becomes one encoded file name inside the origin's folder ("a/../b" included).
class IndexedDB : public CoreObject {
public:
    struct StoreOptions {
        bool given { false };
        bool autoIncrement { false };
        // The "keyPath" option when it is a string.
        std::optional<std::string> keyPath;
    };
    // A script record: its own property names with their values, in the engine's order.
    using Record = std::vector<std::pair<std::string, ScriptValue>>;

    ~IndexedDB() override = default;
    void createScriptObject(JSContextRef context) override;

    // ---- The script class's static functions ----

    // Opens (creating) the database file; raises its version when `version` (read as an
    // unsigned 32-bit number) is above the stored one, which first posts "onUpgradeNeeded"
    // with the connection; then "onSuccess" with the connection, or "onError" when the file
    // does not open or the name is refused.
    static void open(const std::string& name, int version, CoreObject* request);
    // What open() does before its events: the connection (null when the file does not open or
    // the name is refused, with "QuotaExceededError" as the failure when over the quota), and
    // whether the version was raised.
    struct Connection {
        ObjectRef<IndexedDB> connection;
        bool raised { false };
        std::string failure;
    };
    static Connection connect(const std::string& name, int version);
    static void deleteDatabase(const std::string& name);
    // Byte-wise, the shorter text first on a common prefix: -1, 0 or 1.
    static int cmp(const std::string& a, const std::string& b);
    // The file of database `name` (see databaseFileName), or "" for an empty name or one with NUL.
    static std::string databasePath(const std::string& name);
    // The name of a database's file in its folder: the name with every byte but letters,
    // digits, '-', '_' and a '.' after the first written as %XX (a long one cut, with a hash
    // of the whole name), then ".db". No two names share a file, and no file SQLite makes
    // beside a database ("-journal", "-wal", "-shm", ...) is ever another database's.
    static std::string databaseFileName(std::string_view name);

    // The origin whose databases scripts see from now on ("scheme://host:port", or a package
    // game's identification). Databases of the oldest layout (files right in "databases/") are
    // moved to the first origin set after the change, the start page's, once; those kept by
    // their names as given ("databases/<origin>/<name>") move to their encoded names, each
    // with its journal.
    static void setOrigin(const std::string& origin);
    // The current origin's folder ("" without a work directory).
    static std::string databasesFolder();
    // The current origin's databases with a version, as a JSON array of {"name","version"}
    // in name order: the name a database keeps inside its file (written with its first
    // version), or for an older file the name its file name spells.
    static std::string databases();
    // What one origin's databases may take on disk together; an open or a transaction that
    // would go past it fails with QuotaExceededError. The option "indexedDBQuotaMB" changes it.
    static constexpr int64_t kDefaultQuotaBytes = int64_t(300) << 20;
    static int64_t quotaBytes();
    // The memory kept ready, with its pages already written, for the copies that writes of
    // large values make before they return (ChunkPool), from the first open on: a copy into it
    // runs at memory speed, one into fresh pages may take ten times as long. Bursts larger than
    // it raise it for the next time. The option "indexedDBReserveMB" changes it (0: none).
    static constexpr size_t kDefaultValueReserveBytes = size_t(32) << 20;
    static size_t valueReserveBytes();
    // The bytes the current origin's databases take, their journals included.
    static int64_t usedBytes();
    // How many databases an origin may have.
    static constexpr size_t kMaxDatabases = 100;

    // ---- Connection functions (no event) ----

    void createObjectStore(const std::string& store, const StoreOptions& options);
    void deleteObjectStore(const std::string& store);
    void close();
    bool objectStore(const std::string& store);
    std::string getKeyPath(const std::string& store);
    void createIndex(
        const std::string& store, const std::string& name, const std::string& keyPath, bool unique);
    void deleteIndex(const std::string& store, const std::string& name);

    // ---- Requests (an event each, except with an empty store name) ----

    void add(const std::string& store, CoreObject* request, const Record& record);
    void put(const std::string& store, CoreObject* request, const std::string& keyPath, const Record& record);
    // Only a string key is looked up; the payload is the row text, "" when nothing matched.
    void get(
        const std::string& store, CoreObject* request, const std::string& keyPath, const ScriptValue& key);
    void deleteRecord(const std::string& store, CoreObject* request, const ScriptValue& key);
    void clear(const std::string& store, CoreObject* request);
    // Counts every row for an empty key, else the rows whose primary key equals it.
    void count(const std::string& store, CoreObject* request, const std::string& key);
    // The rows texts of one column (the key path; every column when empty) or of whole rows.
    void openKeyCursor(const std::string& store, CoreObject* request, const std::string& keyPath);
    void openCursor(const std::string& store, CoreObject* request);

    // ---- The record layer the built-in script's indexedDB runs on ----
    //
    // Every object store is one table "r:<store>" of (k TEXT PRIMARY KEY, v TEXT): k is the
    // script's encoding of the key, whose byte order is the key order; v the script's encoding
    // of the value. The script keeps each store's description (key path, key generator,
    // indexes) as a JSON text in the table of stores. A transaction of the script is one SQLite
    // transaction, so its writes land together or not at all. Key bounds given as "" are open.

    // The stores' rows as a JSON array of {"name","meta"} (meta the text the script stored);
    // only reads, so a database without stores yet writes nothing here.
    std::string recordStores();
    // Makes the table of stores and the store's table when missing, within the transaction.
    bool setRecordStore(const std::string& store, const std::string& meta);
    bool deleteRecordStore(const std::string& store);
    bool begin();
    enum class CommitResult { Committed = 1, Failed = 0, OverQuota = -1 };
    // OverQuota, leaving the transaction open, when the origin's databases would be past their
    // quota with it.
    CommitResult commit();
    void rollback();
    int64_t version();
    // Also keeps the database's name inside its file, for databases().
    bool setVersion(int64_t version);
    // 1 written, 0 refused because the key exists and `noOverwrite`, -1 failed. Values are the
    // script's structured-clone bytes (a BLOB); records written before them hold a JSON text,
    // which stays readable.
    int putRecord(
        const std::string& store, const std::string& key, const std::string& value, bool noOverwrite);
    int putRecordBytes(
        const std::string& store, const std::string& key, std::span<const uint8_t> value, bool noOverwrite);
    // The same with the value's bytes in chunks (a large value packed natively).
    int putRecordChunks(
        const std::string& store, const std::string& key, const ChunkedBytes& value, bool noOverwrite);
    std::optional<std::string> getRecord(const std::string& store, const std::string& key);
    struct Range {
        std::string lower;
        std::string upper;
        bool lowerOpen { false };
        bool upperOpen { false };
    };
    // At most `limit` records (0: every one) in key order (reversed on request), as a JSON
    // array of [key, value] pairs (values as stored; keys alone when `keysOnly`).
    std::optional<std::string> records(
        const std::string& store, const Range& range, bool reverse, int64_t limit, bool keysOnly);
    // One record as read: its key text and its value, bytes (`binary`) or an older JSON text.
    struct RecordRow {
        std::string key;
        std::string value;
        bool binary { false };
    };
    // The same records as records(), as rows.
    std::optional<std::vector<RecordRow>> recordRows(
        const std::string& store, const Range& range, bool reverse, int64_t limit, bool keysOnly);
    int64_t countRecords(const std::string& store, const Range& range);
    bool deleteRecords(const std::string& store, const Range& range);
    // The tables of stores made before the record layer (a column per field), as a JSON array
    // of {"name","keyPath","rows":[row objects],"indexes":[{"name","column","unique"}]}.
    std::string legacyStores();
    bool dropLegacyStore(const std::string& name);

    // Runs `work` (which calls the record layer above) on the connection's own thread after the
    // work given before, then `completion` on the main loop, which holds the connection until
    // it ran. Every other call made on the main thread first waits for the work given before.
    //
    // Small work (a record or two of a few kilobytes) runs at once on the calling (main) thread
    // instead while the connection's thread is idle: handing it over and back would cost more
    // than the work, and a page that awaits each small request would wait for that round trip
    // every time. Its completion still comes on the main loop, after those of the work before.
    void later(std::function<void()> work, std::function<void()> completion, bool small = false);

    // Whether the connection's thread has nothing queued or running (main thread calls then
    // use the handle without waiting).
    bool threadIdle() const { return m_thread->isIdle(); }

    // The records recordRows() would read when their values add up to at most `bytes`, read in
    // the same statement as their lengths (a larger value is never read): `fits` false when they
    // do not (`rows` then empty) or the store cannot be read.
    struct RowsWithin {
        bool fits { false };
        std::vector<RecordRow> rows;
    };
    RowsWithin recordRowsWithin(const std::string& store, const Range& range, bool reverse, int64_t limit,
        bool keysOnly, size_t bytes);

    // The handle while the database is open; on the main thread once the connection's thread
    // is idle.
    sqlite3* handle();

private:
    IndexedDB(sqlite3* handle, std::string path, std::string name)
        : m_handle(handle)
        , m_path(std::move(path))
        , m_name(std::move(name))
    {
    }

    // Inserts the record; false when a name is unusable or the statement fails.
    bool insert(const std::string& store, const Record& record);
    // Adds the record's columns that the table lacks.
    bool addMissingColumns(const std::string& store, const Record& record);

    enum class Outcome { Failure, Success };
    void postResult(CoreObject* request, Outcome outcome);
    void postResult(CoreObject* request, std::string text);
    void postCount(CoreObject* request, int64_t count);

    sqlite3* m_handle;
    std::string m_path;
    std::string m_name;
    // Where a chunked value is laid out whole for its statement; kept between writes up to a
    // size, so that its pages are not faulted in again for every value. Used by whichever
    // thread holds the handle.
    std::vector<uint8_t> m_valueBytes;
    std::unique_ptr<ConnectionThread> m_thread { std::make_unique<ConnectionThread>() };
};

// A script value as a statement value: numbers as REAL, booleans as 1 or 0, strings as TEXT;
// nothing for any other kind.
std::optional<SqlValue> sqlValueOf(const ScriptValue& value);

} // namespace vesko
