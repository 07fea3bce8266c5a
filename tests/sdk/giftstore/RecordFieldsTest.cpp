#include "sdk/giftstore/records/RecordFields.h"

#include <array>
#include <gtest/gtest.h>

#include "tests/sdk/giftstore/GiftStoreTest.h"

namespace {

using platform::JsonValue;
using vesko::test::json;

struct Sample {
    JsonValue name;
    int32_t count = 0;
    int64_t endtime = 0;
};

constexpr std::array<RecordField<Sample>, 3> kSampleFields { {
    { "name", &Sample::name },
    { "count", &Sample::count },
    { "endtime", &Sample::endtime },
} };

Sample sampleFrom(std::string_view text)
{
    Sample sample;
    giftstore::assignFields<Sample>(sample, json(text), kSampleFields);
    return sample;
}

TEST(RecordFields, ValuesKeepTheirJsonTypeAndIntegersReadTextsAndNumbersAlike)
{
    struct Case {
        const char* object;
        JsonValue name;
        int32_t count;
        int64_t endtime;
    } cases[] = {
        { R"({"name":"Sword","count":"12","endtime":1700000000123})", "Sword", 12, 1700000000123 },
        { R"({"name":5,"count":12.9,"endtime":"1700000000123"})", 5, 12, 1700000000123 },
        // A key that names no field is skipped; nulls are no value and 0.
        { R"({"unknown":1,"name":null,"count":null,"endtime":null})", JsonValue(), 0, 0 },
        // Texts read their leading integer; without leading digits they read 0.
        { R"({"count":"30.5元","endtime":"abc"})", JsonValue(), 30, 0 },
        // The full 64-bit range is exact; the 32-bit field clamps instead of wrapping.
        { R"({"count":"99999999999","endtime":9223372036854775807})", JsonValue(), INT32_MAX, INT64_MAX },
    };
    for (const auto& c : cases) {
        Sample sample = sampleFrom(c.object);
        EXPECT_EQ(sample.name, c.name) << c.object;
        EXPECT_EQ(sample.count, c.count) << c.object;
        EXPECT_EQ(sample.endtime, c.endtime) << c.object;
    }
    // Something that is not an object fills nothing.
    EXPECT_EQ(sampleFrom(R"(["name","count"])").count, 0);
}

TEST(RecordFields, DisplayTextAndReplyCode)
{
    EXPECT_EQ(giftstore::displayText(JsonValue("3")), "3");
    EXPECT_EQ(giftstore::displayText(JsonValue(12)), "12");
    EXPECT_EQ(giftstore::displayText(JsonValue()), "");

    EXPECT_TRUE(giftstore::isSuccessfulReply(json(R"({"code":1})")));
    EXPECT_TRUE(giftstore::isSuccessfulReply(json(R"({"code":"1"})")));
    EXPECT_FALSE(giftstore::isSuccessfulReply(json(R"({"code":"01"})")));
    EXPECT_FALSE(giftstore::isSuccessfulReply(json(R"({"code":0})")));
    EXPECT_FALSE(giftstore::isSuccessfulReply(json(R"({"msg":"x"})")));
}

} // namespace
