#pragma once

#include <gumbo.h>
#include <string_view>

namespace vesko::html {

// Element tags are the ids of the shared tag table (its lookup ignores ASCII case); names it
// does not know map to GUMBO_TAG_UNKNOWN.
using Tag = GumboTag;

inline Tag lookupTag(std::string_view name)
{
    if (name.empty())
        return GUMBO_TAG_UNKNOWN;
    return gumbo_tagn_enum(name.data(), static_cast<unsigned>(name.size()));
}

// The lower-case name of a known tag ("" for GUMBO_TAG_UNKNOWN).
inline const char* tagName(Tag tag)
{
    return tag < GUMBO_TAG_UNKNOWN ? gumbo_normalized_tagname(tag) : "";
}

} // namespace vesko::html
