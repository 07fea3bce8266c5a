#pragma once

#include <cstdint>
#include <memory>

#include "platform/foundation/Json.h"

// One activity of the portrait resource-gift list, from a list entry of the server. Only the
// entry's five keys are taken; others are skipped, so a server that adds fields breaks no row.
class ZygLeftModel {
public:
    static std::shared_ptr<ZygLeftModel> ZygLeftDict(const platform::JsonValue& dict);
    explicit ZygLeftModel(const platform::JsonValue& dict);

    int32_t activity_id() const { return m_activity_id; }
    int32_t is_free() const { return m_is_free; }
    // As the server sent them (the price is a number in the list).
    const platform::JsonValue& logo() const { return m_logo; }
    const platform::JsonValue& price() const { return m_price; }
    const platform::JsonValue& title() const { return m_title; }

private:
    int32_t m_activity_id { 0 };
    int32_t m_is_free { 0 };
    platform::JsonValue m_logo;
    platform::JsonValue m_price;
    platform::JsonValue m_title;
};
