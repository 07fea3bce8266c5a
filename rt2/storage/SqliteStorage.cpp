/*
 * Implements localStorage over one SQLite file. The constructor opens the database, sets up a
 * statement cache and creates the data table. Every later operation borrows a cached statement by
 * its SQL text. Writes go through execSql, which binds values and steps to completion, while reads
 * step their statement themselves. A store whose open failed keeps a null handle, and each method
 * then returns false, empty or 0.
 */
#include "rt2/storage/SqliteStorage.h"

#include <memory>
#include <sys/stat.h>
#include <utility>

#include "rt2/core/Log.h"
#include "rt2/storage/SqliteLibrary.h"

namespace vesko {

namespace {

// IF NOT EXISTS lets an existing file keep its rows; the primary key is what makes INSERT OR
// REPLACE overwrite a key.
constexpr const char* kCreateTable = "CREATE TABLE IF NOT EXISTS data(key TEXT PRIMARY KEY, value TEXT);";

std::string_view columnText(sqlite3_stmt* row, int column)
{
    // The text is fetched before its byte count, so the length matches the converted text. A NULL
    // value gives an empty view, valid only until the statement steps again or is reset.
    const unsigned char* text = sqlite().sqlite3_column_text(row, column);
    int length = sqlite().sqlite3_column_bytes(row, column);
    return text ? std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(length))
                : std::string_view();
}

} // namespace

SqliteStorage::SqliteStorage(std::string path)
    : m_path(std::move(path))
{
    m_handle = openDatabase(m_path);
    if (!m_handle) {
        logPrint(LOG_ERROR, "sqlite3_open fail,dbName:%s", m_path.c_str());
        return;
    }
    m_statements = std::make_unique<StatementCache>(m_handle);
    // A failure here is only logged; the handle stays open and later statements report their own
    // failures.
    execSql(kCreateTable);
}

SqliteStorage::~SqliteStorage()
{
    // The kept statements go before the handle, or SQLite would keep the database open.
    m_statements.reset();
    if (m_handle)
        sqlite().sqlite3_close(m_handle);
}

bool SqliteStorage::execSql(const char* sql, std::initializer_list<SqlValue> values)
{
    if (!m_handle)
        return false;
    StatementCache::Use statement = m_statements->use(sql);
    // Starting from SQLITE_ERROR sends a failed prepare or bind to the log as well.
    int result = SQLITE_ERROR;
    if (statement && bindAll(statement.get(), values.begin(), values.size())) {
        // Result rows are stepped past, so success means only that the statement ran to
        // SQLITE_DONE.
        do
            result = sqlite().sqlite3_step(statement.get());
        while (result == SQLITE_ROW);
    }
    if (result == SQLITE_DONE)
        return true;
    logPrint(LOG_ERROR, "SqliteStorage::execSql fail,errCode:%d, errMsg:%s, sql:%s",
        sqlite().sqlite3_errcode(m_handle), sqlite().sqlite3_errmsg(m_handle), sql);
    return false;
}

void SqliteStorage::setItem(const std::string& key, const std::string& value)
{
    execSql("INSERT OR REPLACE INTO data VALUES(?, ?)", { key, value });
}

std::string SqliteStorage::getItem(const std::string& key, bool* missing)
{
    bool found = false;
    std::string value;
    if (m_handle) {
        StatementCache::Use statement = m_statements->use("SELECT value FROM data WHERE key = ?");
        SqlValue bound = key;
        if (statement && bindAll(statement.get(), &bound, 1)
            && sqlite().sqlite3_step(statement.get()) == SQLITE_ROW) {
            found = true;
            value = columnText(statement.get(), 0);
        }
    }
    if (missing)
        *missing = !found;
    return value;
}

void SqliteStorage::removeItem(const std::string& key)
{
    execSql("DELETE FROM data WHERE key = ?", { key });
}

void SqliteStorage::clear()
{
    execSql("DELETE FROM data");
}

std::string SqliteStorage::getItemKeyList()
{
    if (!m_handle)
        return {};
    struct stat info { };
    // Example: a 5000-byte file gives 4 by integer division; when stat fails, 2 is reported.
    long long sizeKb = ::stat(m_path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) / 1024 : 2;
    std::string json = "{\"limitSize\":" + std::to_string(kLimitSizeKb)
        + ",\"currentSize\":" + std::to_string(sizeKb) + ",\"keys\":[";
    StatementCache::Use statement = m_statements->use("SELECT key FROM data");
    bool first = true;
    while (statement && sqlite().sqlite3_step(statement.get()) == SQLITE_ROW) {
        if (!first)
            json.push_back(',');
        first = false;
        appendJsonString(&json, columnText(statement.get(), 0));
    }
    json.append("]}");
    return json;
}

size_t SqliteStorage::usedBytes()
{
    if (!m_handle)
        return 0;
    // TOTAL gives 0.0 rather than NULL for an empty table, and CAST AS BLOB makes LENGTH count
    // bytes rather than characters.
    StatementCache::Use statement = m_statements->use(
        "SELECT TOTAL(LENGTH(CAST(key AS BLOB)) + LENGTH(CAST(value AS BLOB))) FROM data");
    if (!statement || sqlite().sqlite3_step(statement.get()) != SQLITE_ROW)
        return 0;
    return static_cast<size_t>(sqlite().sqlite3_column_double(statement.get(), 0));
}

size_t SqliteStorage::itemBytes(const std::string& key)
{
    bool missing = true;
    std::string value = getItem(key, &missing);
    // Counts the bytes of key and value as usedBytes does, so StorageManager can subtract this
    // from the total.
    return missing ? 0 : key.size() + value.size();
}

} // namespace vesko
