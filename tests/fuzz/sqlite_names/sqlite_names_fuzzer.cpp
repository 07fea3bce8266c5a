// How indexedDB's names and values reach SQLite: store, key-path and field names of any bytes
// become quoted identifiers, values bound parameters. Whatever the names, a statement makes
// exactly the one table it names (nothing a name holds is read as SQL), finds it again, and
// the row text a script receives reads back as JSON holding the stored value. The SQLite
// localStorage store keeps any key and value as given, and lists its keys as JSON.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/foundation/Json.h"
#include "rt2/core/Utf.h"
#include "rt2/storage/SqliteHelper.h"
#include "rt2/storage/SqliteStorage.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/FuzzWorkFolder.h"

namespace {

using vesko::SqliteHelper;

int64_t tableCount(sqlite3* db)
{
    int64_t count = -1;
    SqliteHelper::count(db, "sqlite_master", "type", "table", &count);
    return count;
}

bool utf8(const std::string& text)
{
    return vesko::isValidUtf8(text.data(), text.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vesko::fuzz::FuzzInput input(data, size);
    const std::string table(input.take(input.byte()));
    const std::string key(input.take(input.byte()));
    const std::string column(input.take(input.byte()));
    const std::string keyValue(input.take(input.byte()));
    const std::string value(input.rest());

    sqlite3* db = nullptr;
    if (!SqliteHelper::open(":memory:", &db))
        return 0;
    const bool usable = SqliteHelper::isUsableName(table) && SqliteHelper::isUsableName(key)
        && SqliteHelper::isUsableName(column);
    const bool created = SqliteHelper::exec(db,
        "CREATE TABLE " + SqliteHelper::quoteName(table) + " (" + SqliteHelper::quoteName(key)
            + " PRIMARY KEY)");
    VESKO_FUZZ_CHECK(tableCount(db) == (created ? 1 : 0));
    if (created && usable) {
        VESKO_FUZZ_CHECK(SqliteHelper::tableExists(db, table));
        VESKO_FUZZ_CHECK(SqliteHelper::getPrimaryKey(db, table) == key);
        SqliteHelper::addColumn(db, table, column);
        VESKO_FUZZ_CHECK(SqliteHelper::columnExists(db, table, column));
        const bool inserted = SqliteHelper::exec(db,
            "INSERT INTO " + SqliteHelper::quoteName(table) + " (" + SqliteHelper::quoteName(key) + ", "
                + SqliteHelper::quoteName(column) + ") VALUES (?, ?)",
            { keyValue, value });
        // The key and the field are one column when their names are the same.
        if (inserted && key != column) {
            // An empty text key is refused without a statement.
            std::string row;
            VESKO_FUZZ_CHECK(SqliteHelper::getRecord(db, table, key, keyValue, &row) == !keyValue.empty());
            if (!keyValue.empty() && utf8(table) && utf8(key) && utf8(column) && utf8(value)
                && utf8(keyValue)) {
                auto parsed = platform::JsonValue::parse(row);
                VESKO_FUZZ_CHECK(parsed && parsed->isObject());
                VESKO_FUZZ_CHECK((*parsed)[column].asString() == value);
            }
            std::string rows;
            VESKO_FUZZ_CHECK(SqliteHelper::getRows(db, table, column, &rows));
            int64_t count = 0;
            VESKO_FUZZ_CHECK(SqliteHelper::count(db, table, key, keyValue, &count));
        }
        VESKO_FUZZ_CHECK(SqliteHelper::exec(db, "DROP TABLE " + SqliteHelper::quoteName(table)));
        VESKO_FUZZ_CHECK(tableCount(db) == 0);
    }
    SqliteHelper::close(db);

    static const std::string storePath
        = [] { return vesko::fuzz::makeWorkFolder("vesko-fuzz-sqlite") + "/localStorage.db"; }();
    vesko::SqliteStorage store(storePath);
    if (store.isOpen()) {
        store.setItem(key, value);
        bool missing = true;
        VESKO_FUZZ_CHECK(store.getItem(key, &missing) == value && !missing);
        if (utf8(key)) {
            auto list = platform::JsonValue::parse(store.getItemKeyList());
            VESKO_FUZZ_CHECK(list && list->isObject() && (*list)["keys"].size() == 1
                && (*list)["keys"][0].asString() == key);
        }
        store.removeItem(key);
        (void)store.getItem(key, &missing);
        VESKO_FUZZ_CHECK(missing);
        store.clear();
    }
    return 0;
}
