/*
 * Wraps SQLite calls behind a registry of open handles, each paired with a cache of statements
 * kept for reuse, and builds the SQL text and JSON output that the storage classes use. open()
 * registers a handle, and close() and closeAll() drop its statements before closing it. exec()
 * refuses any handle that is not registered, and every query helper here runs through exec().
 * Table and column names become double-quoted identifiers and key values bound parameters. Rows
 * are turned into JSON objects keyed by column name.
 */
#include "rt2/storage/SqliteHelper.h"

#include <charconv>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "rt2/storage/SqliteLibrary.h"
#include "rt2/storage/SqliteStatements.h"

namespace vesko {

namespace {

// Each open handle with the statements kept for reuse. A connection's thread looks its handle
// up while the main thread opens and closes others: the map is used under its mutex, and an
// entry, which no other entry's insertion moves, only by the one thread using its handle.
std::mutex g_handlesMutex;

std::unordered_map<sqlite3*, StatementCache>& openHandles()
{
    // A function-local static, made on first use.
    static std::unordered_map<sqlite3*, StatementCache> handles;
    return handles;
}

StatementCache* cacheOf(sqlite3* handle)
{
    std::lock_guard lock(g_handlesMutex);
    // A null handle is never looked up; the returned pointer stays valid while other entries are
    // inserted or erased, since unordered_map does not move its elements.
    auto it = handle ? openHandles().find(handle) : openHandles().end();
    return it == openHandles().end() ? nullptr : &it->second;
}

bool asciiEqualNoCase(std::string_view a, std::string_view b)
{
    // Only A–Z fold to lowercase; every other byte, UTF-8 included, must match exactly, e.g.
    // "Name" equals "nAME".
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

std::string_view columnText(sqlite3_stmt* row, int column)
{
    const unsigned char* text = sqlite().sqlite3_column_text(row, column);
    // A NULL column gives a null pointer and thus an empty view.
    int length = sqlite().sqlite3_column_bytes(row, column);
    return text ? std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(length))
                : std::string_view();
}

// A key text compares as a number when all of it reads as a finite one.
SqlValue keyValue(std::string_view key)
{
    // e.g. "42", "-5" and "1e3" bind as numbers and so match numeric column values, while "42abc",
    // " 42", "" and "inf" bind as text.
    double number = 0;
    const char* end = key.data() + key.size();
    auto [stop, error] = std::from_chars(key.data(), end, number);
    if (error == std::errc() && stop == end && std::isfinite(number))
        return number;
    return std::string(key);
}

void appendNumber(std::string* out, double value)
{
    // JSON has no NaN or infinity, so those are written as null.
    if (!std::isfinite(value)) {
        out->append("null");
        return;
    }
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes the shortest text that reads back as the same double, e.g. 0.1 as "0.1".
    out->append(buffer, error == std::errc() ? end : buffer);
}

} // namespace

void appendJsonString(std::string* out, std::string_view text)
{
    static const char hex[] = "0123456789abcdef";
    out->push_back('"');
    size_t plainFrom = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Runs of plain bytes are copied in one append; bytes of 0x80 and above pass through as
        // they are, so UTF-8 text is kept whole.
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out->append(text.data() + plainFrom, i - plainFrom);
        plainFrom = i + 1;
        switch (c) {
        case '"':
            out->append("\\\"");
            break;
        case '\\':
            out->append("\\\\");
            break;
        case '\n':
            out->append("\\n");
            break;
        case '\r':
            out->append("\\r");
            break;
        case '\t':
            out->append("\\t");
            break;
        default:
            out->append("\\u00");
            out->push_back(hex[c >> 4]);
            out->push_back(hex[c & 15]);
        }
    }
    out->append(text.data() + plainFrom, text.size() - plainFrom);
    out->push_back('"');
}

bool SqliteHelper::open(const std::string& path, sqlite3** handle)
{
    *handle = nullptr;
    sqlite3* db = openDatabase(path);
    if (!db)
        return false;
    {
        std::lock_guard lock(g_handlesMutex);
        // The StatementCache is built from the handle; a handle that is already registered keeps
        // its existing cache.
        openHandles().try_emplace(db, db);
    }
    *handle = db;
    return true;
}

void SqliteHelper::close(sqlite3* handle)
{
    {
        std::lock_guard lock(g_handlesMutex);
        auto it = handle ? openHandles().find(handle) : openHandles().end();
        if (it == openHandles().end())
            return;
        // The kept statements go before the handle, or SQLite would keep the database open.
        openHandles().erase(it);
    }
    // The close runs outside the mutex, so other threads can look up their handles meanwhile.
    sqlite().sqlite3_close(handle);
}

void SqliteHelper::closeAll()
{
    std::unordered_map<sqlite3*, StatementCache> handles;
    {
        std::lock_guard lock(g_handlesMutex);
        // The whole registry is taken at once, so lookups from other threads find no handle from
        // then on.
        handles = std::move(openHandles());
        openHandles().clear();
    }
    // Every cache is cleared before any handle closes, in the same order close() keeps.
    for (auto& [handle, statements] : handles)
        statements.clear();
    for (auto& [handle, statements] : handles)
        sqlite().sqlite3_close(handle);
}

bool SqliteHelper::isOpen(sqlite3* handle)
{
    return cacheOf(handle) != nullptr;
}

bool SqliteHelper::exec(
    sqlite3* handle, std::string_view sql, std::span<const SqlValue> params, const RowCallback& onRow)
{
    StatementCache* cache = cacheOf(handle);
    // Unregistered handles and empty SQL fail without calling SQLite.
    if (!cache || sql.empty())
        return false;
    StatementCache::Use statement = cache->use(sql);
    if (!statement || !bindAll(statement.get(), params.data(), params.size()))
        return false;
    // Steps until DONE; any other result than ROW or DONE, such as a constraint error, fails, and
    // rows already given to onRow stay delivered.
    for (;;) {
        int result = sqlite().sqlite3_step(statement.get());
        if (result == SQLITE_DONE)
            return true;
        if (result != SQLITE_ROW)
            return false;
        if (onRow)
            onRow(statement.get());
    }
}

int64_t SqliteHelper::getUserVersion(sqlite3* handle)
{
    int64_t version = 0;
    // With no row, or on failure, the version reads as 0.
    exec(handle, "PRAGMA user_version;", {},
        [&](sqlite3_stmt* row) { version = sqlite().sqlite3_column_int64(row, 0); });
    return version;
}

void SqliteHelper::setUserVersion(sqlite3* handle, int64_t version)
{
    // PRAGMA takes no parameters; the text is a number of our own making.
    if (version > 0)
        exec(handle, "PRAGMA user_version = " + std::to_string(version));
}

std::string SqliteHelper::quoteName(std::string_view name)
{
    std::string quoted;
    quoted.reserve(name.size() + 2);
    quoted.push_back('"');
    for (char c : name) {
        // Embedded quotes are doubled, e.g. a"b becomes "a""b", so any name stays a single
        // identifier.
        if (c == '"')
            quoted.push_back('"');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

bool SqliteHelper::isUsableName(std::string_view name)
{
    // Empty names and names holding NUL are refused by every helper here that builds SQL from a
    // name.
    return !name.empty() && name.find('\0') == std::string_view::npos;
}

std::string SqliteHelper::buildSelect(
    std::string_view table, std::string_view columns, std::string_view condition)
{
    std::string sql = "SELECT ";
    // Columns and the condition are inserted as SQL text exactly as given, with callers quoting
    // any names in them; empty columns select every column.
    sql.append(columns.empty() ? std::string_view("*") : columns);
    sql.append(" FROM ");
    sql.append(quoteName(table));
    if (!condition.empty()) {
        sql.append(" WHERE ");
        sql.append(condition);
    }
    return sql;
}

bool SqliteHelper::count(sqlite3* handle, std::string_view table, std::string_view keyColumn,
    std::string_view key, int64_t* result)
{
    if (!handle || !isUsableName(table))
        return false;
    auto read = [&](sqlite3_stmt* row) { *result = sqlite().sqlite3_column_int64(row, 0); };
    // An empty key counts every row; otherwise keyValue decides whether the key binds as a number
    // or as text.
    if (key.empty())
        return exec(handle, buildSelect(table, "COUNT(*)", ""), {}, read);
    if (!isUsableName(keyColumn))
        return false;
    return exec(
        handle, buildSelect(table, "COUNT(*)", quoteName(keyColumn) + " = ?"), { keyValue(key) }, read);
}

bool SqliteHelper::tableExists(sqlite3* handle, std::string_view table)
{
    if (!isUsableName(table))
        return false;
    bool found = false;
    // The table name is bound as a parameter here rather than quoted into the SQL.
    exec(handle, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?", { std::string(table) },
        [&](sqlite3_stmt*) { found = true; });
    return found;
}

bool SqliteHelper::columnExists(sqlite3* handle, std::string_view table, std::string_view column)
{
    if (!isUsableName(table) || !isUsableName(column))
        return false;
    bool found = false;
    exec(handle, "SELECT name FROM pragma_table_info(?)", { std::string(table) }, [&](sqlite3_stmt* row) {
        // Column names compare as SQLite compares them: ASCII letters without case.
        if (asciiEqualNoCase(columnText(row, 0), column))
            found = true;
    });
    return found;
}

void SqliteHelper::addColumn(sqlite3* handle, std::string_view table, std::string_view column)
{
    if (!isUsableName(table) || !isUsableName(column) || columnExists(handle, table, column))
        return;
    // The column gets no declared type, so each value keeps the storage class it is written with.
    exec(handle, "ALTER TABLE " + quoteName(table) + " ADD COLUMN " + quoteName(column));
}

std::string SqliteHelper::getPrimaryKey(sqlite3* handle, std::string_view table)
{
    // "id" is returned when the name is unusable or the table declares no primary key; with a
    // composite key, the last pk column read wins.
    std::string key = "id";
    if (!isUsableName(table))
        return key;
    exec(handle, "SELECT name FROM pragma_table_info(?) WHERE pk != 0", { std::string(table) },
        [&](sqlite3_stmt* row) { key = std::string(columnText(row, 0)); });
    return key;
}

bool SqliteHelper::getRecord(sqlite3* handle, std::string_view table, std::string_view keyColumn,
    const SqlValue& key, std::string* out)
{
    if (!handle || !isUsableName(table) || !isUsableName(keyColumn)
        || std::holds_alternative<std::monostate>(key))
        return false;
    // An empty text key is refused like a missing one.
    if (const std::string* text = std::get_if<std::string>(&key); text && text->empty())
        return false;
    // A key column that is not unique could match several rows; a record is one of them.
    std::string sql = buildSelect(table, "", quoteName(keyColumn) + " = ? LIMIT 1");
    // out is appended to, so when no row matches nothing is added and the call still returns true.
    return exec(handle, sql, { key }, [&](sqlite3_stmt* row) { appendRowText(row, out); });
}

bool SqliteHelper::getRows(sqlite3* handle, std::string_view table, std::string_view column, std::string* out)
{
    if (!handle || !isUsableName(table))
        return false;
    if (!column.empty() && !isUsableName(column))
        return false;
    std::string rows = "[";
    bool ok = exec(
        handle, buildSelect(table, column.empty() ? "" : quoteName(column), ""), {}, [&](sqlite3_stmt* row) {
            // A size above 1 means an object already follows the '['.
            if (rows.size() > 1)
                rows.push_back(',');
            appendRowText(row, &rows);
        });
    // On failure out is left unchanged.
    if (!ok)
        return false;
    rows.push_back(']');
    *out = std::move(rows);
    return true;
}

void SqliteHelper::appendRowText(sqlite3_stmt* row, std::string* out)
{
    out->push_back('{');
    // Each row becomes an object keyed by column name, e.g. {"id":"a","n":2,"f":1.5}.
    int columns = sqlite().sqlite3_column_count(row);
    for (int i = 0; i < columns; ++i) {
        if (i > 0)
            out->push_back(',');
        const char* name = sqlite().sqlite3_column_name(row, i);
        appendJsonString(out, name ? std::string_view(name) : std::string_view());
        out->push_back(':');
        switch (sqlite().sqlite3_column_type(row, i)) {
        case SQLITE_INTEGER: {
            // 24 bytes hold any 64-bit integer in decimal, sign included.
            char buffer[24];
            auto [end, error]
                = std::to_chars(buffer, buffer + sizeof buffer, sqlite().sqlite3_column_int64(row, i));
            out->append(buffer, error == std::errc() ? end : buffer);
            break;
        }
        case SQLITE_FLOAT:
            appendNumber(out, sqlite().sqlite3_column_double(row, i));
            break;
        case SQLITE_TEXT:
            appendJsonString(out, columnText(row, i));
            break;
        default:
            // NULL, and blobs, which no script value becomes.
            out->append("null");
        }
    }
    out->push_back('}');
}

} // namespace vesko
