/*
 * Tests the incremental HTML tokenizer on three kinds of input: pieces appended to an open owned
 * chunk, a chunk pushed above another and read first, and chunks that refuse to grow. Each test
 * drains tokens into short strings that carry the token kind and the line it started on, and
 * compares them as vectors. This checks how splits, line counting and resumption behave.
 */
#include "rt2/script/html/Tokenizer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vesko::html {
namespace {

// Collects tokens until the tokenizer needs more input or reaches the end; characters are
// merged into one entry per run.
std::vector<std::string> drain(Tokenizer& tokenizer, TokenType& last)
{
    std::vector<std::string> out;
    Token token;
    for (;;) {
        // drain stops on any type not listed in the switch, such as NeedInput, EndOfChunk or
        // EndOfFile, and stores it in last so the caller can tell why it stopped.
        last = tokenizer.nextToken(token);
        switch (last) {
        case TokenType::Characters:
            // A character run reports the line it began on, so a run split across pieces keeps the
            // line of its first part.
            out.push_back("text:" + std::string(token.text()) + "@" + std::to_string(token.position.line));
            break;
        case TokenType::StartTag: {
            std::string tag = "<" + token.name;
            for (const Attribute& attribute : token.attributes)
                tag += " " + attribute.name + "=" + attribute.value;
            out.push_back(tag + ">@" + std::to_string(token.position.line));
            break;
        }
        case TokenType::EndTag:
            out.push_back("</" + token.name + ">");
            break;
        case TokenType::Comment:
            out.push_back("comment:" + std::string(token.text()));
            break;
        case TokenType::Doctype:
            out.push_back("doctype:" + token.name);
            break;
        default:
            return out;
        }
    }
}

TEST(HtmlTokenizer, ResumesInsideTagsReferencesAndLineBreaks)
{
    Tokenizer tokenizer;
    // An empty owned chunk left open is the only setup here that appendInput accepts. The third
    // test shows the other cases refusing.
    tokenizer.pushOwnedInput(std::string(), Tokenizer::InputEnd::Open);
    TokenType last;
    std::vector<std::string> tokens;
    for (const char* piece :
        { "a\r", "\nb&no", "tin; <d", "iv cl", "ass=\"x&am", "p;y\">", "\xe4\xb8", "\xad" }) {
        ASSERT_TRUE(tokenizer.appendInput(piece));
        auto part = drain(tokenizer, last);
        EXPECT_EQ(last, TokenType::NeedInput);
        tokens.insert(tokens.end(), part.begin(), part.end());
    }
    tokenizer.closeInput();
    auto rest = drain(tokenizer, last);
    EXPECT_EQ(last, TokenType::EndOfFile);
    tokens.insert(tokens.end(), rest.begin(), rest.end());

    // Text runs may be split where input ran out; join neighbouring runs for the check.
    std::vector<std::string> joined;
    for (const std::string& token : tokens) {
        // Two neighbouring text entries are merged by splicing the later entry's text (after
        // "text:" and before its '@') in front of the earlier entry's '@'. The earlier line number
        // is kept, e.g. "text:a@1" and "text:b@1" become "text:ab@1".
        if (!joined.empty() && token.rfind("text:", 0) == 0 && joined.back().rfind("text:", 0) == 0)
            joined.back() = joined.back().substr(0, joined.back().rfind('@'))
                + token.substr(5, token.rfind('@') - 5) + joined.back().substr(joined.back().rfind('@'));
        else
            joined.push_back(token);
    }
    EXPECT_EQ(joined,
        (std::vector<std::string> {
            "text:a\nb\xe2\x88\x89 @1", "<div class=x&y>@2", "text:\xe4\xb8\xad@2" }));
}

TEST(HtmlTokenizer, PushedChunkIsReadFirstAndTheChunkBelowResumes)
{
    const std::string page = "<p>\nbefore<!--c-->\nafter</p>";
    Tokenizer tokenizer;
    tokenizer.pushInput(page);
    Token token;
    ASSERT_EQ(tokenizer.nextToken(token), TokenType::StartTag);

    tokenizer.pushInput("<b>written</b>", Tokenizer::InputEnd::Closed, 0);
    TokenType last;
    EXPECT_EQ(drain(tokenizer, last), (std::vector<std::string> { "<b>@0", "text:written@0", "</b>" }));
    // Reaching the end of a closed pushed chunk yields EndOfChunk instead of carrying on into the
    // page below.
    EXPECT_EQ(last, TokenType::EndOfChunk);
    // The chunk stays until it is popped.
    EXPECT_EQ(tokenizer.nextToken(token), TokenType::EndOfChunk);
    tokenizer.popInput();

    EXPECT_EQ(drain(tokenizer, last),
        (std::vector<std::string> { "text:\nbefore@1", "comment:c", "text:\nafter@2", "</p>" }));
    EXPECT_EQ(last, TokenType::EndOfFile);
}

TEST(HtmlTokenizer, RejectsAppendingToChunksThatCannotGrow)
{
    Tokenizer tokenizer;
    // appendInput fails with no chunk at all, on a borrowed chunk even when it is left open, and
    // on an owned chunk pushed without an end argument.
    EXPECT_FALSE(tokenizer.appendInput("x"));
    tokenizer.pushInput("borrowed", Tokenizer::InputEnd::Open);
    EXPECT_FALSE(tokenizer.appendInput("x"));
    tokenizer.pushOwnedInput("owned");
    EXPECT_FALSE(tokenizer.appendInput("x"));
    Token token;
    EXPECT_EQ(tokenizer.nextToken(token), TokenType::Characters);
    EXPECT_EQ(token.text(), "owned");
    // The owned chunk's text comes out in one run, and then its end is reported as EndOfChunk.
    EXPECT_EQ(tokenizer.nextToken(token), TokenType::EndOfChunk);
}

} // namespace
} // namespace vesko::html
