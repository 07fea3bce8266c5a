#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vesko {

namespace html {
class Tokenizer;
struct Token;
} // namespace html

// Looks ahead in a page for the sources of script elements while the parser waits for an
// earlier script, so that their downloads can start early. It tokenises the rest of the page
// on its own (switching to raw text after script, style, title and the like, as tree
// construction would), never changes the parse, and may find a source that the parse never
// reaches (text written by a script can change what follows): a guess costs only a download.
class ScriptPreloadScanner {
public:
    // `text` must stay alive and unchanged while the scanner is used; scanning starts at `offset`
    // (a place where the parser is in the data state, such as just after a script end tag).
    ScriptPreloadScanner(std::string_view text, size_t offset);
    ~ScriptPreloadScanner();
    ScriptPreloadScanner(const ScriptPreloadScanner&) = delete;
    ScriptPreloadScanner& operator=(const ScriptPreloadScanner&) = delete;

    // The "src" values of the next script start tags, at most `limit` of them (fewer at the end
    // of the text); the scan goes on from there at the next call.
    std::vector<std::string> next(size_t limit);
    bool atEnd() const { return m_atEnd; }

private:
    std::unique_ptr<html::Tokenizer> m_tokenizer;
    std::unique_ptr<html::Token> m_token;
    bool m_atEnd { false };
};

} // namespace vesko
