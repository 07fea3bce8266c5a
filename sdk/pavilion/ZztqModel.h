#pragma once

#include <memory>

#include "platform/foundation/Json.h"

// One sponsorship privilege: the "activity_info" object of a privilege list entry. The values
// stay as the server sent them (text or number); every reader converts them. Keys that name no
// field are skipped.
class ZztqModel {
public:
    static std::shared_ptr<ZztqModel> ZztqDict(const platform::JsonValue& dict);
    explicit ZztqModel(const platform::JsonValue& dict);

    const platform::JsonValue& activity_id() const { return m_activity_id; }
    const platform::JsonValue& activity_intro() const { return m_activity_intro; }
    const platform::JsonValue& count_down_minute() const { return m_count_down_minute; }
    const platform::JsonValue& count_down_start() const { return m_count_down_start; }
    // Seconds since 1970 of the privilege's end.
    const platform::JsonValue& end_time() const { return m_end_time; }
    const platform::JsonValue& is_buy() const { return m_is_buy; }
    const platform::JsonValue& is_free() const { return m_is_free; }
    const platform::JsonValue& is_receive() const { return m_is_receive; }
    // The main goods; the row shows, and a purchase uses, the first entry.
    const platform::JsonValue& rootlist() const { return m_rootlist; }
    // The goods received every day.
    const platform::JsonValue& sublist() const { return m_sublist; }
    const platform::JsonValue& logo() const { return m_logo; }
    const platform::JsonValue& price() const { return m_price; }
    const platform::JsonValue& title() const { return m_title; }
    const platform::JsonValue& turntable_num() const { return m_turntable_num; }

private:
    platform::JsonValue m_activity_id;
    platform::JsonValue m_activity_intro;
    platform::JsonValue m_count_down_minute;
    platform::JsonValue m_count_down_start;
    platform::JsonValue m_end_time;
    platform::JsonValue m_is_buy;
    platform::JsonValue m_is_free;
    platform::JsonValue m_is_receive;
    platform::JsonValue m_rootlist;
    platform::JsonValue m_sublist;
    platform::JsonValue m_logo;
    platform::JsonValue m_price;
    platform::JsonValue m_title;
    platform::JsonValue m_turntable_num;
};
