#pragma once

#include <cstddef>

namespace vesko {

// The compressed built-in script bundle and where each script lies once inflated. The values are
// generated at build time (tools/make_builtin_bundle.py); the scripts are in bundle order:
// QXMLParser.js, WAGame.js, WebGame.js, each followed by one NUL byte.
struct BuiltinBundleData {
    struct Entry {
        size_t offset;
        size_t length; // without the NUL that follows the script
    };

    const unsigned char* compressed;
    size_t compressedSize;
    size_t inflatedSize;
    Entry entries[3];
};

extern const BuiltinBundleData kBuiltinBundleData;

} // namespace vesko
