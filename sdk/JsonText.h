#pragma once

#include <string>

#include "platform/foundation/Json.h"

// Pretty-printed JSON: two spaces of indentation per level, " : " between a key and its value.
std::string prettyPrintedJson(const platform::JsonValue& value);

// The maker server's compact JSON: the pretty-printed text with every space and line feed
// removed, inside string values too ({"name": "a b"} becomes {"name":"ab"}). The server side
// relies on this form, so request bodies are always made this way.
std::string makerCompactJson(const platform::JsonValue& value);
