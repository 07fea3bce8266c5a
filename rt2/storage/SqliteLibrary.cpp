#include "rt2/storage/SqliteLibrary.h"

#include "platform/sys/LazyLibrary.h"

namespace vesko {

namespace {

// The soname of the library the header describes (version 3 has kept it since 2004).
constexpr const char* kSqliteLibrary = "libsqlite3.so.0";

const SqliteFunctions* load()
{
    void* handle = platform::openLazyLibrary(kSqliteLibrary);
    if (!handle)
        return nullptr;
    // Kept for the life of the process, as the library is.
    auto* functions = new SqliteFunctions;
    bool complete = true;
#define VESKO_SQLITE_FUNCTION(name)                                                                          \
    complete = platform::lookUpLazyFunction(handle, kSqliteLibrary, #name, functions->name) && complete;
#include "rt2/storage/SqliteFunctions.def"
#undef VESKO_SQLITE_FUNCTION
    if (!complete) {
        delete functions;
        return nullptr;
    }
    return functions;
}

} // namespace

const SqliteFunctions* sqliteLibrary()
{
    static const SqliteFunctions* const functions = load();
    return functions;
}

} // namespace vesko
