// indexedDB's record layer, as the built-in script drives it: a sequence of store, put, get,
// cursor (ranged, reversed, limited, keys only), count, delete and transaction calls with keys,
// values and bounds from the input, on a database file in a work folder with a small quota. A
// model of the stores checks every answer: keys in byte order, a rolled back transaction leaves
// nothing, an over-quota commit writes nothing.
//
// The work folder, the origin and the connection are set up once per process; each input starts
// with no stores.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "rt2/storage/IndexedDB.h"
#include "rt2/storage/SqliteHelper.h"
#include "rt2/storage/StorageEnvironment.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/FuzzWorkFolder.h"

namespace {

using namespace vesko;

class FuzzStorageEnvironment : public StorageEnvironment {
public:
    explicit FuzzStorageEnvironment(std::string folder)
        : m_folder(std::move(folder) + "/")
    {
    }
    std::optional<std::string> option(std::string_view key) const override
    {
        if (key == "indexedDBQuotaMB")
            return std::string("1");
        return std::nullopt;
    }
    std::string workDirectory() const override { return m_folder; }

private:
    std::string m_folder;
};

// Store names: plain, with characters SQL would take specially, and refused ones.
const std::string kStores[] = { "s", "scores", "a b", "r:x", "\"q\"];--", std::string("n\0l", 3), "" };

using Store = std::map<std::string, std::string>;
using Stores = std::map<std::string, Store>;

bool inRange(const std::string& key, const IndexedDB::Range& range)
{
    if (!range.lower.empty() && (range.lowerOpen ? key <= range.lower : key < range.lower))
        return false;
    if (!range.upper.empty() && (range.upperOpen ? key >= range.upper : key > range.upper))
        return false;
    return true;
}

int64_t countIn(const Store& store, const IndexedDB::Range& range)
{
    int64_t count = 0;
    for (const auto& [key, value] : store)
        count += inRange(key, range) ? 1 : 0;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One connection for the run, emptied before each input.
    static IndexedDB* connection = [] {
        StorageEnvironment::install(new FuzzStorageEnvironment(fuzz::makeWorkFolder("vesko-fuzz-indexeddb")));
        IndexedDB::setOrigin("http://127.0.0.1:8000");
        IndexedDB::Connection opened = IndexedDB::connect("fuzz", 1);
        VESKO_FUZZ_CHECK(opened.connection && opened.raised);
        // Nothing here outlives the process: the disk is not waited for.
        SqliteHelper::exec(opened.connection->handle(), "PRAGMA synchronous = OFF");
        return opened.connection.leak();
    }();
    IndexedDB& db = *connection;
    for (const std::string& name : kStores)
        db.deleteRecordStore(name);
    VESKO_FUZZ_CHECK(db.recordStores() == "[]");

    Stores model;
    std::optional<Stores> before; // the model when the open transaction began
    fuzz::FuzzInput input(data, size);
    auto text = [&] { return std::string(input.take(input.byte() % 24)); };
    auto range = [&] {
        IndexedDB::Range made;
        const uint8_t flags = input.byte();
        made.lowerOpen = flags & 1;
        made.upperOpen = flags & 2;
        if (flags & 4)
            made.lower = text();
        if (flags & 8)
            made.upper = text();
        return made;
    };
    for (int step = 0; step < 64 && input.remaining() > 0; ++step) {
        const uint8_t op = input.byte();
        const std::string& name = kStores[(op >> 4) % std::size(kStores)];
        auto store = model.find(name);
        switch (op % 10) {
        case 0: {
            const bool made = db.setRecordStore(name, text());
            VESKO_FUZZ_CHECK(made == (!name.empty() && name.find('\0') == std::string::npos));
            if (made)
                model[name];
            break;
        }
        case 1:
            if (db.deleteRecordStore(name))
                model.erase(name);
            break;
        case 2: {
            const std::string key = text();
            const std::string value = text();
            const bool noOverwrite = input.byte() & 1;
            const int written = db.putRecord(name, key, value, noOverwrite);
            if (store == model.end() || key.empty()) {
                VESKO_FUZZ_CHECK(written == -1);
            } else if (noOverwrite && store->second.count(key)) {
                VESKO_FUZZ_CHECK(written == 0);
            } else {
                VESKO_FUZZ_CHECK(written == 1);
                store->second[key] = value;
            }
            break;
        }
        case 3: {
            const std::string key = text();
            std::optional<std::string> value = db.getRecord(name, key);
            if (store == model.end() || !store->second.count(key))
                VESKO_FUZZ_CHECK(!value);
            else
                VESKO_FUZZ_CHECK(value && *value == store->second[key]);
            break;
        }
        case 4: {
            const IndexedDB::Range bounds = range();
            const uint8_t flags = input.byte();
            const int64_t limit = flags >> 2;
            auto rows = db.records(name, bounds, flags & 1, limit, flags & 2);
            if (store == model.end()) {
                VESKO_FUZZ_CHECK(!rows);
                break;
            }
            VESKO_FUZZ_CHECK(rows);
            int64_t expected = countIn(store->second, bounds);
            if (limit > 0 && limit < expected)
                expected = limit;
            // Texts that are no UTF-8 go through as they are; a parsable answer has every row.
            if (auto parsed = platform::JsonValue::parse(*rows))
                VESKO_FUZZ_CHECK(parsed->isArray() && static_cast<int64_t>(parsed->size()) == expected);
            break;
        }
        case 5: {
            const IndexedDB::Range bounds = range();
            const int64_t count = db.countRecords(name, bounds);
            VESKO_FUZZ_CHECK(count == (store == model.end() ? -1 : countIn(store->second, bounds)));
            break;
        }
        case 6: {
            const IndexedDB::Range bounds = range();
            const bool deleted = db.deleteRecords(name, bounds);
            VESKO_FUZZ_CHECK(deleted == (store != model.end()));
            if (deleted)
                std::erase_if(store->second, [&](const auto& row) { return inRange(row.first, bounds); });
            break;
        }
        case 7:
            VESKO_FUZZ_CHECK(db.begin() == !before.has_value());
            if (!before)
                before = model;
            break;
        case 8:
            if (!before)
                break;
            switch (db.commit()) {
            case IndexedDB::CommitResult::Committed:
                before.reset();
                break;
            case IndexedDB::CommitResult::OverQuota:
                // Nothing of it may land: the script rolls it back.
                db.rollback();
                model = *before;
                before.reset();
                break;
            case IndexedDB::CommitResult::Failed:
                VESKO_FUZZ_CHECK(false);
            }
            break;
        default:
            if (before) {
                db.rollback();
                model = *before;
                before.reset();
            }
            break;
        }
    }
    if (before)
        db.rollback();
    return 0;
}
