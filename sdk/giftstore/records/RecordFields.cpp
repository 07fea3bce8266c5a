/*
 * Converts JSON values into the record field types and tests a reply for success, for use by the
 * gift store's field tables and reply handling.
 */
#include "sdk/giftstore/records/RecordFields.h"

#include "sdk/SDKCategory.h"

namespace giftstore {

int32_t int32Value(const platform::JsonValue& value)
{
    return value.intValue();
}

int64_t int64Value(const platform::JsonValue& value)
{
    return value.longLongValue();
}

std::string displayText(const platform::JsonValue& value)
{
    if (value.isNull())
        return {};
    return value.description();
}

bool isSuccessfulReply(const platform::JsonValue& reply)
{
    // The code is compared as text produced by SDKCategory::textOf.
    return SDKCategory::textOf(reply["code"]) == "1";
}

} // namespace giftstore
