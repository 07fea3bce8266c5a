/*
 * Scans the rest of a page's text, from a given offset, for the src values of script start tags.
 * It runs its own tokenizer over that text and, after each start tag that switches tree
 * construction into a text state, puts the tokenizer into that same state. This keeps the contents
 * of script, style, title and similar elements from being read as markup. Each call to next()
 * continues from where the last one stopped. The scan stops for good at the end of the input.
 */
#include "rt2/script/page/ScriptPreloadScanner.h"

#include "rt2/script/html/AsciiCase.h"
#include "rt2/script/html/Token.h"
#include "rt2/script/html/Tokenizer.h"

namespace vesko {

namespace {

using html::Tokenizer;

// The tokenizer state that tree construction would switch to after this start tag.
bool textStateAfter(std::string_view tag, Tokenizer::State& state)
{
    if (tag == "script") {
        state = Tokenizer::State::ScriptData;
    } else if (tag == "style" || tag == "xmp" || tag == "iframe" || tag == "noembed" || tag == "noframes"
        || tag == "noscript") {
        state = Tokenizer::State::RAWTEXT;
    } else if (tag == "title" || tag == "textarea") {
        state = Tokenizer::State::RCDATA;
    } else if (tag == "plaintext") {
        state = Tokenizer::State::PLAINTEXT;
    } else {
        // Any other tag leaves the state unchanged, so the tokenizer stays in the state it was
        // already in.
        return false;
    }
    return true;
}

} // namespace

ScriptPreloadScanner::ScriptPreloadScanner(std::string_view text, size_t offset)
    : m_tokenizer(std::make_unique<Tokenizer>())
    , m_token(std::make_unique<html::Token>())
{
    // An offset at or past the end gives an empty view, where `substr` would throw for an offset
    // past the size.
    m_tokenizer->pushInput(offset < text.size() ? text.substr(offset) : std::string_view());
}

ScriptPreloadScanner::~ScriptPreloadScanner() = default;

std::vector<std::string> ScriptPreloadScanner::next(size_t limit)
{
    std::vector<std::string> sources;
    // A limit of zero returns an empty vector without reading a single token.
    while (!m_atEnd && sources.size() < limit) {
        html::Token& token = *m_token;
        switch (m_tokenizer->nextToken(token)) {
        case html::TokenType::StartTag: {
            Tokenizer::State state;
            if (!textStateAfter(token.name, state))
                break;
            // Foreign content (svg, math) has script elements of its own, which never load;
            // the scanner does not follow namespaces and may fetch one of those: a harmless guess.
            m_tokenizer->setState(state);
            if (token.name != "script")
                break;
            // Only the first src attribute, matched in any case, counts: `<script SRC=""
            // src="a.js">` yields nothing.
            for (const html::Attribute& attribute : token.attributes) {
                if (html::equalsIgnoringAsciiCase(attribute.name, "src")) {
                    if (!attribute.value.empty())
                        sources.push_back(attribute.value);
                    break;
                }
            }
            break;
        }
        case html::TokenType::EndOfFile:
        case html::TokenType::NeedInput:
        case html::TokenType::EndOfChunk:
            // `m_atEnd` is never reset, so after any of these three results later calls return
            // empty vectors.
            m_atEnd = true;
            break;
        default:
            break;
        }
    }
    return sources;
}

} // namespace vesko
