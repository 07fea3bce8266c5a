/*
 * Runs the tokenizer and the tree builder in lockstep. run() hands each token to the tree builder
 * until a script ends, a chunk runs out, more input is needed or the file ends. parse() is a
 * whole-page helper built on run().
 */
#include "rt2/script/html/Parser.h"

namespace vesko::html {

// The tree builder takes the tokenizer, which is declared first and so is already built at this
// point.
Parser::Parser()
    : m_treeBuilder(m_tokenizer)
{
}

Parser::Status Parser::run()
{
    // Reset on every run, so finishedScript() only reports a script whose end tag stopped this
    // run.
    m_finishedScript = nullptr;
    if (m_treeBuilder.finished())
        return Status::Finished;
    for (;;) {
        TokenType type = m_tokenizer.nextToken(m_token);
        if (type == TokenType::NeedInput)
            return Status::NeedInput;
        if (type == TokenType::EndOfChunk)
            return Status::ChunkEnded;
        // The same token is passed again for as long as processToken returns true.
        while (m_treeBuilder.processToken(m_token)) { }
        if (type == TokenType::EndOfFile) {
            m_treeBuilder.finish();
            return Status::Finished;
        }
        if (Node* script = m_treeBuilder.takeFinishedScript()) {
            m_finishedScript = script;
            return Status::ScriptEnded;
        }
    }
}

std::unique_ptr<Node> Parser::parse(std::string_view html)
{
    Parser parser;
    parser.tokenizer().pushInput(html);
    for (;;) {
        Status status = parser.run();
        // NeedInput ends the loop as well, because no text is ever appended here. ScriptEnded just
        // continues: this helper runs no scripts.
        if (status == Status::Finished || status == Status::NeedInput)
            break;
        if (status == Status::ChunkEnded)
            parser.tokenizer().popInput();
    }
    // Completes the tree even when the loop stopped on NeedInput.
    parser.treeBuilder().finish();
    return parser.takeDocument();
}

} // namespace vesko::html
