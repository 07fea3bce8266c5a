#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "platform/foundation/Json.h"

// The gift store's records are filled from one server object each: every key that names a
// field sets that field. Text and number fields keep the JSON value as it came (a text may
// hold a number and the other way round, and callers show both by their text form); integer
// fields take the integer value of a number or the leading integer of a text, floating-point
// fields its decimal value. Keys that name
// no field are skipped: the server may add fields, and a record must not fail on them.
template <typename Record> struct RecordField {
    std::string_view key;
    std::variant<platform::JsonValue Record::*, int32_t Record::*, int64_t Record::*, double Record::*>
        member;
};

namespace giftstore {

// One field table of two: a record's shared fields followed by its own.
template <typename Record, std::size_t A, std::size_t B>
constexpr std::array<RecordField<Record>, A + B> joinFields(
    const std::array<RecordField<Record>, A>& first, const std::array<RecordField<Record>, B>& second)
{
    std::array<RecordField<Record>, A + B> joined {};
    for (std::size_t i = 0; i < A; ++i)
        joined[i] = first[i];
    for (std::size_t i = 0; i < B; ++i)
        joined[A + i] = second[i];
    return joined;
}

// The integer value of a number, or the leading integer of a text; 0 for anything else.
int32_t int32Value(const platform::JsonValue& value);
// Exact for integers of the full 64-bit range (a double would round end times in
// milliseconds); texts read their leading integer.
int64_t int64Value(const platform::JsonValue& value);

// The text a label shows for a value: a text as itself, a number in decimal, nothing for no
// value (never "<null>" or "(null)").
std::string displayText(const platform::JsonValue& value);

// Whether a reply's "code", as text, is "1": the maker server's success.
bool isSuccessfulReply(const platform::JsonValue& reply);

template <typename Record>
void assignFields(
    Record& record, const platform::JsonValue& dict, std::span<const RecordField<Record>> fields)
{
    for (const auto& entry : dict.members()) {
        // Named, not bound: clang does not let the lambda below capture a structured binding.
        const std::string& key = entry.first;
        const platform::JsonValue& value = entry.second;
        for (const auto& field : fields) {
            if (field.key != key)
                continue;
            std::visit(
                [&](auto member) {
                    using Member = std::remove_reference_t<decltype(record.*member)>;
                    if constexpr (std::is_same_v<Member, platform::JsonValue>)
                        record.*member = value;
                    else if constexpr (std::is_same_v<Member, int32_t>)
                        record.*member = int32Value(value);
                    else if constexpr (std::is_same_v<Member, int64_t>)
                        record.*member = int64Value(value);
                    else
                        record.*member = value.doubleValue();
                },
                field.member);
            break;
        }
    }
}

} // namespace giftstore
