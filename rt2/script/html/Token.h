#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rt2/script/html/Tag.h"

namespace vesko::html {

// A place in the source text: line and column count from the chunk's first line and 1,
// offset is the byte offset inside the chunk.
struct SourcePosition {
    uint32_t line { 1 };
    uint32_t column { 1 };
    uint32_t offset { 0 };
};

enum class AttributeNamespace : uint8_t { None, XLink, Xml, Xmlns };

struct Attribute {
    std::string name;
    std::string value;
    AttributeNamespace ns { AttributeNamespace::None };
};

enum class TokenType : uint8_t {
    Doctype,
    StartTag,
    EndTag,
    Comment,
    // A run of characters. A NUL character from the data state always comes alone.
    Characters,
    EndOfFile,
    // Not tokens: the top input chunk is used up but may grow (NeedInput), or it is used up
    // and closed while chunks below it remain (EndOfChunk; the caller pops it).
    NeedInput,
    EndOfChunk,
};

// One token. The tokenizer swaps its buffers with the caller's token, so a token object
// that is reused keeps its capacity and tokenising allocates only when text grows.
struct Token {
    TokenType type { TokenType::EndOfFile };
    SourcePosition position;

    // Start and end tags; name holds the lower-cased tag name.
    Tag tag { GUMBO_TAG_UNKNOWN };
    std::string name;
    std::vector<Attribute> attributes;
    bool selfClosing { false };
    bool selfClosingAcknowledged { false };
    // The tag had more than its name between the angle brackets (spaces, attributes, a slash).
    bool hasExtras { false };

    // Characters and comments: the text from dataStart on (tree construction consumes
    // leading parts of a character run by moving dataStart).
    std::string data;
    size_t dataStart { 0 };
    bool cdata { false };

    // DOCTYPE: name in name (lower-cased), the identifiers below.
    bool hasName { false };
    bool hasPublicId { false };
    bool hasSystemId { false };
    bool forceQuirks { false };
    std::string publicId;
    std::string systemId;

    std::string_view text() const { return std::string_view(data).substr(dataStart); }

    const Attribute* attribute(std::string_view attributeName) const
    {
        for (const Attribute& attribute : attributes) {
            if (attribute.name == attributeName)
                return &attribute;
        }
        return nullptr;
    }
};

} // namespace vesko::html
