#include "rt2/storage/LocalStorage.h"

#include "rt2/core/Log.h"

namespace vesko {

namespace {

constexpr const char* kSuitePrefix = "vesko.localStorage.";
constexpr const char* kUnnamedSuite = "vesko.localStorage";

} // namespace

std::string LocalStorage::suiteName(const std::string& identification)
{
    return identification.empty() ? std::string(kUnnamedSuite) : kSuitePrefix + identification;
}

LocalStorage::LocalStorage(const std::string& identification)
    : m_defaults(suiteName(identification))
{
}

std::string LocalStorage::getItemKeyList()
{
    logPrint(LOG_ERROR, "LocalStorage::getItemKeyList");
    return {};
}

void LocalStorage::setItem(const std::string& key, const std::string& value)
{
    m_defaults.setString(key, value);
    m_defaults.synchronize();
}

std::string LocalStorage::getItem(const std::string& key, bool* missing)
{
    // Only texts are values of this store; anything else in the suite reads as missing.
    platform::JsonValue value = m_defaults.object(key);
    bool found = value.isString();
    if (missing)
        *missing = !found;
    return found ? value.asString() : std::string();
}

void LocalStorage::removeItem(const std::string& key)
{
    if (m_defaults.has(key))
        m_defaults.remove(key);
    m_defaults.synchronize();
}

void LocalStorage::clear()
{
    m_defaults.removeAll();
    m_defaults.synchronize();
}

} // namespace vesko
