/*
 * Builds a privilege record from an activity_info object by copying fourteen named keys as raw
 * JSON values, with no conversion or checking.
 */
#include "sdk/pavilion/ZztqModel.h"

std::shared_ptr<ZztqModel> ZztqModel::ZztqDict(const platform::JsonValue& dict)
{
    return std::make_shared<ZztqModel>(dict);
}

// A key missing from dict is stored as the subscript returns it, with no default of its own.
ZztqModel::ZztqModel(const platform::JsonValue& dict)
    : m_activity_id(dict["activity_id"])
    , m_activity_intro(dict["activity_intro"])
    , m_count_down_minute(dict["count_down_minute"])
    , m_count_down_start(dict["count_down_start"])
    , m_end_time(dict["end_time"])
    , m_is_buy(dict["is_buy"])
    , m_is_free(dict["is_free"])
    , m_is_receive(dict["is_receive"])
    , m_rootlist(dict["rootlist"])
    , m_sublist(dict["sublist"])
    , m_logo(dict["logo"])
    , m_price(dict["price"])
    , m_title(dict["title"])
    , m_turntable_num(dict["turntable_num"])
{
}
