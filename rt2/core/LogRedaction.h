#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/Json.h"

// The maker SDK logs its requests, and the runtime the calls between the game and its host, but
// never a secret: the values of tokens, passwords, login names, signatures and app keys are
// replaced by "***" before a line is written.

// Whether a parameter of that name carries a secret (names compare without case).
bool isSecretParameter(std::string_view name);

// A query text ("a=1&token=x&sign=y", with or without a leading "?" or "/") with its secret
// values masked. A URL is accepted too: only the part after its first "?" is touched.
std::string redactQuery(std::string_view query);

// A JSON value with the values of secret members masked, at any depth.
platform::JsonValue redactJson(const platform::JsonValue& value);

// A JSON text with its secret values masked; a text that is not JSON is not shown at all.
std::string redactJsonText(std::string_view text);

// Any text as it may be logged: a JSON text with its secret members masked, also when it follows
// words of a line's own ("Native get message: {...}"); any other text as a query (a text
// without "=" stays as it is).
std::string redactText(std::string_view text);
