#pragma once

#include <string>
#include <utility>
#include <vector>

#include "rt2/core/object/CoreObject.h"

namespace vesko {

class ScriptValue;

// The native database object behind instances of the script class indexedDB.
//
// Minimal version: no database is opened yet; every request gets "onError". The full
// object replaces this file.
class IndexedDB : public CoreObject {
public:
    struct StoreOptions {
        bool given { false };
        bool autoIncrement { false };
        std::vector<std::string> keyPaths;
    };
    using Record = std::vector<std::pair<std::string, std::string>>;

    void open(const std::string& name, int version, CoreObject* request);
    void deleteDatabase(const std::string& name) { }
    // Byte-wise, the shorter text first on a common prefix: -1, 0 or 1.
    static int cmp(const std::string& a, const std::string& b);
    void createObjectStore(const std::string& store, const StoreOptions& options) { }
    void deleteObjectStore(const std::string& store) { }
    void close() { }
    bool objectStore(const std::string& store) const { return false; }
    void add(const std::string& store, CoreObject* request, const Record& record);
    void clear(const std::string& store, CoreObject* request);
    void count(const std::string& store, CoreObject* request, const std::string& key);
    void get(
        const std::string& store, CoreObject* request, const std::string& keyPath, const ScriptValue& key);
    void deleteRecord(const std::string& store, CoreObject* request, const ScriptValue& key);
    void openKeyCursor(const std::string& store, CoreObject* request, const std::string& keyPath);
    void openCursor(const std::string& store, CoreObject* request);
    void put(const std::string& store, CoreObject* request, const std::string& keyPath, const Record& record);
    std::string getKeyPath(const std::string& store) const { return "id"; }
    void createIndex(
        const std::string& store, const std::string& name, const std::string& keyPath, bool unique)
    {
    }
    void deleteIndex(const std::string& store, const std::string& name) { }

private:
    static void fail(CoreObject* request);
};

} // namespace vesko
