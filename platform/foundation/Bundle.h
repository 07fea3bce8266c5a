#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "platform/foundation/Json.h"

namespace platform {

// The app bundle: its resource folder and its information dictionary, read from the file
// "Info.json" in the resource folder. The resource folder comes from $VESKO_BUNDLE, else it is
// found from the executable's folder (see `locateResourcePath`). Any thread.
class Bundle {
public:
    static constexpr const char* kInfoFileName = "Info.json";
    static constexpr const char* kName = "CFBundleName";
    static constexpr const char* kIdentifier = "CFBundleIdentifier";
    static constexpr const char* kShortVersion = "CFBundleShortVersionString";
    static constexpr const char* kVersion = "CFBundleVersion";

    static Bundle& main();

    // Where a run finds its resources: `environment` ($VESKO_BUNDLE) when set, else the folder
    // "bundle" beside the executable (a build tree), else the installed data folder
    // "../share/vesko/bundle" next to the executable's folder, else the executable's folder.
    static std::string locateResourcePath(const char* environment, const std::string& executableFolder);

    std::string resourcePath() const;
    // Sets the resource folder and reads its information file again.
    void setResourcePath(std::string path);
    // The path of a resource in the resource folder ("" for an empty name).
    std::string pathForResource(std::string_view name) const;

    // The text of an information value: a text as itself, a number as its number text, ""
    // when absent. Missing name, identifier and versions fall back to the runtime's own.
    std::string infoValue(std::string_view key) const;
    JsonValue infoDictionary() const;
    void setInfoValue(std::string key, JsonValue value);

private:
    Bundle();
    void loadInfoLocked();

    mutable std::mutex m_mutex;
    std::string m_resourcePath;
    JsonValue m_info;
};

} // namespace platform
