#pragma once

#include <cstddef>
#include <string>

namespace vesko {

// One game's localStorage store: string keys with string values, kept across launches.
class IStorage {
public:
    virtual ~IStorage() = default;

    // The store's key list as JSON text; stores without a key list answer "".
    virtual std::string getItemKeyList() = 0;
    // Stores the pair, replacing an existing value.
    virtual void setItem(const std::string& key, const std::string& value) = 0;
    // The stored value; "" with `missing` set when the key is not stored.
    virtual std::string getItem(const std::string& key, bool* missing) = 0;
    virtual void removeItem(const std::string& key) = 0;
    virtual void clear() = 0;

    // What a store may hold, as browsers allow an origin: keys and values counted in bytes.
    static constexpr size_t kQuotaBytes = size_t(5) << 20;
    // The bytes of every key and value stored.
    virtual size_t usedBytes() = 0;
    // The bytes of one pair (key and value); 0 when the key is not stored.
    virtual size_t itemBytes(const std::string& key) = 0;
    // Puts every change on disk before returning; false when that failed.
    virtual bool flush() { return true; }
};

} // namespace vesko
