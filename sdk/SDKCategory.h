#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Json.h"

// The maker SDK's shared settings and the signed public parameters that every maker server
// request carries, with the device and format utilities they need. Main thread.
class SDKCategory {
public:
    // What the public parameters read of the channel SDK. Without a source (no channel SDK in
    // this build) the values are missing and their keys are left out.
    struct ChannelSource {
        std::function<std::optional<int>()> channelType;
        std::function<std::optional<std::string>(std::string_view key)> configValue;
    };

    static SDKCategory& shareSingle();

    const std::string& sdkappid() const { return m_sdkappid; }
    void setSdkappid(std::string value) { m_sdkappid = std::move(value); }
    // The channel key: the "appkey" of the request signature. Never logged.
    const std::string& pf() const { return m_pf; }
    void setPf(std::string value) { m_pf = std::move(value); }
    const std::string& dornchanel() const { return m_dornchanel; }
    void setDornchanel(std::string value) { m_dornchanel = std::move(value); }
    const std::string& MD5Sign() const { return m_MD5Sign; }
    void setMD5Sign(std::string value) { m_MD5Sign = std::move(value); }
    const std::string& localTimestamp() const { return m_localTimestamp; }
    void setLocalTimestamp(std::string value) { m_localTimestamp = std::move(value); }

    static void setChannelSource(ChannelSource source);

    // A new object of the public parameters (all texts) with their "sign".
    static platform::JsonValue getPublicParameters();
    // The request signature: removes "sign" from the object, then hashes its pairs sorted by
    // key, "&"-joined, followed by "&appkey=" and the channel key.
    static std::string MD5SignParmWithDic(platform::JsonValue& dic);
    // The fixed-key signature: sets "sign" (upper-case hexadecimal) in the object and returns
    // its entries whose values are neither "" nor "key".
    static platform::JsonValue sortedDictionary(platform::JsonValue& dic);
    static std::string md5WithString(std::string_view text);

    static std::string getNowTimeTimestamp();
    static std::string iphoneType();
    // The model text of a hardware identifier; the identifier itself when unknown.
    static std::string modelForMachine(std::string_view machine);
    // The device id sent as "imei": kept in the user defaults under "uuid".
    static std::string mProject_getDeviceId_Methods();
    static std::string totalDiskSpaceInBytes();
    static std::string humanReadableStringFromBytes(uint64_t bytes);
    static std::string fileSizeToString(uint64_t bytes);
    static std::string getDriveModel();
    static std::string getDriveVersion();
    static std::string getDriveResolution();

    // A value's text as it enters a query or a signature: a text as itself, a number as its
    // decimal text.
    static std::string textOf(const platform::JsonValue& value);

private:
    SDKCategory() = default;

    std::string m_sdkappid;
    std::string m_pf;
    std::string m_dornchanel;
    std::string m_MD5Sign;
    std::string m_localTimestamp;
};
