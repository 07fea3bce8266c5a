#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rt2/script/html/Token.h"

namespace vesko::html {

// The tokenizer states, one per state of the HTML tokenizer, in the standard's order.
#define VESKO_HTML_TOKENIZER_STATES                                                                          \
    X(Data)                                                                                                  \
    X(RCDATA)                                                                                                \
    X(RAWTEXT)                                                                                               \
    X(ScriptData)                                                                                            \
    X(PLAINTEXT)                                                                                             \
    X(TagOpen)                                                                                               \
    X(EndTagOpen)                                                                                            \
    X(TagName)                                                                                               \
    X(RCDATALessThanSign)                                                                                    \
    X(RCDATAEndTagOpen)                                                                                      \
    X(RCDATAEndTagName)                                                                                      \
    X(RAWTEXTLessThanSign)                                                                                   \
    X(RAWTEXTEndTagOpen)                                                                                     \
    X(RAWTEXTEndTagName)                                                                                     \
    X(ScriptDataLessThanSign)                                                                                \
    X(ScriptDataEndTagOpen)                                                                                  \
    X(ScriptDataEndTagName)                                                                                  \
    X(ScriptDataEscapeStart)                                                                                 \
    X(ScriptDataEscapeStartDash)                                                                             \
    X(ScriptDataEscaped)                                                                                     \
    X(ScriptDataEscapedDash)                                                                                 \
    X(ScriptDataEscapedDashDash)                                                                             \
    X(ScriptDataEscapedLessThanSign)                                                                         \
    X(ScriptDataEscapedEndTagOpen)                                                                           \
    X(ScriptDataEscapedEndTagName)                                                                           \
    X(ScriptDataDoubleEscapeStart)                                                                           \
    X(ScriptDataDoubleEscaped)                                                                               \
    X(ScriptDataDoubleEscapedDash)                                                                           \
    X(ScriptDataDoubleEscapedDashDash)                                                                       \
    X(ScriptDataDoubleEscapedLessThanSign)                                                                   \
    X(ScriptDataDoubleEscapeEnd)                                                                             \
    X(BeforeAttributeName)                                                                                   \
    X(AttributeName)                                                                                         \
    X(AfterAttributeName)                                                                                    \
    X(BeforeAttributeValue)                                                                                  \
    X(AttributeValueDoubleQuoted)                                                                            \
    X(AttributeValueSingleQuoted)                                                                            \
    X(AttributeValueUnquoted)                                                                                \
    X(AfterAttributeValueQuoted)                                                                             \
    X(SelfClosingStartTag)                                                                                   \
    X(BogusComment)                                                                                          \
    X(MarkupDeclarationOpen)                                                                                 \
    X(CommentStart)                                                                                          \
    X(CommentStartDash)                                                                                      \
    X(Comment)                                                                                               \
    X(CommentLessThanSign)                                                                                   \
    X(CommentLessThanSignBang)                                                                               \
    X(CommentLessThanSignBangDash)                                                                           \
    X(CommentLessThanSignBangDashDash)                                                                       \
    X(CommentEndDash)                                                                                        \
    X(CommentEnd)                                                                                            \
    X(CommentEndBang)                                                                                        \
    X(DOCTYPE)                                                                                               \
    X(BeforeDOCTYPEName)                                                                                     \
    X(DOCTYPEName)                                                                                           \
    X(AfterDOCTYPEName)                                                                                      \
    X(AfterDOCTYPEPublicKeyword)                                                                             \
    X(BeforeDOCTYPEPublicIdentifier)                                                                         \
    X(DOCTYPEPublicIdentifierDoubleQuoted)                                                                   \
    X(DOCTYPEPublicIdentifierSingleQuoted)                                                                   \
    X(AfterDOCTYPEPublicIdentifier)                                                                          \
    X(BetweenDOCTYPEPublicAndSystemIdentifiers)                                                              \
    X(AfterDOCTYPESystemKeyword)                                                                             \
    X(BeforeDOCTYPESystemIdentifier)                                                                         \
    X(DOCTYPESystemIdentifierDoubleQuoted)                                                                   \
    X(DOCTYPESystemIdentifierSingleQuoted)                                                                   \
    X(AfterDOCTYPESystemIdentifier)                                                                          \
    X(BogusDOCTYPE)                                                                                          \
    X(CDATASection)                                                                                          \
    X(CDATASectionBracket)                                                                                   \
    X(CDATASectionEnd)                                                                                       \
    X(CharacterReference)                                                                                    \
    X(NamedCharacterReference)                                                                               \
    X(AmbiguousAmpersand)                                                                                    \
    X(NumericCharacterReference)                                                                             \
    X(HexadecimalCharacterReferenceStart)                                                                    \
    X(DecimalCharacterReferenceStart)                                                                        \
    X(HexadecimalCharacterReference)                                                                         \
    X(DecimalCharacterReference)                                                                             \
    X(NumericCharacterReferenceEnd)

// The HTML tokenizer, resumable at any character: it reads from a stack of input chunks
// (the top one is read; document.write text is pushed over the page), stops when the top
// chunk runs out and continues when text is appended or the chunk is popped. Each chunk
// keeps its own read position, so a chunk below resumes where it was left.
//
// https://html.spec.whatwg.org/multipage/parsing.html#tokenization
class Tokenizer {
public:
    enum class State : uint8_t {
#define X(name) name,
        VESKO_HTML_TOKENIZER_STATES
#undef X
    };

    enum class InputEnd : uint8_t { Open, Closed };

    Tokenizer();
    ~Tokenizer();
    Tokenizer(const Tokenizer&) = delete;
    Tokenizer& operator=(const Tokenizer&) = delete;

    // Pushes a chunk over a text that the caller keeps alive until the chunk is popped.
    // Lines inside the chunk count from firstLine.
    void pushInput(std::string_view text, InputEnd end = InputEnd::Closed, uint32_t firstLine = 1);
    // Pushes a chunk that owns its text; more text can be appended while it is open.
    void pushOwnedInput(std::string text, InputEnd end = InputEnd::Closed, uint32_t firstLine = 1);
    // Appends to the top chunk, which must be an open chunk that owns its text.
    bool appendInput(std::string_view text);
    // No more text will be appended to the top chunk.
    void closeInput();
    // Drops the top chunk; the chunk below continues from its saved position.
    void popInput();
    size_t inputDepth() const
    {
        return m_chunks.size();
    }
    // Where the top chunk will be read next (line, column, byte offset inside the chunk).
    SourcePosition inputPosition() const;

    // Produces the next token into the token (reusing its buffers). Returns the token's type,
    // or NeedInput / EndOfChunk when there is no token yet.
    TokenType nextToken(Token& token);

    State state() const
    {
        return m_state;
    }
    // Tree construction switches the state after some start tags (RCDATA, RAWTEXT, script
    // data, PLAINTEXT).
    void setState(State state)
    {
        m_state = state;
    }
    // CDATA sections are recognised only when the adjusted current node is a foreign element.
    void setForeignContent(bool foreign)
    {
        m_foreignContent = foreign;
    }
    void setTabStop(uint32_t tabStop)
    {
        m_tabStop = tabStop ? tabStop : 1;
    }

    static const char* stateName(State state);

private:
    struct Chunk;
    enum class Emit : uint8_t { None, Tag, Comment, Doctype, EndOfFile };

    int32_t readCharacter();
    TokenType takeText(Token& token);
    bool stepState(int32_t c);
    bool dataFastPath();
    int lookAhead(std::string_view literal, bool ignoreCase);
    void skipAhead(size_t count);

    void emitCharacter(int32_t c);
    void emitCharacterAt(int32_t c, const SourcePosition& position);
    void emitText(std::string_view text, const SourcePosition& position);
    void emitNul();
    void startTag(TokenType type);
    void emitCurrentTag();
    void emitCurrentComment();
    void emitCurrentDoctype();
    void emitDoctypeForcingQuirks();
    void startAttribute();
    void finishAttributeName();
    bool isAppropriateEndTag() const;
    bool consumedAsPartOfAttribute() const;
    void flushCharacterReference();
    void appendCodePoint(std::string& out, int32_t c);
    void appendToName(std::string& name, int32_t c);
    void resolveNamedReference(int32_t next);
    bool returnFromCharacterReference(int32_t c);
    void reconsumeIn(State state);

    State m_state { State::Data };
    State m_returnState { State::Data };
    bool m_reconsume { false };
    bool m_foreignContent { false };
    bool m_eofInTag { false };
    int32_t m_current { 0 };
    SourcePosition m_currentPosition;
    SourcePosition m_tokenStart;
    SourcePosition m_referenceStart;
    uint32_t m_tabStop { 8 };

    std::vector<std::unique_ptr<Chunk>> m_chunks;

    // Characters waiting to be emitted as one run.
    std::string m_text;
    SourcePosition m_textPosition;
    bool m_textIsCData { false };
    bool m_nulPending { false };
    SourcePosition m_nulPosition;

    // The tag, comment or DOCTYPE being built, and what is ready to be emitted after the
    // pending characters.
    Token m_token;
    Emit m_emit { Emit::None };
    bool m_dropAttribute { false };
    std::string m_lastStartTag;
    std::string m_temporaryBuffer;

    // Named reference matching: the range of candidate names and the longest full match.
    size_t m_entityLow { 0 };
    size_t m_entityHigh { 0 };
    size_t m_entityDepth { 0 };
    long m_entityMatch { -1 };
    uint32_t m_referenceCode { 0 };
};

} // namespace vesko::html
