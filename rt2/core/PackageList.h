#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "rt2/core/Data.h"
#include "rt2/core/ZipFile.h"

namespace vesko {

// Opened zip packages searched in the order they were added. Every operation takes the
// list's lock: worker threads read resources from the packages while the main thread adds
// or drops them, and one archive handle serves one reader at a time.
class PackageList {
public:
    PackageList() = default;
    ~PackageList();
    PackageList(const PackageList&) = delete;
    PackageList& operator=(const PackageList&) = delete;

    // Opens the package at path (absolute, or relative to the packages already open and the
    // bundle) and appends it. With a key the file is RC4-enciphered: it is read whole and
    // deciphered first. False, with nothing added, when it cannot be read or opened.
    bool addPackageWithKey(const std::string& path, std::string_view key);
    bool addPackage(const std::string& path) { return addPackageWithKey(path, {}); }

    bool hasFile(std::string_view name) const;
    // The entry's bytes from the first package that has it, NUL-terminated; empty when none
    // has it or it cannot be read. `found` tells whether a package has the entry at all.
    Data getFileData(std::string_view name, bool* found = nullptr) const;
    // The first package's entry information; zeros when none has it.
    ZipFile::Info getFileInfo(std::string_view name) const;

    size_t size() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<ZipFile>> m_packages;
};

} // namespace vesko
