#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace vesko {

// Bytes bound as a BLOB without a copy: they are borrowed for the statement's run only.
struct SqlBlob {
    std::span<const uint8_t> bytes;
};

// A value bound to a statement parameter: SQL NULL, INTEGER, REAL, TEXT or BLOB.
using SqlValue = std::variant<std::monostate, int64_t, double, std::string, SqlBlob>;

// What the indexedDB natives do with their databases, over the system SQLite library.
//
// Statements never carry script text: names (tables, columns, indexes) are written as quoted
// identifiers, values are bound parameters. Every handle this helper opens is remembered, so
// that the runtime's stop can close whatever scripts left open; each open handle keeps a few of
// its prepared statements for reuse. Any thread may use a handle, one thread at a time (an
// indexedDB connection's handle also by its ConnectionThread); a null handle makes every
// function do nothing and return false, 0 or its default.
class SqliteHelper {
public:
    // Called with the statement positioned on each result row.
    using RowCallback = std::function<void(sqlite3_stmt* row)>;

    // Opens (creating when missing) the database file read-write. On success the handle is
    // remembered and written to `handle`; on failure `handle` is null.
    static bool open(const std::string& path, sqlite3** handle);
    // Forgets and closes one handle; nothing for a handle this helper does not know.
    static void close(sqlite3* handle);
    // Closes every remembered handle (the runtime's stop).
    static void closeAll();
    // Whether the handle is open and remembered here.
    static bool isOpen(sqlite3* handle);

    // Prepares `sql` (a single statement), binds `params` to its parameters in order and steps
    // it to the end, calling `onRow` for every result row. False when anything fails.
    static bool exec(sqlite3* handle, std::string_view sql, std::span<const SqlValue> params,
        const RowCallback& onRow = {});
    static bool exec(sqlite3* handle, std::string_view sql, std::initializer_list<SqlValue> params = {},
        const RowCallback& onRow = {})
    {
        return exec(handle, sql, std::span<const SqlValue>(params.begin(), params.size()), onRow);
    }

    static int64_t getUserVersion(sqlite3* handle);
    // Only versions above 0 are written.
    static void setUserVersion(sqlite3* handle, int64_t version);

    // `name` as one SQL identifier between double quotes.
    static std::string quoteName(std::string_view name);
    // Names are non-empty and hold no NUL (SQLite stops reading a statement at a NUL).
    static bool isUsableName(std::string_view name);

    // "SELECT <columns> FROM <table>[ WHERE <condition>]": the table is quoted here; the
    // column list ("*" when empty) and the condition are SQL of the caller's own making.
    static std::string buildSelect(
        std::string_view table, std::string_view columns, std::string_view condition);

    // Rows of `table`, all of them for an empty key, else those whose `keyColumn` equals the
    // key: a key text that reads as a finite number compares as a number, anything else as text.
    static bool count(sqlite3* handle, std::string_view table, std::string_view keyColumn,
        std::string_view key, int64_t* result);
    static bool tableExists(sqlite3* handle, std::string_view table);
    static bool columnExists(sqlite3* handle, std::string_view table, std::string_view column);
    // Adds a column without a declared type; a column that exists already is left alone.
    static void addColumn(sqlite3* handle, std::string_view table, std::string_view column);
    // The table's primary-key column; "id" when it has none or does not exist.
    static std::string getPrimaryKey(sqlite3* handle, std::string_view table);

    // The row text of the first row whose `keyColumn` equals `key`, appended to `out`; false
    // without a statement for an empty table, column or text key. True when no row matched.
    static bool getRecord(sqlite3* handle, std::string_view table, std::string_view keyColumn,
        const SqlValue& key, std::string* out);
    // The rows text ("[row,row,...]") of every row, with one column or all of them (empty
    // column); `out` is replaced only when the statement succeeded.
    static bool getRows(sqlite3* handle, std::string_view table, std::string_view column, std::string* out);

    // Appends the JSON object of the current row: each column's name and its value written
    // from the column's SQLite type (numbers as numbers, NULL and non-finite numbers as null).
    static void appendRowText(sqlite3_stmt* row, std::string* out);
};

// Appends `text` as a JSON string (quotes included).
void appendJsonString(std::string* out, std::string_view text);

} // namespace vesko
