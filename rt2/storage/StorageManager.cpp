#include "rt2/storage/StorageManager.h"

#include <map>

namespace vesko {

namespace {

struct Stores {
    bool open { false };
    std::map<std::string, std::string> local;
    std::map<std::string, std::string> session;
};

Stores& stores()
{
    static Stores instance;
    return instance;
}

std::string lookUp(const std::map<std::string, std::string>& store, const std::string& key, bool* missing)
{
    auto it = store.find(key);
    if (missing)
        *missing = it == store.end();
    return it == store.end() ? std::string() : it->second;
}

} // namespace

void StorageManager::init(const std::string& gameUrl)
{
    stores().open = true;
}

void StorageManager::destroy()
{
    stores().open = false;
    stores().local.clear();
    stores().session.clear();
}

bool StorageManager::isOpen()
{
    return stores().open;
}

std::string StorageManager::getItemKeyList()
{
    return {};
}

void StorageManager::setItem(const std::string& key, const std::string& value)
{
    stores().local[key] = value;
}

std::string StorageManager::getItem(const std::string& key, bool* missing)
{
    return lookUp(stores().local, key, missing);
}

void StorageManager::removeItem(const std::string& key)
{
    stores().local.erase(key);
}

void StorageManager::clear()
{
    stores().local.clear();
}

void StorageManager::sessionSetItem(const std::string& key, const std::string& value)
{
    stores().session[key] = value;
}

std::string StorageManager::sessionGetItem(const std::string& key, bool* missing)
{
    return lookUp(stores().session, key, missing);
}

void StorageManager::sessionRemoveItem(const std::string& key)
{
    stores().session.erase(key);
}

void StorageManager::sessionClear()
{
    stores().session.clear();
}

} // namespace vesko
