#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "rt2/storage/SqliteHelper.h"

namespace vesko {

// Opens (creating when missing) a database file read-write, with SQLite's fallback that reads a
// double-quoted name it cannot find as a string turned off: a missing quoted column is an
// error. Null when the file cannot be opened.
sqlite3* openDatabase(const std::string& path);

// Prepares exactly one statement; null when the text does not compile or holds a second one.
sqlite3_stmt* prepareStatement(sqlite3* handle, std::string_view sql);

// Binds `count` values to the statement's parameters in order; false unless the counts match
// and every bind succeeded.
bool bindAll(sqlite3_stmt* statement, const SqlValue* values, size_t count);

// The prepared statements of one handle, kept by their text for reuse. A statement lent out is
// reset and its bindings cleared when it comes back; a second use of a statement already lent
// out gets a statement of its own.
class StatementCache {
public:
    explicit StatementCache(sqlite3* handle)
        : m_handle(handle)
    {
    }
    ~StatementCache() { clear(); }
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    class Use {
    public:
        Use() = default;
        Use(Use&& other) noexcept;
        Use& operator=(Use&&) = delete;
        ~Use();
        sqlite3_stmt* get() const { return m_statement; }
        explicit operator bool() const { return m_statement != nullptr; }

    private:
        friend class StatementCache;
        sqlite3_stmt* m_statement { nullptr };
        bool* m_busy { nullptr }; // the cache entry's flag; null for a statement of its own
    };

    Use use(std::string_view sql);
    // Finalizes every kept statement.
    void clear();

private:
    struct Entry {
        sqlite3_stmt* statement { nullptr };
        bool busy { false };
    };
    // Enough for the statements one store's operations use; a full cache starts over.
    static constexpr size_t kMaxEntries = 64;

    sqlite3* m_handle;
    std::map<std::string, Entry, std::less<>> m_entries;
};

} // namespace vesko
