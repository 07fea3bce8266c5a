#pragma once

#include <sqlite3.h>

namespace vesko {

// The SQLite functions the storage code calls. SQLite is opened on first use rather than linked:
// a game that keeps nothing (no localStorage written, no indexedDB) never loads it. Only the
// header's types and constants are used here.
struct SqliteFunctions {
#define VESKO_SQLITE_FUNCTION(name) decltype(&::name) name = nullptr;
#include "rt2/storage/SqliteFunctions.def"
#undef VESKO_SQLITE_FUNCTION
};

// The functions, opening SQLite on the first call; null when the library or a function is
// missing (the system log names it; every database then fails to open). Thread-safe.
const SqliteFunctions* sqliteLibrary();

// The table for code that holds a database or statement, which only an open through
// sqliteLibrary() can have made: the library is open then.
inline const SqliteFunctions& sqlite()
{
    return *sqliteLibrary();
}

} // namespace vesko
