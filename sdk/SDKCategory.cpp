/*
 * Builds the public parameters that each maker server request carries and signs them, and supplies
 * the device and size texts those parameters need. getPublicParameters gathers the device id from
 * QZPimSDKPDKeyChain, the stored token, uid, network mode and time offset from PreservationData,
 * the screen, memory and disk sizes, and the channel values from the ChannelSource set by
 * setChannelSource. MD5SignParmWithDic then hashes a copy using the channel key held in the
 * shareSingle instance. sortedDictionary is a second scheme that hashes with the fixed signing key
 * from SDKSettings instead. The singleton's sdkappid and pf must be set before parameters are
 * built, or "gameid" is left out and the appkey is empty.
 */
#include "sdk/SDKCategory.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <sys/statfs.h>
#include <utility>

#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Uuid.h"
#include "platform/sys/DeviceInfo.h"
#include "platform/sys/Memory.h"
#include "platform/sys/SystemLog.h"
#include "platform/ui/layout/Screen.h"
#include "rt2/core/LogRedaction.h"
#include "sdk/MD5.h"
#include "sdk/PreservationData.h"
#include "sdk/QZPimSDKPDKeyChain.h"
#include "sdk/SDKSettings.h"

namespace {

// The callbacks set by setChannelSource, kept in a function-local static; until then both
// functions are empty and the channel keys are left out of the parameters.
SDKCategory::ChannelSource& channelSource()
{
    static SDKCategory::ChannelSource source;
    return source;
}

// printf-style formatting into a 128-byte buffer: snprintf returns the length it wanted, so the
// result is clamped to the 127 characters actually written, and an encoding error (negative
// return) gives an empty text.
std::string format(const char* pattern, auto... values)
{
    char buffer[128];
    int n = std::snprintf(buffer, sizeof buffer, pattern, values...);
    return std::string(buffer, n > 0 ? std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1) : 0);
}

// Writes text to the system log behind a label carrying the caller's line number, passed in as
// __LINE__.
void logLine(int line, const std::string& text)
{
    platform::systemLog("[行号:" + std::to_string(line) + "] \n" + text);
}

struct ModelName {
    std::string_view machine;
    std::string_view model;
};

// Hardware identifiers mapped to the model texts the server expects; modelForMachine scans the
// entries in order and stops at the first match.
constexpr ModelName kModels[] = {
    { "iPhone1,1", "iPhone2G" },
    { "iPhone1,2", "iPhone3G" },
    { "iPhone2,1", "iPhone3GS" },
    { "iPhone3,1", "iPhone4" },
    { "iPhone3,2", "iPhone4" },
    { "iPhone3,3", "iPhone4" },
    { "iPhone4,1", "iPhone4S" },
    { "iPhone5,1", "iPhone5" },
    { "iPhone5,2", "iPhone5" },
    { "iPhone5,3", "iPhone5c" },
    { "iPhone5,4", "iPhone5c" },
    { "iPhone6,1", "iPhone5s" },
    { "iPhone6,2", "iPhone5s" },
    { "iPhone7,1", "iPhone6_Plus" },
    { "iPhone7,2", "iPhone6" },
    { "iPhone8,1", "iPhone6s" },
    { "iPhone8,2", "iPhone6s_Plus" },
    { "iPhone8,4", "iPhoneSE" },
    { "iPhone9,1", "iPhone7" },
    { "iPhone9,2", "iPhone7_Plus" },
    { "iPhone10,1", "iPhone8" },
    // The server knows this model by this text, space included.
    { "iPhone10,4", "iPhone 8" },
    { "iPhone10,2", "iPhone8_Plus" },
    { "iPhone10,5", "iPhone8_Plus" },
    { "iPhone10,3", "iPhoneX" },
    { "iPhone10,6", "iPhoneX" },
    { "iPod1,1", "iPodTouch1G" },
    { "iPod2,1", "iPodTouch2G" },
    { "iPod3,1", "iPodTouch3G" },
    { "iPod4,1", "iPodTouch4G" },
    { "iPod5,1", "iPodTouch5G" },
    { "iPad1,1", "iPad1G" },
    { "iPad2,1", "iPad2" },
    { "iPad2,2", "iPad2" },
    { "iPad2,3", "iPad2" },
    { "iPad2,4", "iPad2" },
    { "iPad2,5", "iPadMini1G" },
    { "iPad2,6", "iPadMini1G" },
    { "iPad2,7", "iPadMini1G" },
    { "iPad3,1", "iPad3" },
    { "iPad3,2", "iPad3" },
    { "iPad3,3", "iPad3" },
    { "iPad3,4", "iPad4" },
    { "iPad3,5", "iPad4" },
    { "iPad3,6", "iPad4" },
    { "iPad4,1", "iPadAir" },
    { "iPad4,2", "iPadAir" },
    { "iPad4,3", "iPadAir" },
    { "iPad4,4", "iPadMini2G" },
    { "iPad4,5", "iPadMini2G" },
    { "iPad4,6", "iPadMini2G" },
    { "iPad4,7", "iPadMini3" },
    { "iPad4,8", "iPadMini3" },
    { "iPad4,9", "iPadMini3" },
    // Without the "d": the server knows this model by this text.
    { "iPad5,1", "iPaMini4" },
    { "iPad5,2", "iPadMini4" },
    { "iPad5,3", "iPadAir2" },
    { "iPad5,4", "iPadAir2" },
    { "iPad6,3", "iPadPro9.7" },
    { "iPad6,4", "iPadPro9.7" },
    { "iPad6,7", "iPadPro12.9" },
    { "iPad6,8", "iPadPro12.9" },
    { "i386", "iPhoneSimulator" },
    { "x86_64", "iPhoneSimulator" },
};

// Capacity of the file system holding the path, not its free space: block size times total block
// count, widened to 64 bits before multiplying so large volumes do not overflow; 0 when statfs
// fails.
uint64_t fileSystemSize(const char* path)
{
    struct statfs info;
    if (::statfs(path, &info) != 0)
        return 0;
    return static_cast<uint64_t>(info.f_bsize) * static_cast<uint64_t>(info.f_blocks);
}

// A stored value's text, or "" when nothing is stored under the key, so callers always get a value
// to send.
std::string storedText(std::string_view key)
{
    auto value = PreservationData::loadNSStringValueWithKey(key);
    return value ? SDKCategory::textOf(*value) : std::string();
}

} // namespace

SDKCategory& SDKCategory::shareSingle()
{
    static SDKCategory instance;
    return instance;
}

void SDKCategory::setChannelSource(ChannelSource source)
{
    channelSource() = std::move(source);
}

// Texts are taken as they are; every other kind of value, not only numbers, goes through
// description.
std::string SDKCategory::textOf(const platform::JsonValue& value)
{
    return value.isString() ? value.asString() : value.description();
}

platform::JsonValue SDKCategory::getPublicParameters()
{
    // The id is read back after a save, so that a store that refused the write sends no id
    // rather than one that will not be seen again.
    std::optional<std::string> uuid = QZPimSDKPDKeyChain::keyChainLoad();
    if (!uuid) {
        QZPimSDKPDKeyChain::keyChainSave(platform::makeUuidString());
        uuid = QZPimSDKPDKeyChain::keyChainLoad();
    } else {
        logLine(__LINE__, "keyChain load success: " + *uuid + " ");
    }

    auto netMode = PreservationData::loadNSStringValueWithKey(PreservationData::kNetMode);
    const platform::DeviceInfo& device = platform::deviceInfo();
    platform::Screen& screen = platform::Screen::main();
    platform::Rect bounds = screen.bounds();
    const ChannelSource& channel = channelSource();
    // Each channel value is asked for only when its callback is set; an empty callback gives
    // nullopt, and setText then leaves the key out.
    std::optional<int> channelType = channel.channelType ? channel.channelType() : std::nullopt;
    std::optional<std::string> customChannel
        = channel.configValue ? channel.configValue("customchl") : std::nullopt;

    SDKCategory& settings = shareSingle();
    platform::systemLog("appid=========" + (settings.m_sdkappid.empty() ? "(null)" : settings.m_sdkappid));

    platform::JsonValue parameters = platform::JsonValue::object();
    // Adds a key only when the value is present; an empty text still counts as present, which is
    // why "token" and "uid" are always sent, as "" when nothing is stored.
    auto setText = [&parameters](const char* key, std::optional<std::string> value) {
        if (value)
            parameters.set(key, std::move(*value));
    };
    // An empty app id counts as missing, so "gameid" is absent until the singleton's app id has
    // been set.
    setText("gameid", settings.m_sdkappid.empty() ? std::nullopt : std::optional(settings.m_sdkappid));
    setText("plat", "3");
    setText("imei", mProject_getDeviceId_Methods());
    setText("uuid", uuid);
    setText("token", storedText(PreservationData::kToken));
    setText("uid", storedText(PreservationData::kUid));
    setText("model", iphoneType());
    setText("os", "IOS" + device.systemVersion);
    setText("net", netMode ? std::optional(textOf(*netMode)) : std::nullopt);
    // Pixels, not points: for example, a 375-point-wide screen at scale 2 gives "750".
    setText("dpw", format("%.0f", bounds.size.width * screen.scale()));
    setText("dph", format("%.0f", bounds.size.height * screen.scale()));
    auto offset = PreservationData::loadNSStringValueWithKey(PreservationData::kTime);
    long long now = std::time(nullptr);
    // Seconds since the epoch minus the stored offset; with no stored offset it is the raw clock.
    setText("time", std::to_string(now - (offset ? offset->longLongValue() : 0)));
    setText("pvc", "101");
    setText("pvn", "1.0.1");
    setText("chl", "1");
    setText("schl", channelType ? std::optional(format("%i", *channelType)) : std::nullopt);
    setText("customchl", customChannel);
    setText("ram", fileSizeToString(platform::physicalMemoryBytes()));
    setText("store", totalDiskSpaceInBytes());

    // The hashed copy leaves out every text value equal to "key"; the returned object still holds
    // them.
    platform::JsonValue signedCopy = platform::JsonValue::object();
    for (const auto& [key, value] : parameters.members()) {
        if (!(value.isString() && value.asString() == "key"))
            signedCopy.set(key, value);
    }
    parameters.set("sign", MD5SignParmWithDic(signedCopy));
    return parameters;
}

std::string SDKCategory::MD5SignParmWithDic(platform::JsonValue& dic)
{
    // Erasing "sign" first keeps a previous signature out of the hash; the erase changes the
    // caller's object.
    dic.erase("sign");
    // The object keeps its keys in byte order, which is the order the server sorts by.
    // The logged copy masks secrets pair by pair: raw values may hold "&" or "=", so the
    // finished text could not be masked reliably.
    std::string text, logged;
    for (const auto& [key, value] : dic.members()) {
        text += "&" + key + "=" + textOf(value);
        logged += "&" + key + "=" + (isSecretParameter(key) ? "***" : textOf(value));
    }
    text += "&appkey=" + shareSingle().m_pf;
    logged += "&appkey=***";
    // Drops the leading "&": for example, {"a":"1","b":"2"} with channel key k hashes
    // "a=1&b=2&appkey=k".
    text.erase(0, 1);
    logged.erase(0, 1);
    logLine(__LINE__, "signstrig ==" + logged);
    std::string signature = md5WithString(text);
    logLine(__LINE__, "MD5Sign ==***");
    return signature;
}

platform::JsonValue SDKCategory::sortedDictionary(platform::JsonValue& dic)
{
    // The entries kept in both the hashed text and the result: their text is neither empty nor
    // "key".
    auto kept = [](const platform::JsonValue& value) {
        std::string text = textOf(value);
        return !text.empty() && text != "key";
    };
    std::string text;
    for (const auto& [key, value] : dic.members()) {
        if (kept(value))
            text += key + "=" + textOf(value) + "&";
    }
    // Removes the trailing "&"; for example, {"a":"1","b":""} with signing key S hashes "a=1S",
    // the key joined with no separator.
    if (!text.empty())
        text.pop_back();
    // The key is a setting, not part of the program; without it the text is signed as it is.
    text += SDKSettings::current().signingKey;
    std::string signature = MD5::MD5Encrypt(text);
    std::transform(signature.begin(), signature.end(), signature.begin(),
        [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // Set only after hashing, so an existing "sign" entry is itself part of the hashed text and is
    // then overwritten; the caller's object keeps the new signature too.
    dic.set("sign", signature);
    platform::JsonValue result = platform::JsonValue::object();
    for (const auto& [key, value] : dic.members()) {
        if (kept(value))
            result.set(key, value);
    }
    return result;
}

std::string SDKCategory::md5WithString(std::string_view text)
{
    return MD5::MD5Encrypt(text);
}

std::string SDKCategory::getNowTimeTimestamp()
{
    // Whole seconds since the epoch, as decimal text.
    return std::to_string(static_cast<long>(std::time(nullptr)));
}

std::string SDKCategory::modelForMachine(std::string_view machine)
{
    for (const ModelName& entry : kModels) {
        if (entry.machine == machine)
            return std::string(entry.model);
    }
    // Unknown identifiers pass through unchanged, so devices missing from the table are sent by
    // their raw identifier.
    return std::string(machine);
}

std::string SDKCategory::iphoneType()
{
    const std::string& machine = platform::deviceInfo().model;
    logLine(__LINE__, "platform == " + machine);
    return modelForMachine(machine);
}

std::string SDKCategory::mProject_getDeviceId_Methods()
{
    auto& defaults = platform::UserDefaults::standard();
    // The literal text "(null)" is treated like an empty value; the vendor identifier is stored on
    // first use so that later calls return the same id.
    std::string stored = defaults.getString("uuid");
    if (!stored.empty() && stored != "(null)")
        return stored;
    std::string id = platform::vendorIdentifier();
    defaults.setString("uuid", id);
    return id;
}

std::string SDKCategory::totalDiskSpaceInBytes()
{
    // "private/var" is relative on purpose: the app runs from "/", where it names the data
    // volume; elsewhere it usually names nothing and adds 0.
    uint64_t total = fileSystemSize("/") + fileSystemSize("private/var");
    logLine(__LINE__, " freespace ==" + std::to_string(total) + "\n");
    // For example, 68719476736 bytes is divided three times by 1024 to 64 and gives "64.0GB".
    return humanReadableStringFromBytes(total);
}

std::string SDKCategory::humanReadableStringFromBytes(uint64_t bytes)
{
    static constexpr std::array<const char*, 9> units
        = { "bytes", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB" };
    float number = static_cast<float>(bytes);
    size_t unit = 0;
    // Divides by 1024 while the number is strictly above 1024, stopping at YB; the "%4.1f %s" text
    // then loses all its spaces, so 1536 gives "1.5KB", while exactly 1024 stays "1024.0bytes".
    while (number > 1024 && unit + 1 < units.size()) {
        number /= 1024;
        ++unit;
    }
    std::string text = format("%4.1f %s", static_cast<double>(number), units[unit]);
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

std::string SDKCategory::fileSizeToString(uint64_t bytes)
{
    constexpr double KB = 1024, MB = KB * 1024, GB = MB * 1024;
    double size = static_cast<double>(bytes);
    // Anything below 1024 bytes, including 0, gives "<1KB"; otherwise one decimal in the largest
    // unit not above the size, so 1536 gives "1.5KB" and 3 GiB gives "3.0GB".
    if (size < KB)
        return "<1KB";
    if (size < MB)
        return format("%.1fKB", size / KB);
    if (size < GB)
        return format("%.1fMB", size / MB);
    return format("%.1fGB", size / GB);
}

std::string SDKCategory::getDriveModel()
{
    // The model family: the letters in front of the hardware identifier's numbers.
    const std::string& machine = platform::deviceInfo().model;
    size_t letters = 0;
    while (letters < machine.size() && std::isalpha(static_cast<unsigned char>(machine[letters])))
        ++letters;
    std::string family = machine.substr(0, letters);
    // The simulator identifiers "x86_64" and "i386" yield "x" and "i", and an identifier with no
    // leading letters yields "", all reported as "iPhone"; "iPad5,1" gives "iPad".
    return family.empty() || family == "x" || family == "i" ? "iPhone" : family;
}

std::string SDKCategory::getDriveVersion()
{
    return platform::deviceInfo().systemVersion;
}

std::string SDKCategory::getDriveResolution()
{
    platform::Screen& screen = platform::Screen::main();
    platform::Rect bounds = screen.bounds();
    // %f keeps six decimals, for example "750.000000*1334.000000".
    return format("%f*%f", bounds.size.width * screen.scale(), bounds.size.height * screen.scale());
}
