#pragma once

#include <memory>
#include <string>

#include "rt2/storage/IStorage.h"
#include "rt2/storage/SqliteStatements.h"

namespace vesko {

// The localStorage store over one SQLite table, data(key TEXT PRIMARY KEY, value TEXT), in a
// database file of its own (the runtime option "localStorageDb"). Keys and values are bound
// parameters; each change is committed by its statement. The store owns its handle.
class SqliteStorage final : public IStorage {
public:
    // The key list's "limitSize", in kilobytes.
    static constexpr int kLimitSizeKb = 10240;

    explicit SqliteStorage(std::string path);
    ~SqliteStorage() override;
    SqliteStorage(const SqliteStorage&) = delete;
    SqliteStorage& operator=(const SqliteStorage&) = delete;

    // {"limitSize":10240,"currentSize":<file size in KB, 2 when unknown>,"keys":[...]}
    std::string getItemKeyList() override;
    void setItem(const std::string& key, const std::string& value) override;
    std::string getItem(const std::string& key, bool* missing) override;
    void removeItem(const std::string& key) override;
    void clear() override;
    size_t usedBytes() override;
    size_t itemBytes(const std::string& key) override;

    bool isOpen() const { return m_handle != nullptr; }
    const std::string& path() const { return m_path; }

private:
    // Runs one statement with its values; a failure is logged with the statement.
    bool execSql(const char* sql, std::initializer_list<SqlValue> values = {});

    std::string m_path;
    sqlite3* m_handle { nullptr };
    std::unique_ptr<StatementCache> m_statements;
};

} // namespace vesko
