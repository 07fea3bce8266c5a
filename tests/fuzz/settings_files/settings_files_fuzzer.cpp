// The settings files the app reads at start, as any bytes: a user-defaults suite (the store of
// localStorage) under a suite name of any bytes, the device settings and the maker SDK's
// settings. A suite's file stays inside the preferences folder; an unreadable file is set
// aside, never read as values; every getter takes whatever a value holds; a text stored under
// any key is found after a reload, unchanged when key and text are well-formed UTF-8 (the
// writer replaces ill-formed sequences, so that the file always reads again).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/sys/DeviceInfo.h"
#include "platform/sys/SystemLog.h"
#include "rt2/core/Utf.h"
#include "sdk/SDKSettings.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/FuzzWorkFolder.h"

namespace {

namespace fs = std::filesystem;

bool writeFile(const std::string& path, std::string_view bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

void readEveryValue(const platform::UserDefaults& defaults)
{
    for (const std::string& key : defaults.keys()) {
        VESKO_FUZZ_CHECK(defaults.has(key));
        (void)defaults.string(key);
        (void)defaults.getInt(key);
        (void)defaults.getDouble(key);
        (void)defaults.getBool(key);
        (void)defaults.object(key);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string home = [] {
        platform::setSystemLogSink([](std::string_view) {});
        const std::string dir = vesko::fuzz::makeWorkFolder("vesko-fuzz-settings");
        platform::Paths::setHome(dir);
        return dir;
    }();
    vesko::fuzz::FuzzInput input(data, size);
    const std::string suite(input.take(input.byte()));
    const std::string key(input.take(input.byte()));
    const std::string value(input.take(input.byte()));
    const std::string file(input.rest());

    // The suite's file: inside the preferences folder whatever the name.
    platform::UserDefaults::discardAll();
    platform::UserDefaults defaults(suite);
    const fs::path path(defaults.filePath());
    VESKO_FUZZ_CHECK(fs::path(path).remove_filename() == fs::path(platform::Paths::preferences() + "/"));
    const std::string name = path.filename().string();
    VESKO_FUZZ_CHECK(name != "." && name != ".." && name.front() != '.');

    std::error_code error;
    fs::remove(path.string() + ".corrupt", error);
    if (writeFile(path, file)) {
        readEveryValue(defaults);
        defaults.setString(key, value);
        VESKO_FUZZ_CHECK(defaults.getString(key) == value);
        if (defaults.synchronize()) {
            platform::UserDefaults::discardAll();
            platform::UserDefaults again(suite);
            if (vesko::isValidUtf8(key.data(), key.size()) && vesko::isValidUtf8(value.data(), value.size()))
                VESKO_FUZZ_CHECK(again.string(key) == value);
            VESKO_FUZZ_CHECK(!again.keys().empty());
            readEveryValue(again);
        }
        platform::UserDefaults::discardAll();
        fs::remove(path, error);
    }

    const std::string settings = home + "/settings.json";
    if (writeFile(settings, file)) {
        const platform::DeviceInfo before = platform::deviceInfo();
        if (platform::loadDeviceSettings(settings)) {
            const platform::DeviceInfo& loaded = platform::deviceInfo();
            VESKO_FUZZ_CHECK(loaded.screenWidth > 0 && loaded.screenHeight > 0 && loaded.scale > 0);
            VESKO_FUZZ_CHECK(loaded.safeArea.top >= 0 && loaded.safeArea.left >= 0
                && loaded.safeArea.bottom >= 0 && loaded.safeArea.right >= 0);
        }
        platform::setDeviceInfo(before);
        if (auto sdk = SDKSettings::load(settings))
            VESKO_FUZZ_CHECK(sdk->requestTimeout > 0 && (sdk->channel.isNull() || sdk->channel.isObject()));
    }
    return 0;
}
