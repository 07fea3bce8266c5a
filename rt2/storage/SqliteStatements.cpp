/*
 * Opens SQLite databases, prepares single statements, binds SqlValue lists, and keeps a per-handle
 * cache of prepared statements lent out through StatementCache::Use. A caller asks use() for a
 * statement by its SQL text. An idle cached one is marked busy and lent; otherwise a fresh one is
 * prepared and, when the text is new, stored as busy. When the Use is destroyed, a cached
 * statement is reset, its bindings are cleared and its busy flag is dropped, while a statement of
 * its own is finalized. Every call goes through sqlite(), which needs the library loaded, as
 * openDatabase checks.
 */
#include "rt2/storage/SqliteStatements.h"

#include <utility>

#include "rt2/storage/SqliteLibrary.h"

namespace vesko {

sqlite3* openDatabase(const std::string& path)
{
    // An embedded NUL would cut the C string SQLite reads, opening a different file than the path
    // names.
    if (path.empty() || path.find('\0') != std::string::npos)
        return nullptr;
    // Without SQLite no database opens (the system log has said why).
    if (!sqliteLibrary())
        return nullptr;
    sqlite3* handle = nullptr;
    int result = sqlite().sqlite3_open_v2(
        path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // sqlite3_open_v2 can hand back a handle even when it fails, so that handle is closed before
    // null is returned.
    if (result != SQLITE_OK) {
        sqlite().sqlite3_close(handle);
        return nullptr;
    }
    // With double-quoted string literals off for both data and schema statements, a name from
    // quoteName is always read as an identifier.
    sqlite().sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite().sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    return handle;
}

sqlite3_stmt* prepareStatement(sqlite3* handle, std::string_view sql)
{
    // The length reaches SQLite as an int, so text longer than INT32_MAX is refused before the
    // cast.
    if (!handle || sql.empty() || sql.size() > static_cast<size_t>(INT32_MAX))
        return nullptr;
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be kept and reused, as the cache
    // does.
    if (sqlite().sqlite3_prepare_v3(
            handle, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement, &tail)
        != SQLITE_OK)
        return nullptr;
    // Text after the first statement (other than blanks and a semicolon) is refused, so no text
    // can ever add a statement of its own.
    const char* end = sql.data() + sql.size();
    // For "DELETE FROM data;\n" only the semicolon and blanks follow, so it passes; for "DELETE
    // FROM data; DROP TABLE data" the scan reaches the D and the statement is finalized.
    for (const char* c = tail; c && c < end; ++c) {
        if (*c != ' ' && *c != ';' && *c != '\n' && *c != '\t' && *c != '\r') {
            sqlite().sqlite3_finalize(statement);
            return nullptr;
        }
    }
    return statement;
}

bool bindAll(sqlite3_stmt* statement, const SqlValue* values, size_t count)
{
    // A count mismatch fails before any bind, so surplus values are never silently ignored and
    // missing ones are never left NULL.
    if (sqlite().sqlite3_bind_parameter_count(statement) != static_cast<int>(count))
        return false;
    for (size_t i = 0; i < count; ++i) {
        // SQLite numbers parameters from 1.
        const int index = static_cast<int>(i) + 1;
        const SqlValue& value = values[i];
        int result = SQLITE_OK;
        if (const int64_t* integer = std::get_if<int64_t>(&value))
            result = sqlite().sqlite3_bind_int64(statement, index, *integer);
        else if (const double* real = std::get_if<double>(&value))
            result = sqlite().sqlite3_bind_double(statement, index, *real);
        else if (const std::string* text = std::get_if<std::string>(&value))
            result = sqlite().sqlite3_bind_text64(
                statement, index, text->data(), text->size(), SQLITE_STATIC, SQLITE_UTF8);
        else if (const SqlBlob* blob = std::get_if<SqlBlob>(&value))
            result = sqlite().sqlite3_bind_blob64(
                statement, index, blob->bytes.data(), blob->bytes.size(), SQLITE_STATIC);
        else
            result = sqlite().sqlite3_bind_null(statement, index);
        if (result != SQLITE_OK)
            return false;
    }
    return true;
}

StatementCache::Use::Use(Use&& other) noexcept
    : m_statement(std::exchange(other.m_statement, nullptr))
    , m_busy(std::exchange(other.m_busy, nullptr))
{
}

StatementCache::Use::~Use()
{
    if (!m_statement)
        return;
    // A cached statement returns to the cache ready for its next use; a statement of its own is
    // finalized.
    if (m_busy) {
        sqlite().sqlite3_reset(m_statement);
        sqlite().sqlite3_clear_bindings(m_statement);
        *m_busy = false;
    } else {
        sqlite().sqlite3_finalize(m_statement);
    }
}

StatementCache::Use StatementCache::use(std::string_view sql)
{
    Use use;
    auto it = m_entries.find(sql);
    // A busy entry is already lent out, so this call prepares a second statement that stays out of
    // the cache (m_busy null).
    if (it != m_entries.end() && !it->second.busy) {
        it->second.busy = true;
        use.m_statement = it->second.statement;
        use.m_busy = &it->second.busy;
        return use;
    }
    use.m_statement = prepareStatement(m_handle, sql);
    // A failed prepare gives an empty Use; when the text is cached but busy, the fresh statement
    // stays uncached.
    if (!use.m_statement || it != m_entries.end())
        return use;
    // Only statements that no lent-out use points into may go.
    if (m_entries.size() >= kMaxEntries) {
        // Example: with 64 entries of which 2 are lent, 62 are finalized, and the cache holds 3
        // after the insert.
        for (auto entry = m_entries.begin(); entry != m_entries.end();) {
            if (entry->second.busy) {
                ++entry;
                continue;
            }
            sqlite().sqlite3_finalize(entry->second.statement);
            entry = m_entries.erase(entry);
        }
    }
    // std::map nodes stay put when other entries are inserted or erased, so the flag pointer stays
    // valid while the Use lives.
    auto [inserted, added] = m_entries.emplace(std::string(sql), Entry { use.m_statement, true });
    use.m_busy = &inserted->second.busy;
    return use;
}

void StatementCache::clear()
{
    // Busy flags are ignored here, so no Use may still be out when the cache is cleared or
    // destroyed.
    for (auto& [sql, entry] : m_entries)
        sqlite().sqlite3_finalize(entry.statement);
    m_entries.clear();
}

} // namespace vesko
