#pragma once

#include <memory>
#include <string_view>

#include "rt2/script/html/Node.h"
#include "rt2/script/html/Token.h"
#include "rt2/script/html/Tokenizer.h"
#include "rt2/script/html/TreeBuilder.h"

namespace vesko::html {

// Drives the tokenizer and the tree builder together, one token at a time, and stops where a
// page parser has work of its own: after a script end tag, when a pushed chunk is used up,
// and when the input runs out.
//
// Text written by a script (document.write) is pushed as a new chunk when the parse stopped
// after that script: tokenizer().pushOwnedInput(text, Tokenizer::InputEnd::Closed, 0). It is
// parsed as if it stood right after the script's end tag; the chunk below keeps its place and
// continues once the written chunk has been popped. A half-written tag or reference simply
// continues into the text that follows, as in a browser.
class Parser {
public:
    enum class Status {
        // The top chunk is open and used up: append text or close it, then run again.
        NeedInput,
        // A script element was just closed (finishedScript()); run again to go on.
        ScriptEnded,
        // A pushed chunk is used up; pop it (tokenizer().popInput()) and run again.
        ChunkEnded,
        // The end of the input was reached and the tree is complete.
        Finished,
    };

    Parser();

    Tokenizer& tokenizer() { return m_tokenizer; }
    TreeBuilder& treeBuilder() { return m_treeBuilder; }
    Node* document() const { return m_treeBuilder.document(); }
    std::unique_ptr<Node> takeDocument() { return m_treeBuilder.takeDocument(); }

    Status run();
    // The script element whose end tag stopped the last run.
    Node* finishedScript() const { return m_finishedScript; }

    // Parses a whole page in one go.
    static std::unique_ptr<Node> parse(std::string_view html);

private:
    Tokenizer m_tokenizer;
    TreeBuilder m_treeBuilder;
    Token m_token;
    Node* m_finishedScript { nullptr };
};

} // namespace vesko::html
