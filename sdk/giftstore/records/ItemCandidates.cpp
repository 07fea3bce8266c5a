#include "sdk/giftstore/records/ItemCandidates.h"

#include <string>

#include "platform/sys/SystemLog.h"

namespace giftrows {

// Filters gift candidates by parent id in one linear scan, copying the matches into a fresh array
// in their original order.
platform::JsonValue candidatesOf(const platform::JsonValue& list, int rootGoodsId)
{
    platform::JsonValue kept = platform::JsonValue::array();
    for (const platform::JsonValue& candidate : list.items()) {
        int parent = candidate["parentid"].intValue();
        // Logs the candidate's parent id beside the wanted id for every candidate, matched or not.
        platform::systemLog("------- " + std::to_string(parent) + "  " + std::to_string(rootGoodsId));
        if (parent == rootGoodsId)
            kept.push(candidate);
    }
    return kept;
}

} // namespace giftrows
