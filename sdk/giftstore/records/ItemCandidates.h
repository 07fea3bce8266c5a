#pragma once

#include "platform/foundation/Json.h"

namespace giftrows {

// The candidates that belong to one gift, in the caller's order: the elements of `list` whose
// "parentid", read as an integer, is `rootGoodsId`. The caller's list is left as it is; a list
// that is not an array has no candidates. Logs each candidate examined.
platform::JsonValue candidatesOf(const platform::JsonValue& list, int rootGoodsId);

} // namespace giftrows
