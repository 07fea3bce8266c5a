#pragma once

#include <cstddef>
#include <cstdint>

namespace vesko::html {

// One named character reference: the name without the leading ampersand (with its
// semicolon when the name has one) and its replacement text in UTF-8.
struct NamedEntity {
    const char* name;
    uint8_t nameLength;
    const char* value;
    uint8_t valueLength;
};

// Every named character reference of HTML, sorted by name in byte order. Generated at
// build time by tools/gen_html_entities.py.
extern const NamedEntity kNamedEntities[];
extern const size_t kNamedEntityCount;

} // namespace vesko::html
