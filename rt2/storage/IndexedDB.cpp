/*
 * Backs the script IndexedDB object with one SQLite file per database, kept in a folder per origin
 * under the work directory. The static functions move older folder layouts into place, turn names
 * into file names, enforce the database count and the byte quota, and open connections; open()
 * then queues the upgrade and success events. A connection's methods reach SQLite through
 * handle(), which first waits for the connection's worker thread to go idle. They answer script
 * request objects through post(), which queues the callback on the main loop and holds both
 * request and connection until it runs. Two layouts live side by side: legacy tables with one
 * column per record property, and a record layer of "r:" key/value tables listed in a stores
 * table.
 */
#include "rt2/storage/IndexedDB.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unordered_set>
#include <variant>

#include "platform/foundation/AsciiText.h"
#include "rt2/core/AsyncTaskSystem.h"
#include "rt2/core/ObjectRef.h"
#include "rt2/core/RuntimeOptionTable.h"
#include "rt2/core/object/ScriptRef.h"
#include "rt2/script/InternedNames.h"
#include "rt2/script/bindings/storage/IndexedDBBinding.h"
#include "rt2/storage/SqliteLibrary.h"
#include "rt2/storage/StorageEnvironment.h"

namespace vesko {

namespace {

// Chooses the script method: onSuccess, onError or onUpgradeNeeded.
enum class Event { Success, Failure, UpgradeNeeded };
using Payload = std::variant<std::monostate, std::string, double, ObjectRef<IndexedDB>>;

// An empty payload becomes the empty string rather than undefined, so postResult's plain success
// passes "".
ScriptValue payloadValue(const Payload& payload)
{
    if (const std::string* text = std::get_if<std::string>(&payload))
        return ScriptValue::fromString(*text);
    if (const double* number = std::get_if<double>(&payload))
        return ScriptValue::fromNumber(*number);
    if (const auto* connection = std::get_if<ObjectRef<IndexedDB>>(&payload))
        return ScriptValue::fromObject(connection->get());
    return ScriptValue::fromString("", 0);
}

// Queues one event for the request: it holds the request (script-retained) and the connection
// until it has run.
void post(CoreObject* request, IndexedDB* connection, Event event, Payload payload)
{
    // The captured references keep the request and the connection alive until the event has run; a
    // null connection is allowed, as on open's failure path.
    AsyncTaskSystem::postToMainLoop(
        [request = ScriptRef<CoreObject>(request), hold = ObjectRef<IndexedDB>(connection), event,
            payload = std::move(payload)] {
            // A request reference that is empty by the time the loop runs drops the event.
            if (!request)
                return;
            switch (event) {
            case Event::UpgradeNeeded: {
                ScriptValue argument = payloadValue(payload);
                CoreObject::callScriptMethod(
                    request.get(), ScriptValue::Undefined, "onUpgradeNeeded", 1, &argument);
                break;
            }
            case Event::Success: {
                ScriptValue argument = payloadValue(payload);
                CoreObject::callScriptMethodByIndex(
                    request.get(), ScriptValue::Undefined, NameOnSuccess, 1, &argument);
                break;
            }
            case Event::Failure:
                // A reason when there is one (a quota), else false.
                if (const std::string* reason = std::get_if<std::string>(&payload))
                    request->invokeByIndex(NameOnError, std::string_view(*reason));
                else
                    request->invokeByIndex(NameOnError, false);
                break;
            }
        });
}

// Only these three types are stored; objects, arrays, undefined and null properties are skipped
// rather than refused.
bool isBindable(const ScriptValue& value)
{
    uint32_t type = value.type();
    return type == ScriptValue::Number || type == ScriptValue::Bool || type == ScriptValue::String;
}

// Only ASCII letters fold, so two property names differing only in ASCII case count as one column.
std::string lowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    }
    return lower;
}

// The record's properties that become columns; false when one of them has a name no column
// can have.
bool writableProperties(
    const IndexedDB::Record& record, std::vector<const IndexedDB::Record::value_type*>* out)
{
    // A skipped value does not stop the scan, but one unusable name rejects the whole record.
    for (const auto& property : record) {
        if (!isBindable(property.second))
            continue;
        if (!SqliteHelper::isUsableName(property.first))
            return false;
        out->push_back(&property);
    }
    return true;
}

} // namespace

// Booleans become the integers 1 and 0, numbers stay doubles, strings stay text; any other type
// has no SQL value.
std::optional<SqlValue> sqlValueOf(const ScriptValue& value)
{
    switch (value.type()) {
    case ScriptValue::Number:
        return SqlValue(value.payload.number);
    case ScriptValue::Bool:
        return SqlValue(static_cast<int64_t>(value.payload.bits ? 1 : 0));
    case ScriptValue::String:
        return SqlValue(value.toString());
    default:
        return std::nullopt;
    }
}

void IndexedDB::createScriptObject(JSContextRef context)
{
    CoreObject::makeScriptWrapper(context, indexedDBClass(), this);
}

// Small work on an idle thread runs at once on the calling thread, skipping the hop to the worker;
// the completion is still posted to the main loop rather than run inline.
void IndexedDB::later(std::function<void()> work, std::function<void()> completion, bool small)
{
    if (small && m_thread->isIdle()) {
        if (work)
            work();
        AsyncTaskSystem::postToMainLoop(
            [hold = ObjectRef<IndexedDB>(this), completion = std::move(completion)] {
                if (completion)
                    completion();
            });
        return;
    }
    // Otherwise the worker runs the work and then the completion; the captured reference keeps the
    // connection alive until the completion is done.
    m_thread->post(std::move(work), [hold = ObjectRef<IndexedDB>(this), completion = std::move(completion)] {
        if (completion)
            completion();
    });
}

sqlite3* IndexedDB::handle()
{
    // Waiting first means SQL issued here never overlaps work that later() handed to the worker.
    m_thread->waitIdle();
    // The runtime's stop closes every handle; a connection that outlived it has none.
    if (m_handle && !SqliteHelper::isOpen(m_handle))
        m_handle = nullptr;
    return m_handle;
}

// ---- Databases ----

namespace {

// One origin shared by every connection; setOrigin writes it, and each folder function reads it.
std::string& currentOrigin()
{
    static std::string origin;
    return origin;
}

// An origin as one plain folder name: letters, digits, '-', '_' and '.' stay, anything else is
// written as %XX (so "http://a:80" is "http%3A%2F%2Fa%3A80").
std::string originFolderName(const std::string& origin)
{
    // An empty result becomes "%00", so an empty origin still gets a folder of its own.
    std::string name = platform::plainFileName(origin);
    return name.empty() ? std::string("%00") : name;
}

// Every database file ends in this, and no file SQLite makes beside a database does: those
// are the database's name followed by "-journal", "-wal", "-shm" or "-mj" and hex digits.
constexpr std::string_view kDatabaseExtension = ".db";
// Longer encoded names end in a hash of the whole name, so that they stay within what a file
// system takes for one name.
constexpr size_t kMaxPlainNameBytes = 200;

// FNV-1a: the same on every build, as names on disk must be.
uint64_t stableHash(std::string_view text)
{
    // Each byte is XORed in, then the hash is multiplied, wrapping at 64 bits.
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

bool hasSuffix(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Whether the file starts as every SQLite database does (an empty file is none).
bool startsAsDatabase(const std::filesystem::path& file)
{
    // sizeof kHeader counts the text's terminating zero, so 16 bytes are read and that zero must
    // match as well.
    static constexpr char kHeader[] = "SQLite format 3";
    char bytes[sizeof kHeader] = {};
    FILE* stream = std::fopen(file.c_str(), "rb");
    if (!stream)
        return false;
    const size_t read = std::fread(bytes, 1, sizeof bytes, stream);
    std::fclose(stream);
    return read == sizeof bytes && std::memcmp(bytes, kHeader, sizeof bytes) == 0;
}

// The folder where databases were kept by their names as given: "save" beside SQLite's
// "save-journal", which a database of that name was.
std::string namedDatabasesFolder(const std::string& workDirectory)
{
    return workDirectory + "databases/" + originFolderName(currentOrigin()) + "/";
}

// Moves the databases of the folder that kept them by their names to their encoded names, each
// with its journal, write-ahead log and shared index (those first: a database that meets its
// journal again after an interrupted move rolls it back as SQLite would have). A file that
// starts as a database is one, whatever its name; a database already at its new name stays
// where it is.
void moveNamedDatabases(const std::string& from, const std::string& to)
{
    std::error_code error;
    std::vector<std::filesystem::path> databases;
    // An error ends the scan; a folder that does not exist fails at once and nothing moves.
    for (std::filesystem::directory_iterator it(from, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error) && startsAsDatabase(it->path()))
            databases.push_back(it->path());
    }
    if (error || databases.empty())
        return;
    std::filesystem::create_directories(to, error);
    for (const std::filesystem::path& database : databases) {
        // A plain name such as "save" becomes "save.db".
        const std::string target = to + IndexedDB::databaseFileName(database.filename().string());
        // The file stays at its old name, which also keeps the old folder from being removed
        // below.
        if (std::filesystem::exists(target, error))
            continue;
        bool moved = true;
        for (const char* suffix : { "-journal", "-wal", "-shm" }) {
            std::filesystem::path companion(database.string() + suffix);
            // A companion that is itself a database is skipped here, since it is also in the list
            // as a database of its own.
            if (!std::filesystem::is_regular_file(companion, error) || startsAsDatabase(companion))
                continue;
            std::filesystem::rename(companion, target + suffix, error);
            // Any failed companion rename keeps the database at its old name.
            moved = moved && !error;
        }
        if (moved)
            std::filesystem::rename(database, target, error);
    }
    // Removing a folder that still holds files fails, and the error is absorbed.
    std::filesystem::remove(from, error); // only when nothing is left
}

} // namespace

// Must run before any other database function, since they all read the origin it stores. Files
// move in two steps: top-level files into the named folder of this origin, then named databases
// into the encoded folder.
void IndexedDB::setOrigin(const std::string& origin)
{
    currentOrigin() = origin;
    std::string workDirectory = StorageEnvironment::current().workDirectory();
    if (workDirectory.empty())
        return;
    // The oldest layout kept every database right in the databases folder; nothing writes there
    // any more, so the first origin to start after the change takes them all, once.
    std::error_code error;
    std::filesystem::path root(workDirectory + "databases");
    std::vector<std::filesystem::path> files;
    // Only regular files at the top level move; origin folders inside are skipped.
    for (std::filesystem::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error))
            files.push_back(it->path());
    }
    std::filesystem::path named(namedDatabasesFolder(workDirectory));
    if (!files.empty())
        std::filesystem::create_directories(named, error);
    for (const std::filesystem::path& file : files) {
        std::filesystem::path destination = named / file.filename();
        // A file whose name is already taken in the named folder stays where it is.
        if (!std::filesystem::exists(destination, error))
            std::filesystem::rename(file, destination, error);
    }
    // Runs on every call; when the named folder does not exist it returns at once.
    moveNamedDatabases(named.string(), databasesFolder());
}

std::string IndexedDB::databasesFolder()
{
    std::string workDirectory = StorageEnvironment::current().workDirectory();
    // An empty folder answer tells each caller there is no storage.
    if (workDirectory.empty())
        return {};
    return workDirectory + "indexeddb/" + originFolderName(currentOrigin()) + "/";
}

std::string IndexedDB::databaseFileName(std::string_view name)
{
    // A long name is cut and marked: a 300-byte encoded name becomes 200 bytes, '~' and 16 hex
    // digits, then ".db", 220 bytes in all.
    std::string file = platform::plainFileName(name);
    if (file.size() > kMaxPlainNameBytes) {
        // '~' is no character of an encoded name: these never meet one.
        static constexpr char hex[] = "0123456789abcdef";
        file.resize(kMaxPlainNameBytes);
        file += '~';
        // The hash covers the original name, not the cut one, so two long names sharing their
        // first 200 encoded bytes still differ.
        const uint64_t hash = stableHash(name);
        // Shifts from 60 down to 0 in steps of 4 give 16 digits, most significant first.
        for (int shift = 60; shift >= 0; shift -= 4)
            file += hex[(hash >> shift) & 15];
    }
    file += kDatabaseExtension;
    return file;
}

namespace {

// A whole number of megabytes from the storage option `name` within [least, most]; none when the
// option is missing, not a whole number or out of range (an empty text reads as 0).
// A value the table does not take counts as none.
std::optional<int64_t> optionMegabytes(const RuntimeOptionSpec& megabytes)
{
    std::optional<std::string> value = StorageEnvironment::current().option(megabytes.key);
    if (!value || !megabytes.accepts(*value))
        return std::nullopt;
    return static_cast<int64_t>(std::strtoll(value->c_str(), nullptr, 10));
}

} // namespace

size_t IndexedDB::valueReserveBytes()
{
    // Megabytes become bytes by a shift of 20: 64 gives 67108864. An accepted 0 makes the reserve
    // 0, which connect treats as nothing to warm.
    if (auto megabytes = optionMegabytes(option::indexedDBReserveMB))
        return static_cast<size_t>(*megabytes) << 20;
    return kDefaultValueReserveBytes;
}

int64_t IndexedDB::quotaBytes()
{
    if (auto megabytes = optionMegabytes(option::indexedDBQuotaMB))
        return *megabytes << 20;
    return kDefaultQuotaBytes;
}

int64_t IndexedDB::usedBytes()
{
    // Every regular file counts, journals and write-ahead logs included, not just the databases.
    std::string folder = databasesFolder();
    int64_t total = 0;
    std::error_code error;
    if (folder.empty())
        return 0;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file(error))
            total += static_cast<int64_t>(it->file_size(error));
    }
    return total;
}

std::string IndexedDB::databasePath(const std::string& name)
{
    // The name becomes a file name in the origin's databases folder, and nothing else: every
    // byte that could make it more ('/', a leading '.') is written as %XX.
    if (name.empty() || name.find('\0') != std::string::npos)
        return {};
    std::string folder = databasesFolder();
    if (folder.empty())
        return {};
    return folder + databaseFileName(name);
}

IndexedDB::Connection IndexedDB::connect(const std::string& name, int version)
{
    Connection result;
    std::string path = databasePath(name);
    sqlite3* db = nullptr;
    if (!path.empty()) {
        std::error_code error;
        // The folder is made before the existence test so that the count below can scan it.
        std::filesystem::create_directories(databasesFolder(), error);
        // A new database counts against the origin's number of databases.
        bool isNew = !std::filesystem::exists(path, error);
        size_t count = 0;
        if (isNew) {
            // Only ".db" files count, so journals and logs do not take database slots.
            for (std::filesystem::directory_iterator it(databasesFolder(), error), end; !error && it != end;
                 it.increment(error)) {
                std::string file = it->path().filename().string();
                if (it->is_regular_file(error) && hasSuffix(file, kDatabaseExtension))
                    ++count;
            }
        }
        // Usage is measured before the new file exists; a folder already at the count limit or at
        // the quota gets no new database.
        if (isNew && (count >= kMaxDatabases || usedBytes() >= quotaBytes())) {
            result.failure = "QuotaExceededError";
            return result;
        }
        // A failed open leaves db null, which yields a result with no failure text.
        SqliteHelper::open(path, &db);
    }
    if (!db)
        return result;
    // SQLite reads the file only when asked: a file that is no database fails here.
    int64_t current = 0;
    // Reading the version makes SQLite read the header, so a file that is no database fails here
    // and is closed.
    if (!SqliteHelper::exec(db, "PRAGMA user_version;", {},
            [&](sqlite3_stmt* row) { current = sqlite().sqlite3_column_int64(row, 0); })) {
        SqliteHelper::close(db);
        return result;
    }
    // The version goes through uint32_t: -1 is asked for as 4294967295.
    const int64_t requested = static_cast<uint32_t>(version);
    // An equal or higher stored version opens as it is; only a lower one is raised and reported.
    result.raised = current < requested;
    if (result.raised)
        SqliteHelper::setUserVersion(db, requested);
    // adopt takes over the reference of the new object without adding one.
    result.connection = ObjectRef<IndexedDB>::adopt(new IndexedDB(db, path, name));
    if (const size_t reserve = valueReserveBytes())
        ChunkPool::shared().warm(reserve);
    return result;
}

void IndexedDB::open(const std::string& name, int version, CoreObject* request)
{
    if (!request)
        return;
    Connection opened = connect(name, version);
    // Quota failures reach onError as their text, any other failure as false.
    if (!opened.connection) {
        if (opened.failure.empty())
            post(request, nullptr, Event::Failure, {});
        else
            post(request, nullptr, Event::Failure, opened.failure);
        return;
    }
    // The upgrade event is queued before the success event, and both carry the same connection.
    if (opened.raised)
        post(request, opened.connection.get(), Event::UpgradeNeeded, opened.connection);
    post(request, opened.connection.get(), Event::Success, opened.connection);
}

void IndexedDB::deleteDatabase(const std::string& name)
{
    // Nothing is posted: there is no request to answer.
    std::string path = databasePath(name);
    if (path.empty())
        return;
    // A journal left behind would be replayed into a new database of the same name.
    std::error_code error;
    // The empty suffix is the database itself, removed along with its journal, log and shared
    // index.
    for (const char* suffix : { "", "-journal", "-wal", "-shm" }) {
        std::filesystem::path file(path + suffix);
        if (std::filesystem::is_regular_file(file, error))
            std::filesystem::remove(file, error);
    }
}

// Bytes compare first and a shared prefix puts the shorter string first: "ab" against "abc" gives
// -1.
int IndexedDB::cmp(const std::string& a, const std::string& b)
{
    size_t common = std::min(a.size(), b.size());
    int order = std::memcmp(a.data(), b.data(), common);
    if (order == 0)
        order = a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// ---- Schema ----

void IndexedDB::createObjectStore(const std::string& store, const StoreOptions& options)
{
    // Without a key path, or with an empty one, the key column is "id".
    std::string keyPath = options.keyPath && !options.keyPath->empty() ? *options.keyPath : "id";
    if (!SqliteHelper::isUsableName(store) || !SqliteHelper::isUsableName(keyPath))
        return;
    // The table has the key column alone; other columns are added as records bring them. An
    // existing store makes the CREATE fail without any report.
    SqliteHelper::exec(handle(),
        "CREATE TABLE " + SqliteHelper::quoteName(store) + " (" + SqliteHelper::quoteName(keyPath)
            + " PRIMARY KEY)");
}

void IndexedDB::deleteObjectStore(const std::string& store)
{
    if (SqliteHelper::isUsableName(store))
        SqliteHelper::exec(handle(), "DROP TABLE " + SqliteHelper::quoteName(store));
}

void IndexedDB::close()
{
    // handle() waits for the worker first; clearing m_handle makes later calls find no handle.
    SqliteHelper::close(handle());
    m_handle = nullptr;
}

bool IndexedDB::objectStore(const std::string& store)
{
    return SqliteHelper::tableExists(handle(), store);
}

std::string IndexedDB::getKeyPath(const std::string& store)
{
    return SqliteHelper::getPrimaryKey(handle(), store);
}

void IndexedDB::createIndex(
    const std::string& store, const std::string& name, const std::string& keyPath, bool unique)
{
    if (!SqliteHelper::isUsableName(store) || !SqliteHelper::isUsableName(name)
        || !SqliteHelper::isUsableName(keyPath))
        return;
    // Stores get their columns as records bring them; an index made before any record has the
    // field needs its column now.
    SqliteHelper::addColumn(handle(), store, keyPath);
    // UNIQUE is added only when asked for; the index covers the single key-path column.
    SqliteHelper::exec(handle(),
        std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX " + SqliteHelper::quoteName(name) + " ON "
            + SqliteHelper::quoteName(store) + " (" + SqliteHelper::quoteName(keyPath) + ")");
}

void IndexedDB::deleteIndex(const std::string& store, const std::string& name)
{
    // The store is only checked for being non-empty: SQLite index names belong to the whole
    // database, so DROP INDEX needs no table.
    if (!store.empty() && SqliteHelper::isUsableName(name))
        SqliteHelper::exec(handle(), "DROP INDEX " + SqliteHelper::quoteName(name));
}

// ---- Records ----

bool IndexedDB::addMissingColumns(const std::string& store, const Record& record)
{
    std::vector<const Record::value_type*> properties;
    if (!writableProperties(record, &properties))
        return false;
    std::unordered_set<std::string> columns;
    // The table name is bound as a parameter, and each existing column name is kept in lower case
    // for the test below.
    SqliteHelper::exec(handle(), "SELECT name FROM pragma_table_info(?)", { store }, [&](sqlite3_stmt* row) {
        const unsigned char* name = sqlite().sqlite3_column_text(row, 0);
        if (name)
            columns.insert(lowerAscii(std::string_view(reinterpret_cast<const char*>(name),
                static_cast<size_t>(sqlite().sqlite3_column_bytes(row, 0)))));
    });
    // A table always has at least its key column, so no columns means no table.
    if (columns.empty())
        return false; // no such table
    for (const auto* property : properties) {
        // insert().second is true only for a new name, so a column is added once even when the
        // record holds names that differ only in case.
        if (columns.insert(lowerAscii(property->first)).second)
            SqliteHelper::exec(handle(),
                "ALTER TABLE " + SqliteHelper::quoteName(store) + " ADD COLUMN "
                    + SqliteHelper::quoteName(property->first));
    }
    return true;
}

// The values can be dereferenced safely because writableProperties kept only properties that have
// an SQL value.
bool IndexedDB::insert(const std::string& store, const Record& record)
{
    std::vector<const Record::value_type*> properties;
    if (!writableProperties(record, &properties) || !addMissingColumns(store, record))
        return false;
    std::string columns;
    std::string placeholders;
    std::vector<SqlValue> values;
    for (const auto* property : properties) {
        // An empty values list marks the first column, which gets no comma before it.
        if (!values.empty()) {
            columns.push_back(',');
            placeholders.push_back(',');
        }
        columns.append(SqliteHelper::quoteName(property->first));
        placeholders.push_back('?');
        values.push_back(*sqlValueOf(property->second));
    }
    return SqliteHelper::exec(handle(),
        "INSERT INTO " + SqliteHelper::quoteName(store) + " (" + columns + ") VALUES (" + placeholders + ")",
        values);
}

void IndexedDB::add(const std::string& store, CoreObject* request, const Record& record)
{
    // An empty store name or record returns without posting any event.
    if (store.empty() || record.empty())
        return;
    postResult(request, insert(store, record) ? Outcome::Success : Outcome::Failure);
}

void IndexedDB::put(
    const std::string& store, CoreObject* request, const std::string& keyPath, const Record& record)
{
    if (store.empty())
        return;
    std::optional<SqlValue> key;
    // If several properties match the key path, the last one wins; a key of a type without an SQL
    // value leaves key empty.
    for (const auto& [name, value] : record) {
        if (name == keyPath)
            key = sqlValueOf(value);
    }
    bool exists = false;
    if (key) {
        std::string row;
        SqliteHelper::getRecord(handle(), store, keyPath, *key, &row);
        // An empty row text is taken to mean no record with this key.
        exists = !row.empty();
    }
    // With no usable key, or no row for it, the record is inserted as new.
    if (!exists) {
        postResult(request, insert(store, record) ? Outcome::Success : Outcome::Failure);
        return;
    }
    std::vector<const Record::value_type*> properties;
    if (!writableProperties(record, &properties) || !addMissingColumns(store, record)) {
        postResult(request, Outcome::Failure);
        return;
    }
    std::string assignments;
    std::vector<SqlValue> values;
    for (const auto* property : properties) {
        // The key column is left out of SET because it is the WHERE clause's match.
        if (property->first == keyPath)
            continue;
        if (!values.empty())
            assignments.push_back(',');
        assignments.append(SqliteHelper::quoteName(property->first) + " = ?");
        values.push_back(*sqlValueOf(property->second));
    }
    // A record of its key alone has nothing to change.
    if (values.empty()) {
        postResult(request, Outcome::Success);
        return;
    }
    // The key goes last, matching the final placeholder after the SET values.
    values.push_back(*key);
    bool ok = SqliteHelper::exec(handle(),
        "UPDATE " + SqliteHelper::quoteName(store) + " SET " + assignments + " WHERE "
            + SqliteHelper::quoteName(keyPath) + " = ?",
        values);
    postResult(request, ok ? Outcome::Success : Outcome::Failure);
}

void IndexedDB::get(
    const std::string& store, CoreObject* request, const std::string& keyPath, const ScriptValue& key)
{
    if (store.empty())
        return;
    std::string row;
    // Only string keys are looked up; any other key type fails.
    if (key.type() != ScriptValue::String
        || !SqliteHelper::getRecord(handle(), store, keyPath, SqlValue(key.toString()), &row)) {
        postResult(request, Outcome::Failure);
        return;
    }
    postResult(request, std::move(row));
}

void IndexedDB::deleteRecord(const std::string& store, CoreObject* request, const ScriptValue& key)
{
    if (store.empty())
        return;
    // Any key type with an SQL value is accepted; the column comes from the table's primary key
    // each time.
    std::optional<SqlValue> value = sqlValueOf(key);
    bool ok = false;
    if (value && SqliteHelper::isUsableName(store)) {
        std::string column = getKeyPath(store);
        ok = SqliteHelper::exec(handle(),
            "DELETE FROM " + SqliteHelper::quoteName(store) + " WHERE " + SqliteHelper::quoteName(column)
                + " = ?",
            { *value });
    }
    postResult(request, ok ? Outcome::Success : Outcome::Failure);
}

void IndexedDB::clear(const std::string& store, CoreObject* request)
{
    if (store.empty())
        return;
    // DELETE without WHERE empties the table and keeps its columns.
    bool ok = SqliteHelper::isUsableName(store)
        && SqliteHelper::exec(handle(), "DELETE FROM " + SqliteHelper::quoteName(store));
    postResult(request, ok ? Outcome::Success : Outcome::Failure);
}

void IndexedDB::count(const std::string& store, CoreObject* request, const std::string& key)
{
    // Unlike the other record calls, a null request returns here before any SQL runs.
    if (!request || store.empty())
        return;
    int64_t rows = 0;
    // The count reaches the script as a number, through postCount.
    if (SqliteHelper::count(handle(), store, getKeyPath(store), key, &rows))
        postCount(request, rows);
    else
        postResult(request, Outcome::Failure);
}

void IndexedDB::openKeyCursor(const std::string& store, CoreObject* request, const std::string& keyPath)
{
    if (store.empty())
        return;
    std::string rows;
    if (SqliteHelper::getRows(handle(), store, keyPath, &rows))
        postResult(request, std::move(rows));
    else
        postResult(request, Outcome::Failure);
}

void IndexedDB::openCursor(const std::string& store, CoreObject* request)
{
    // An empty key path asks getRows for the whole rows.
    openKeyCursor(store, request, "");
}

// ---- The record layer ----

namespace {

// Lists each record store by name, with the script's metadata text.
constexpr const char* kStoresTable = "__vesko_stores";
// One row: the database's name as the script gave it.
constexpr const char* kNameTable = "__vesko_database";

std::string recordTable(const std::string& store)
{
    // Record tables are the store's name after "r:", which keeps them apart from legacy tables of
    // the same name.
    return SqliteHelper::quoteName("r:" + store);
}

// The WHERE clause of a key range with its values appended to `values`.
std::string rangeCondition(const IndexedDB::Range& range, std::vector<SqlValue>* values)
{
    // An empty bound means no bound: a lower "a" that is open and an upper "m" that is closed give
    // " WHERE k > ? AND k <= ?" with the values "a" and "m".
    std::string condition;
    if (!range.lower.empty()) {
        condition += range.lowerOpen ? "k > ?" : "k >= ?";
        values->push_back(range.lower);
    }
    if (!range.upper.empty()) {
        condition += condition.empty() ? "" : " AND ";
        condition += range.upperOpen ? "k < ?" : "k <= ?";
        values->push_back(range.upper);
    }
    return condition.empty() ? std::string() : " WHERE " + condition;
}

std::string columnText(sqlite3_stmt* row, int column)
{
    // SQL NULL reads as an empty string; the byte count keeps any zero bytes inside the text.
    const unsigned char* text = sqlite().sqlite3_column_text(row, column);
    return text ? std::string(reinterpret_cast<const char*>(text),
               static_cast<size_t>(sqlite().sqlite3_column_bytes(row, column)))
                : std::string();
}

} // namespace

std::string IndexedDB::recordStores()
{
    // Only read: the table is made by the first store's write, inside its transaction, so that
    // opening a new database commits (and syncs) nothing on the page's thread.
    std::string out = "[";
    bool exists = false;
    // A failed check answers "[]" as if there were no stores.
    if (!SqliteHelper::exec(handle(), "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?",
            { std::string(kStoresTable) }, [&](sqlite3_stmt*) { exists = true; }))
        return "[]";
    if (exists)
        SqliteHelper::exec(handle(), std::string("SELECT name, meta FROM ") + kStoresTable + " ORDER BY name",
            {}, [&](sqlite3_stmt* row) {
                // A size above 1 means an object is already written after '['.
                if (out.size() > 1)
                    out.push_back(',');
                out += "{\"name\":";
                appendJsonString(&out, columnText(row, 0));
                out += ",\"meta\":";
                appendJsonString(&out, columnText(row, 1));
                out.push_back('}');
            });
    out.push_back(']');
    return out;
}

namespace {

bool makeStoresTable(sqlite3* handle)
{
    return SqliteHelper::exec(handle,
        std::string("CREATE TABLE IF NOT EXISTS ") + kStoresTable + " (name TEXT PRIMARY KEY, meta TEXT)");
}

} // namespace

// Makes the stores table, then the store's table, then records its metadata; the chain stops at
// the first failure. For an existing store the metadata is replaced.
bool IndexedDB::setRecordStore(const std::string& store, const std::string& meta)
{
    if (!SqliteHelper::isUsableName(store))
        return false;
    return makeStoresTable(handle())
        && SqliteHelper::exec(handle(),
            "CREATE TABLE IF NOT EXISTS " + recordTable(store)
                + " (k TEXT PRIMARY KEY, v TEXT) WITHOUT ROWID")
        && SqliteHelper::exec(handle(),
            std::string("INSERT OR REPLACE INTO ") + kStoresTable + " (name, meta) VALUES (?, ?)",
            { store, meta });
}

bool IndexedDB::deleteRecordStore(const std::string& store)
{
    if (!SqliteHelper::isUsableName(store))
        return false;
    // The stores table is made before its DELETE, so a database that never had one does not fail
    // here.
    return SqliteHelper::exec(handle(), "DROP TABLE IF EXISTS " + recordTable(store))
        && makeStoresTable(handle())
        && SqliteHelper::exec(
            handle(), std::string("DELETE FROM ") + kStoresTable + " WHERE name = ?", { store });
}

bool IndexedDB::begin()
{
    // IMMEDIATE takes the write lock at the start, not at the first write.
    return SqliteHelper::exec(handle(), "BEGIN IMMEDIATE");
}

IndexedDB::CommitResult IndexedDB::commit()
{
    // Inside the transaction the page count is the database's size with its writes; the
    // origin's other files count as they are.
    int64_t pages = 0;
    int64_t pageSize = 0;
    SqliteHelper::exec(handle(), "PRAGMA page_count", {},
        [&](sqlite3_stmt* row) { pages = sqlite().sqlite3_column_int64(row, 0); });
    SqliteHelper::exec(handle(), "PRAGMA page_size", {},
        [&](sqlite3_stmt* row) { pageSize = sqlite().sqlite3_column_int64(row, 0); });
    std::error_code error;
    int64_t own = 0;
    for (const char* suffix : { "", "-journal", "-wal" }) {
        std::uintmax_t size = std::filesystem::file_size(m_path + suffix, error);
        if (!error)
            own += static_cast<int64_t>(size);
    }
    // Over quota, it returns without COMMIT or ROLLBACK, so the transaction is still open.
    if (usedBytes() - own + pages * pageSize > quotaBytes())
        return CommitResult::OverQuota;
    return SqliteHelper::exec(handle(), "COMMIT") ? CommitResult::Committed : CommitResult::Failed;
}

void IndexedDB::rollback()
{
    SqliteHelper::exec(handle(), "ROLLBACK");
}

int64_t IndexedDB::version()
{
    return SqliteHelper::getUserVersion(handle());
}

bool IndexedDB::setVersion(int64_t version)
{
    // Only versions from 1 to 4294967295 are taken.
    if (version <= 0 || version > 0xFFFFFFFFLL)
        return false;
    // The name table is emptied and refilled, so it holds one row, the name databases() reads
    // back.
    return SqliteHelper::exec(handle(), "PRAGMA user_version = " + std::to_string(version))
        && SqliteHelper::exec(
            handle(), std::string("CREATE TABLE IF NOT EXISTS ") + kNameTable + " (name TEXT)")
        && SqliteHelper::exec(handle(), std::string("DELETE FROM ") + kNameTable)
        && SqliteHelper::exec(
            handle(), std::string("INSERT INTO ") + kNameTable + " (name) VALUES (?)", { m_name });
}

namespace {

// Answers 1 when written, 0 when noOverwrite found the key already stored, and -1 on an unusable
// store, an empty key or a failed statement.
int putRecordValue(
    sqlite3* handle, const std::string& store, const std::string& key, SqlValue value, bool noOverwrite)
{
    if (!SqliteHelper::isUsableName(store) || key.empty())
        return -1;
    if (noOverwrite) {
        bool exists = false;
        if (!SqliteHelper::exec(handle, "SELECT 1 FROM " + recordTable(store) + " WHERE k = ?", { key },
                [&](sqlite3_stmt*) { exists = true; }))
            return -1;
        if (exists)
            return 0;
    }
    return SqliteHelper::exec(handle,
               "INSERT OR REPLACE INTO " + recordTable(store) + " (k, v) VALUES (?, ?)",
               { key, std::move(value) })
        ? 1
        : -1;
}

} // namespace

int IndexedDB::putRecord(
    const std::string& store, const std::string& key, const std::string& value, bool noOverwrite)
{
    return putRecordValue(handle(), store, key, value, noOverwrite);
}

int IndexedDB::putRecordBytes(
    const std::string& store, const std::string& key, std::span<const uint8_t> value, bool noOverwrite)
{
    return putRecordValue(handle(), store, key, SqlBlob { value }, noOverwrite);
}

int IndexedDB::putRecordChunks(
    const std::string& store, const std::string& key, const ChunkedBytes& value, bool noOverwrite)
{
    // The scratch buffer is reused between calls, but one grown beyond 16 MiB is released after
    // the write.
    constexpr size_t kKeptBytes = size_t(16) << 20;
    // The chunks are copied into one run of bytes because SqlBlob takes a single span.
    m_valueBytes.resize(value.size());
    value.copyTo(m_valueBytes.data());
    const int written = putRecordValue(handle(), store, key,
        SqlBlob { std::span<const uint8_t>(m_valueBytes.data(), value.size()) }, noOverwrite);
    if (m_valueBytes.capacity() > kKeptBytes)
        std::vector<uint8_t>().swap(m_valueBytes);
    return written;
}

// Empty when the store name is unusable or no row has the key; a blob is read as text by
// columnText.
std::optional<std::string> IndexedDB::getRecord(const std::string& store, const std::string& key)
{
    std::optional<std::string> value;
    if (SqliteHelper::isUsableName(store))
        SqliteHelper::exec(handle(), "SELECT v FROM " + recordTable(store) + " WHERE k = ?", { key },
            [&](sqlite3_stmt* row) { value = columnText(row, 0); });
    return value;
}

std::optional<std::vector<IndexedDB::RecordRow>> IndexedDB::recordRows(
    const std::string& store, const Range& range, bool reverse, int64_t limit, bool keysOnly)
{
    if (!SqliteHelper::isUsableName(store))
        return std::nullopt;
    std::vector<SqlValue> values;
    std::string sql = std::string("SELECT k") + (keysOnly ? "" : ", v") + " FROM " + recordTable(store)
        + rangeCondition(range, &values) + " ORDER BY k" + (reverse ? " DESC" : "");
    // A limit of 0 or less means no limit; a positive one is bound as the last parameter.
    if (limit > 0) {
        sql += " LIMIT ?";
        values.push_back(limit);
    }
    std::vector<RecordRow> rows;
    bool ok = SqliteHelper::exec(handle(), sql, values, [&](sqlite3_stmt* row) {
        RecordRow& record = rows.emplace_back();
        record.key = columnText(row, 0);
        if (keysOnly)
            return;
        // The stored type decides: a blob is copied byte for byte and flagged binary, anything
        // else is read as text.
        record.binary = sqlite().sqlite3_column_type(row, 1) == SQLITE_BLOB;
        if (record.binary) {
            const void* bytes = sqlite().sqlite3_column_blob(row, 1);
            const int size = sqlite().sqlite3_column_bytes(row, 1);
            if (bytes && size > 0)
                record.value.assign(static_cast<const char*>(bytes), static_cast<size_t>(size));
        } else {
            record.value = columnText(row, 1);
        }
    });
    if (!ok)
        return std::nullopt;
    return rows;
}

// Keys alone give ["a","b"]; otherwise each row is a [key,value] pair, and a binary value is
// written as a JSON string of its bytes.
std::optional<std::string> IndexedDB::records(
    const std::string& store, const Range& range, bool reverse, int64_t limit, bool keysOnly)
{
    std::optional<std::vector<RecordRow>> rows = recordRows(store, range, reverse, limit, keysOnly);
    if (!rows)
        return std::nullopt;
    std::string out = "[";
    for (const RecordRow& row : *rows) {
        if (out.size() > 1)
            out.push_back(',');
        if (keysOnly) {
            appendJsonString(&out, row.key);
            continue;
        }
        out.push_back('[');
        appendJsonString(&out, row.key);
        out.push_back(',');
        appendJsonString(&out, row.value);
        out.push_back(']');
    }
    out.push_back(']');
    return out;
}

IndexedDB::RowsWithin IndexedDB::recordRowsWithin(
    const std::string& store, const Range& range, bool reverse, int64_t limit, bool keysOnly, size_t bytes)
{
    RowsWithin result;
    if (!SqliteHelper::isUsableName(store))
        return result;
    // The byte limit is parameter ?1; each later plain '?' takes the next number, so the values
    // run limit bytes, range bounds, then row limit.
    std::vector<SqlValue> values { static_cast<int64_t>(bytes) };
    // length() of a blob comes from the record's header; the value itself is read only when it
    // fits.
    std::string sql = std::string("SELECT k")
        + (keysOnly ? "" : ", length(v), CASE WHEN length(v) <= ?1 THEN v END") + " FROM "
        + recordTable(store) + rangeCondition(range, &values) + " ORDER BY k" + (reverse ? " DESC" : "");
    // Without values the SQL has no ?1, so the byte limit is dropped.
    if (keysOnly)
        values.erase(values.begin());
    if (limit > 0) {
        sql += " LIMIT ?";
        values.push_back(limit);
    }
    size_t total = 0;
    bool fits = true;
    const bool ok = SqliteHelper::exec(handle(), sql, values, [&](sqlite3_stmt* row) {
        // Once over the limit, the remaining rows are still stepped through but not kept.
        if (!fits)
            return;
        RecordRow& record = result.rows.emplace_back();
        record.key = columnText(row, 0);
        if (keysOnly)
            return;
        // Worked case: a limit of 100 with values of 60 and 50 bytes reaches 110 at the second
        // row, so fits turns false and every row is dropped.
        total += static_cast<size_t>(std::max<int64_t>(0, sqlite().sqlite3_column_int64(row, 1)));
        if (total > bytes) {
            fits = false;
            return;
        }
        record.binary = sqlite().sqlite3_column_type(row, 2) == SQLITE_BLOB;
        if (record.binary) {
            const void* blob = sqlite().sqlite3_column_blob(row, 2);
            const int size = sqlite().sqlite3_column_bytes(row, 2);
            if (blob && size > 0)
                record.value.assign(static_cast<const char*>(blob), static_cast<size_t>(size));
        } else {
            record.value = columnText(row, 2);
        }
    });
    result.fits = ok && fits;
    // A failed query or an overflow answers with no rows, never a partial list.
    if (!result.fits)
        result.rows.clear();
    return result;
}

int64_t IndexedDB::countRecords(const std::string& store, const Range& range)
{
    if (!SqliteHelper::isUsableName(store))
        return -1;
    std::vector<SqlValue> values;
    // Stays -1 when the query fails, the same answer as an unusable name.
    int64_t count = -1;
    std::string sql = "SELECT COUNT(*) FROM " + recordTable(store) + rangeCondition(range, &values);
    SqliteHelper::exec(
        handle(), sql, values, [&](sqlite3_stmt* row) { count = sqlite().sqlite3_column_int64(row, 0); });
    return count;
}

bool IndexedDB::deleteRecords(const std::string& store, const Range& range)
{
    if (!SqliteHelper::isUsableName(store))
        return false;
    std::vector<SqlValue> values;
    std::string sql = "DELETE FROM " + recordTable(store) + rangeCondition(range, &values);
    return SqliteHelper::exec(handle(), sql, values);
}

std::string IndexedDB::legacyStores()
{
    std::vector<std::string> tables;
    // Skips SQLite's own tables, with ESCAPE making '_' literal, and also record tables and the
    // two bookkeeping tables.
    SqliteHelper::exec(handle(),
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
        "AND name NOT LIKE 'r:%' AND name <> ? AND name <> ? ORDER BY name",
        { std::string(kStoresTable), std::string(kNameTable) },
        [&](sqlite3_stmt* row) { tables.push_back(columnText(row, 0)); });
    std::string out = "[";
    for (const std::string& table : tables) {
        std::string rows;
        // A table whose rows cannot be read is left out of the answer.
        if (!SqliteHelper::getRows(handle(), table, "", &rows))
            continue;
        if (out.size() > 1)
            out.push_back(',');
        out += "{\"name\":";
        appendJsonString(&out, table);
        out += ",\"keyPath\":";
        appendJsonString(&out, SqliteHelper::getPrimaryKey(handle(), table));
        out += ",\"rows\":" + rows + ",\"indexes\":[";
        bool first = true;
        // Origin 'c' keeps indexes made by CREATE INDEX, not those of PRIMARY KEY or UNIQUE
        // constraints; each row is one indexed column.
        SqliteHelper::exec(handle(),
            "SELECT l.name, l.\"unique\", i.name FROM pragma_index_list(?) AS l, pragma_index_info(l.name) "
            "AS i "
            "WHERE l.origin = 'c'",
            { table }, [&](sqlite3_stmt* row) {
                if (!first)
                    out.push_back(',');
                first = false;
                out += "{\"name\":";
                appendJsonString(&out, columnText(row, 0));
                out += ",\"unique\":" + std::string(sqlite().sqlite3_column_int(row, 1) ? "true" : "false")
                    + ",\"column\":";
                appendJsonString(&out, columnText(row, 2));
                out.push_back('}');
            });
        out += "]}";
    }
    out.push_back(']');
    return out;
}

bool IndexedDB::dropLegacyStore(const std::string& name)
{
    // Record tables and the two bookkeeping tables are never dropped through this path.
    return SqliteHelper::isUsableName(name) && name.rfind("r:", 0) != 0 && name != kStoresTable
        && name != kNameTable && SqliteHelper::exec(handle(), "DROP TABLE " + SqliteHelper::quoteName(name));
}

std::string IndexedDB::databases()
{
    std::vector<std::pair<std::string, int64_t>> found;
    const std::string folder = databasesFolder();
    std::error_code error;
    const std::string_view extension = kDatabaseExtension;
    // The "." is never scanned: the loop condition stops at once when the folder is empty.
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error), end;
         !folder.empty() && !error && it != end; it.increment(error)) {
        const std::string file = it->path().filename().string();
        if (!it->is_regular_file(error) || !hasSuffix(file, kDatabaseExtension))
            continue;
        sqlite3* db = nullptr;
        // Without the SQLite library no file can be read, so the scan ends.
        if (!sqliteLibrary())
            break;
        // Opened read-only; a failed open can still return a handle, so it is closed.
        if (sqlite().sqlite3_open_v2(it->path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite().sqlite3_close(db);
            continue;
        }
        // Waits up to 100 ms when another connection holds a lock.
        sqlite().sqlite3_busy_timeout(db, 100);
        // A handle of its own, read once: plain statements, not the helper's cached ones.
        auto readOne = [db](const std::string& sql, std::string* text) -> std::optional<int64_t> {
            sqlite3_stmt* statement = nullptr;
            std::optional<int64_t> value;
            if (sqlite().sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK
                && sqlite().sqlite3_step(statement) == SQLITE_ROW) {
                value = sqlite().sqlite3_column_int64(statement, 0);
                if (text)
                    *text = columnText(statement, 0);
            }
            sqlite().sqlite3_finalize(statement);
            return value;
        };
        // A missing version reads as 0, which keeps the file off the list.
        const int64_t version = readOne("PRAGMA user_version", nullptr).value_or(0);
        std::optional<std::string> name;
        std::string stored;
        // A file that never had its version set has no name table and falls back to its file name.
        if (readOne(std::string("SELECT name FROM ") + kNameTable + " LIMIT 1", &stored))
            name = std::move(stored);
        sqlite().sqlite3_close(db);
        if (!name) {
            // A file of an earlier version: its name spells the database's, unless it was cut.
            std::string_view stem = std::string_view(file).substr(0, file.size() - extension.size());
            // A '~' marks a cut name ending in a hash, which cannot be decoded.
            if (stem.find('~') != std::string_view::npos)
                continue;
            std::string decoded;
            bool ok = true;
            // Each %XX becomes one byte: "a%2Fb" decodes to "a/b".
            for (size_t i = 0; i < stem.size() && ok; ++i) {
                if (stem[i] != '%') {
                    decoded.push_back(stem[i]);
                    continue;
                }
                int value = 0;
                // A '%' needs two more characters after it, or the name is rejected.
                ok = i + 2 < stem.size()
                    && std::sscanf(std::string(stem.substr(i + 1, 2)).c_str(), "%2x", &value) == 1;
                decoded.push_back(static_cast<char>(value));
                i += 2;
            }
            // Encoding the decoded name again must give the same file name, so files not named by
            // databaseFileName are skipped.
            if (!ok || databaseFileName(decoded) != file)
                continue;
            name = std::move(decoded);
        }
        if (version > 0)
            found.emplace_back(std::move(*name), version);
    }
    // Sorted by name, then by version.
    std::sort(found.begin(), found.end());
    std::string out = "[";
    for (const auto& [name, version] : found) {
        if (out.size() > 1)
            out.push_back(',');
        out += "{\"name\":";
        appendJsonString(&out, name);
        out += ",\"version\":" + std::to_string(version) + "}";
    }
    out.push_back(']');
    return out;
}

void IndexedDB::postResult(CoreObject* request, Outcome outcome)
{
    // A plain success passes the empty string; a failure passes no reason, which onError receives
    // as false.
    if (outcome == Outcome::Success)
        post(request, this, Event::Success, std::string());
    else
        post(request, this, Event::Failure, {});
}

void IndexedDB::postResult(CoreObject* request, std::string text)
{
    post(request, this, Event::Success, std::move(text));
}

void IndexedDB::postCount(CoreObject* request, int64_t count)
{
    // The count goes to the script as a double.
    post(request, this, Event::Success, static_cast<double>(count));
}

} // namespace vesko
