#pragma once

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
};

} // namespace vesko
