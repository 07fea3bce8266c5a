/*
 * Builds a resource-gift list row from one server entry.
 */
#include "sdk/pavilion/ZygLeftModel.h"

std::shared_ptr<ZygLeftModel> ZygLeftModel::ZygLeftDict(const platform::JsonValue& dict)
{
    return std::make_shared<ZygLeftModel>(dict);
}

// The id and free flag are converted now; logo, price and title stay raw JSON.
ZygLeftModel::ZygLeftModel(const platform::JsonValue& dict)
    : m_activity_id(dict["activity_id"].intValue())
    , m_is_free(dict["is_free"].intValue())
    , m_logo(dict["logo"])
    , m_price(dict["price"])
    , m_title(dict["title"])
{
}
