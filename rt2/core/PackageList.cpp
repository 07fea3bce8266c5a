/*
 * Each package is a ZipFile opened before the lock is taken, and only the push_back runs under the
 * mutex, so slow reads and deciphering never hold up lookups. Each lookup keeps the lock for its
 * whole search, including reading the entry's bytes.
 */
#include "rt2/core/PackageList.h"

#include <utility>

#include "rt2/core/FileUtils.h"
#include "rt2/core/Rc4.h"
#include "rt2/core/SysFile.h"

namespace vesko {

PackageList::~PackageList()
{
    clear();
}

bool PackageList::addPackageWithKey(const std::string& path, std::string_view key)
{
    auto zip = std::make_unique<ZipFile>();
    bool opened;
    // Only an unkeyed absolute path is opened from disk directly; a key needs the whole file in
    // memory to decipher it, and a relative path goes through FileUtils to be resolved.
    if (key.empty() && sys_isAbsolutePath(path)) {
        opened = zip->openFile(path);
    } else {
        // Read without holding our lock: a relative path may come from a package already open.
        Data bytes = FileUtils::getInstance().getFileData(path, FileUtils::kBinary);
        if (bytes.isNull())
            return false;
        // With an empty key this leaves the bytes as read.
        rc4Apply(bytes.getBytes(), bytes.getSize(), key);
        opened = zip->openMemory(std::move(bytes));
    }
    if (!opened)
        return false;
    std::lock_guard lock(m_mutex);
    m_packages.push_back(std::move(zip));
    return true;
}

bool PackageList::hasFile(std::string_view name) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& zip : m_packages) {
        if (zip->hasFile(name))
            return true;
    }
    return false;
}

Data PackageList::getFileData(std::string_view name, bool* found) const
{
    std::lock_guard lock(m_mutex);
    // An earlier package shadows a later one that has an entry of the same name.
    for (const auto& zip : m_packages) {
        if (zip->hasFile(name)) {
            if (found)
                *found = true;
            return zip->getFileData(name);
        }
    }
    if (found)
        *found = false;
    return {};
}

ZipFile::Info PackageList::getFileInfo(std::string_view name) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& zip : m_packages) {
        if (zip->hasFile(name))
            return zip->getFileInfo(name);
    }
    return {};
}

size_t PackageList::size() const
{
    std::lock_guard lock(m_mutex);
    return m_packages.size();
}

void PackageList::clear()
{
    std::vector<std::unique_ptr<ZipFile>> dropped;
    {
        std::lock_guard lock(m_mutex);
        // The archives move into a local vector, so they are destroyed when it leaves scope after
        // the lock is released.
        dropped.swap(m_packages);
    }
}

} // namespace vesko
