/*
 * Finds the resource folder once, from an environment variable or from folders near the running
 * executable. It builds the information dictionary by laying the keys of that folder's JSON
 * information file over built-in defaults. One mutex guards both the path and the dictionary.
 * setResourcePath reloads the dictionary, which also drops any values added through setInfoValue.
 */
#include "platform/foundation/Bundle.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/sys/SystemLog.h"

namespace platform {

namespace {

// Reads the /proc/self/exe link. readlink adds no terminator, so the returned length sizes the
// string. A failed read gives ".", "/usr/bin/app" gives "/usr/bin", and "/app" gives "/".
std::string executableFolder()
{
    char buffer[4096];
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return ".";
    std::string path(buffer, static_cast<size_t>(length));
    size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string(slash == 0 ? "/" : ".")
                                                    : path.substr(0, slash);
}

// What the runtime reports when the information file leaves a value out.
JsonValue defaultInfo()
{
    JsonValue info = JsonValue::object();
    info.set(Bundle::kName, "Vesko");
    info.set(Bundle::kIdentifier, "com.vesko.runtime");
    info.set(Bundle::kShortVersion, VESKO_VERSION);
    info.set(Bundle::kVersion, "1");
    return info;
}

} // namespace

Bundle& Bundle::main()
{
    // Allocated on the first call and never deleted, so it outlives the destructors of other
    // static objects; the static local makes that first construction thread-safe.
    static Bundle* bundle = new Bundle();
    return *bundle;
}

std::string Bundle::locateResourcePath(const char* environment, const std::string& executableFolder)
{
    if (environment && *environment)
        return environment;
    // The error code keeps is_directory from throwing, so a failed check just moves on to the next
    // candidate. lexically_normal turns "/opt/app/bin/../share/vesko/bundle" into
    // "/opt/app/share/vesko/bundle".
    std::error_code error;
    for (const char* relative : { "/bundle", "/../share/vesko/bundle" }) {
        const std::filesystem::path candidate = executableFolder + relative;
        if (std::filesystem::is_directory(candidate, error))
            return candidate.lexically_normal().string();
    }
    return executableFolder;
}

Bundle::Bundle()
{
    m_resourcePath = locateResourcePath(std::getenv("VESKO_BUNDLE"), executableFolder());
    loadInfoLocked();
}

void Bundle::loadInfoLocked()
{
    // Defaults go in first, so keys in the file override them and keys the file lacks keep their
    // defaults. Callers hold m_mutex; the constructor runs before any other thread can see the
    // object.
    m_info = defaultInfo();
    std::string path = m_resourcePath + "/" + kInfoFileName;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return; // no information file: the defaults stand
    std::ostringstream text;
    text << file.rdbuf();
    std::string error;
    auto parsed = JsonValue::parse(text.str(), &error);
    if (!parsed || !parsed->isObject()) {
        systemLog("Bundle: ignoring '" + path + "': " + (parsed ? std::string("not an object") : error));
        return;
    }
    for (const auto& [key, value] : parsed->members())
        m_info.set(key, value);
}

std::string Bundle::resourcePath() const
{
    std::lock_guard lock(m_mutex);
    return m_resourcePath;
}

void Bundle::setResourcePath(std::string path)
{
    // Trailing slashes are trimmed so that pathForResource does not double them: "/data//" becomes
    // "/data", while "/" is kept.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    std::lock_guard lock(m_mutex);
    m_resourcePath = std::move(path);
    loadInfoLocked();
}

std::string Bundle::pathForResource(std::string_view name) const
{
    if (name.empty())
        return {};
    std::lock_guard lock(m_mutex);
    return m_resourcePath + "/" + std::string(name);
}

std::string Bundle::infoValue(std::string_view key) const
{
    std::lock_guard lock(m_mutex);
    const JsonValue* value = m_info.find(key);
    if (!value || value->isNull())
        return {};
    return value->description();
}

JsonValue Bundle::infoDictionary() const
{
    std::lock_guard lock(m_mutex);
    return m_info;
}

void Bundle::setInfoValue(std::string key, JsonValue value)
{
    std::lock_guard lock(m_mutex);
    m_info.set(key, std::move(value));
}

} // namespace platform
