#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "rt2/core/RunMode.h"

namespace vesko {

class Network;

// What the storage systems need from the runtime around them: its options, run mode, work
// directory and network manager. The native context installs one that reads its own; the default knows no
// options, runs mode 0 and has no work directory.
class StorageEnvironment {
public:
    virtual ~StorageEnvironment() = default;

    // A runtime option, or nothing when it is absent (an empty value is present).
    virtual std::optional<std::string> option(std::string_view key) const { return std::nullopt; }
    virtual RunMode runMode() const { return RunMode::Web; }
    // Ends with "/" when not empty.
    virtual std::string workDirectory() const { return {}; }
    // The current context's network manager, for the file system's downloads and uploads;
    // null when there is none.
    virtual Network* network() const { return nullptr; }

    // The installed environment (the default one until something is installed).
    static const StorageEnvironment& current();
    // Installs `environment` (not owned; null restores the default). Main thread.
    static void install(const StorageEnvironment* environment);
};

} // namespace vesko
