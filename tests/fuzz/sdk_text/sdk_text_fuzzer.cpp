// Feeds one input to every text reader of the maker SDK: the flat JSON reader and the role
// record, the percent decoder, the log-line unicode unescaper, the colour parser, the log
// redaction of queries and JSON bodies, and the channel block of the SDK settings. None may crash, read out
// of bounds or hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/channel/ChannelSDK.h"
#include "platform/foundation/Json.h"
#include "platform/sys/SystemLog.h"
#include "rt2/core/LogRedaction.h"
#include "sdk/Category/NSStringURLEncodeing.h"
#include "sdk/Category/UIColorAddition.h"
#include "sdk/QZNetWorkManager.h"
#include "sdk/ZSUserData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        platform::setSystemLogSink([](std::string_view) {});
        return true;
    }();
    (void)quiet;
    std::string_view text(reinterpret_cast<const char*>(data), size);

    SPJson flat;
    flat.endoreString(text);
    ZSUserData::initWithSPJson(flat);
    ZSUserData::initWithJson(text)->toJason();
    NSStringURLEncodeing::decodeFromPercentEscapeString(text);
    NSStringURLEncodeing::urlEncodeString(text);
    QZNetWorkManager::replaceUnicode(text);
    QZNetWorkManager::dencode(text);
    UIColorAddition::colorWithHexString(text);
    redactQuery(text);
    redactJsonText(text);
    if (auto block = platform::JsonValue::parse(text))
        platform::ChannelSDK::Outcomes::fromJson(*block);
    return 0;
}
