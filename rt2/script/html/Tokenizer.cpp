/*
 * Turns the text of a stack of input chunks into HTML tokens, one state-machine step per
 * character. nextToken reads from the top chunk and passes each character to stepState.
 * readCharacter decodes UTF-8 and folds line breaks, while dataFastPath copies runs of plain text
 * in bulk. nextToken returns once a step has queued a token in m_emit or text has to go out.
 * Characters collect in m_text and always leave before the tag, comment, DOCTYPE, NUL or end of
 * file that ends them. Tokens are built in m_token and moved out by swapping buffers. Character
 * references pass through m_temporaryBuffer into the text or the current attribute value.
 */
#include "rt2/script/html/Tokenizer.h"

#include <algorithm>

#include "rt2/script/html/NamedEntities.h"

namespace vesko::html {

namespace {

// Negative, so none can be mistaken for a decoded character. Only kEndOfFile is ever passed to
// stepState; the other two make nextToken return.
constexpr int32_t kEndOfFile = -1;
constexpr int32_t kNeedInput = -2;
constexpr int32_t kEndOfChunk = -3;
constexpr int32_t kReplacementCharacter = 0xFFFD;

// There is no CR in this set because readCharacter has already turned every CR into a line feed.
inline bool isWhitespace(int32_t c)
{
    return c == '\t' || c == '\n' || c == '\f' || c == ' ';
}
inline bool isUpperAlpha(int32_t c)
{
    return c >= 'A' && c <= 'Z';
}
inline bool isLowerAlpha(int32_t c)
{
    return c >= 'a' && c <= 'z';
}
inline bool isAlpha(int32_t c)
{
    return isUpperAlpha(c) || isLowerAlpha(c);
}
inline bool isDigit(int32_t c)
{
    return c >= '0' && c <= '9';
}
inline bool isAlphanumeric(int32_t c)
{
    return isAlpha(c) || isDigit(c);
}
inline bool isHexDigit(int32_t c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Lowers only A to Z; every other value is just narrowed to a char.
inline char toLower(int32_t c)
{
    return static_cast<char>(isUpperAlpha(c) ? c + 0x20 : c);
}

// Bytes that end a run of plain text in the fast paths; every state also stops at NUL, CR
// and bytes that are not ASCII, which the slow path decodes.
struct StopTable {
    // One flag per byte value, filled at compile time. Bytes of 0x80 and above are never looked up
    // here: the fast path checks them as UTF-8 on its own.
    bool stop[256] {};
    constexpr StopTable(const char* extra)
    {
        // NUL and CR stop every table: a NUL needs per-state handling, and a CR may begin a CR LF
        // pair that readCharacter folds.
        stop[0] = stop[static_cast<unsigned char>('\r')] = true;
        for (const char* p = extra; *p; ++p)
            stop[static_cast<unsigned char>(*p)] = true;
    }
};

// Text with character references stops at '<' and '&'. Raw text and script data only stop at '<'.
// Quoted attribute values stop at their quote and '&'. Comments stop at '<' and '-', which may
// begin the comment's end or a nested "<!--".
constexpr StopTable kDataStops("<&");
constexpr StopTable kRawTextStops("<");
// PLAINTEXT never ends, so only NUL and CR stop it.
constexpr StopTable kPlainTextStops("");
constexpr StopTable kDoubleQuotedStops("\"&");
constexpr StopTable kSingleQuotedStops("'&");
constexpr StopTable kCommentStops("<-");

// Moves a position past one ASCII character: a line feed starts a new line and a tab moves to
// the next tab stop.
inline void advancePast(SourcePosition& position, unsigned char byte, uint32_t tabStop)
{
    // A line feed starts a new line at column 1.
    if (byte == '\n') {
        position.line++;
        position.column = 1;
    } else if (byte == '\t') {
        // A tab jumps to the column after the next multiple of tabStop. With tabStop 8: column 1
        // goes to 9, column 5 to 9, and column 9 to 17.
        position.column = ((position.column - 1) / tabStop + 1) * tabStop + 1;
    } else {
        position.column++;
    }
}

// https://html.spec.whatwg.org/multipage/parsing.html#numeric-character-reference-end-state
int32_t windows1252Replacement(uint32_t code)
{
    static const uint16_t table[32] = { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C,
        0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };
    // Only called for codes 0x80 to 0x9F, which map to indexes 0 to 31.
    return table[code - 0x80];
}

} // namespace

// One input chunk. data points either into `owned` or at text the caller keeps alive. pos is the
// byte offset of the next character and position is where that character lies. closed means no
// more text will be appended.
struct Tokenizer::Chunk {
    std::string owned;
    bool isOwned { false };
    const char* data { nullptr };
    size_t size { 0 };
    size_t pos { 0 };
    SourcePosition position;
    // Set by pushInput and pushOwnedInput from their InputEnd argument; appendInput refuses a
    // closed chunk.
    bool closed { true };
    // A CR was read as a line feed; a line feed right after it belongs to the same break.
    bool skipLineFeed { false };
};

Tokenizer::Tokenizer() = default;
Tokenizer::~Tokenizer() = default;

// The state list macro expands to one case per state, returning its name as written.
const char* Tokenizer::stateName(State state)
{
    switch (state) {
#define X(name)                                                                                              \
    case State::name:                                                                                        \
        return #name;
        VESKO_HTML_TOKENIZER_STATES
#undef X
    }
    return "?";
}

void Tokenizer::pushInput(std::string_view text, InputEnd end, uint32_t firstLine)
{
    auto chunk = std::make_unique<Chunk>();
    // The text is not copied: it must stay alive and unchanged until this chunk is popped.
    chunk->data = text.data();
    chunk->size = text.size();
    chunk->closed = end == InputEnd::Closed;
    // Only the line comes from the caller; column and offset start at 1 and 0.
    chunk->position.line = firstLine;
    m_chunks.push_back(std::move(chunk));
}

void Tokenizer::pushOwnedInput(std::string text, InputEnd end, uint32_t firstLine)
{
    auto chunk = std::make_unique<Chunk>();
    // The chunk keeps its own copy. data is taken only after the move, so it points into the
    // chunk's string.
    chunk->owned = std::move(text);
    chunk->isOwned = true;
    chunk->data = chunk->owned.data();
    chunk->size = chunk->owned.size();
    chunk->closed = end == InputEnd::Closed;
    chunk->position.line = firstLine;
    m_chunks.push_back(std::move(chunk));
}

bool Tokenizer::appendInput(std::string_view text)
{
    // Only an open owned chunk on top can grow. Text borrowed through pushInput cannot be appended
    // to.
    if (m_chunks.empty() || !m_chunks.back()->isOwned || m_chunks.back()->closed)
        return false;
    Chunk& chunk = *m_chunks.back();
    chunk.owned.append(text);
    // Appending may reallocate, so data and size are taken again. pos is kept, so reading resumes
    // where it stopped.
    chunk.data = chunk.owned.data();
    chunk.size = chunk.owned.size();
    return true;
}

void Tokenizer::closeInput()
{
    // After this the top chunk reports EndOfChunk, or EndOfFile when it is the last one, once it
    // is used up.
    if (!m_chunks.empty())
        m_chunks.back()->closed = true;
}

SourcePosition Tokenizer::inputPosition() const
{
    // The position of the next character of the top chunk; the default position when no chunk is
    // pushed.
    return m_chunks.empty() ? SourcePosition() : m_chunks.back()->position;
}

void Tokenizer::popInput()
{
    // Once the last chunk is popped, nextToken returns NeedInput until a new chunk is pushed.
    if (!m_chunks.empty())
        m_chunks.pop_back();
}

// Reads one character of the top chunk: CR and CR LF become LF, UTF-8 is decoded with
// U+FFFD for broken sequences, and the chunk's line and column move past the character.
int32_t Tokenizer::readCharacter()
{
    // Needs a chunk on the stack; nextToken checks that before it reads.
    Chunk& chunk = *m_chunks.back();
    for (;;) {
        // Reading at the end consumes nothing, so the same end is reported on every read until
        // text is appended or the chunk is popped.
        if (chunk.pos >= chunk.size) {
            // The end's position, used for the EndOfFile token.
            m_currentPosition = chunk.position;
            if (!chunk.closed)
                return kNeedInput;
            // A closed chunk with others below it only ends itself; only the last closed chunk
            // ends the file.
            return m_chunks.size() > 1 ? kEndOfChunk : kEndOfFile;
        }
        unsigned char byte = static_cast<unsigned char>(chunk.data[chunk.pos]);
        m_currentPosition = chunk.position;
        if (byte < 0x80) {
            // Trace for "a\r\nb": the CR returns a line feed and sets the flag. The LF that
            // follows is skipped, advancing only the offset, so the line count rises once.
            if (chunk.skipLineFeed) {
                chunk.skipLineFeed = false;
                if (byte == '\n') {
                    chunk.pos++;
                    chunk.position.offset++;
                    continue;
                }
            }
            chunk.pos++;
            chunk.position.offset++;
            if (byte == '\r') {
                // The CR is reported as a line feed, so every state sees line feeds only.
                chunk.skipLineFeed = true;
                byte = '\n';
            }
            advancePast(chunk.position, byte, m_tabStop);
            return byte;
        }
        // A non-ASCII byte also ends any CR LF pair.
        chunk.skipLineFeed = false;
        // https://encoding.spec.whatwg.org/#utf-8-decoder
        size_t length;
        int32_t code;
        // The allowed range for the second byte. Lead E0 needs A0 to BF and F0 needs 90 to BF,
        // which rejects overlong forms. ED is limited to 9F, which rejects surrogates. F4 is
        // limited to 8F, which keeps the code at or below 0x10FFFF.
        unsigned char low = 0x80, high = 0xBF;
        if (byte >= 0xC2 && byte <= 0xDF) {
            length = 2;
            code = byte & 0x1F;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
            code = byte & 0x0F;
            if (byte == 0xE0)
                low = 0xA0;
            else if (byte == 0xED)
                high = 0x9F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            code = byte & 0x07;
            if (byte == 0xF0)
                low = 0x90;
            else if (byte == 0xF4)
                high = 0x8F;
        } else {
            // Bytes 80 to C1 and F5 to FF cannot start a sequence. One byte is consumed and U+FFFD
            // returned.
            chunk.pos++;
            chunk.position.offset++;
            chunk.position.column++;
            return kReplacementCharacter;
        }
        size_t i = 1;
        for (; i < length; ++i) {
            // A sequence cut off at the end of an open chunk consumes nothing and returns
            // NeedInput, so the whole sequence is decoded again once more text is appended. In a
            // closed chunk the partial sequence becomes U+FFFD.
            if (chunk.pos + i >= chunk.size) {
                if (!chunk.closed)
                    return kNeedInput;
                break;
            }
            unsigned char next = static_cast<unsigned char>(chunk.data[chunk.pos + i]);
            // A byte that does not fit is not consumed: it is read again as the start of the next
            // character. "E2 41" gives U+FFFD and then 'A'.
            if (next < low || next > high)
                break;
            // Only the second byte has a narrowed range; the rest accept 80 to BF.
            low = 0x80;
            high = 0xBF;
            // Trace for E2 82 AC: 0x2, then (0x2 << 6) | 0x02 = 0x82, then (0x82 << 6) | 0x2C =
            // 0x20AC.
            code = (code << 6) | (next & 0x3F);
        }
        // The consumed bytes move the offset by their number but the column by one, since the
        // column counts characters.
        chunk.pos += i;
        chunk.position.offset += static_cast<uint32_t>(i);
        chunk.position.column++;
        return i == length ? code : kReplacementCharacter;
    }
}

// Looks at the coming bytes of the top chunk without consuming them: 1 when they spell the
// literal, 0 when they do not, -1 when the open chunk ends before that is known.
int Tokenizer::lookAhead(std::string_view literal, bool ignoreCase)
{
    // Compares raw bytes of the top chunk, not decoded characters; ignoreCase folds both sides
    // with toLower. It returns -1 only for an open chunk, because a closed one can no longer
    // complete the literal.
    Chunk& chunk = *m_chunks.back();
    for (size_t i = 0; i < literal.size(); ++i) {
        // For example, "DOC" at the end of an open chunk is undecided (-1), and "DOX" is a clear
        // no (0).
        if (chunk.pos + i >= chunk.size)
            return chunk.closed ? 0 : -1;
        char c = chunk.data[chunk.pos + i];
        if (ignoreCase ? toLower(static_cast<unsigned char>(c)) != toLower(literal[i]) : c != literal[i])
            return 0;
    }
    return 1;
}

// Consumes bytes that lookAhead matched (ASCII without line breaks).
void Tokenizer::skipAhead(size_t count)
{
    // The flag is cleared because the skipped bytes are not a line feed. The column moves by the
    // count because every literal skipped holds only letters and punctuation, with no tab or line
    // break.
    Chunk& chunk = *m_chunks.back();
    chunk.skipLineFeed = false;
    chunk.pos += count;
    chunk.position.offset += static_cast<uint32_t>(count);
    chunk.position.column += static_cast<uint32_t>(count);
}

// Copies a run of plain characters in one go for the states that spend most time on text;
// false when the next character needs the state's own handling.
bool Tokenizer::dataFastPath()
{
    const StopTable* stops;
    // Where the copied bytes go: the pending text run, the current attribute's value, or the
    // comment being built.
    std::string* out = &m_text;
    switch (m_state) {
    case State::Data:
    case State::RCDATA:
        stops = &kDataStops;
        break;
    case State::RAWTEXT:
    case State::ScriptData:
        stops = &kRawTextStops;
        break;
    case State::PLAINTEXT:
        stops = &kPlainTextStops;
        break;
    case State::AttributeValueDoubleQuoted:
        stops = &kDoubleQuotedStops;
        // In the quoted-value states the current tag always has an attribute at the back: the
        // value states are only entered after an attribute was started.
        out = &m_token.attributes.back().value;
        break;
    case State::AttributeValueSingleQuoted:
        stops = &kSingleQuotedStops;
        out = &m_token.attributes.back().value;
        break;
    case State::Comment:
        stops = &kCommentStops;
        out = &m_token.data;
        break;
    // Every other state goes through readCharacter and stepState one character at a time.
    default:
        return false;
    }
    Chunk& chunk = *m_chunks.back();
    // A pending CR LF pair must go through readCharacter, which drops the LF.
    if (chunk.skipLineFeed)
        return false;
    const char* data = chunk.data;
    size_t pos = chunk.pos;
    const size_t size = chunk.size;
    // Works on local copies and writes them back only when at least one byte was taken.
    SourcePosition position = chunk.position;
    while (pos < size) {
        unsigned char byte = static_cast<unsigned char>(data[pos]);
        if (byte < 0x80) {
            if (stops->stop[byte])
                break;
            advancePast(position, byte, m_tabStop);
            pos++;
            continue;
        }
        // Well-formed multi-byte sequences pass; anything else goes to the decoder.
        size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        // Lead bytes that cannot start a sequence, and sequences that run past the chunk's end,
        // are left to readCharacter, which either waits for more input or produces U+FFFD.
        if (byte < 0xC2 || byte > 0xF4 || pos + length > size)
            break;
        unsigned char second = static_cast<unsigned char>(data[pos + 1]);
        // The same second-byte ranges as the decoder, so the fast path passes exactly the
        // sequences the decoder would accept.
        unsigned char low = byte == 0xE0 ? 0xA0 : byte == 0xF0 ? 0x90 : 0x80;
        unsigned char high = byte == 0xED ? 0x9F : byte == 0xF4 ? 0x8F : 0xBF;
        if (second < low || second > high)
            break;
        bool valid = true;
        // The third and fourth bytes, when there are any, must be plain continuation bytes.
        for (size_t i = 2; i < length; ++i) {
            unsigned char next = static_cast<unsigned char>(data[pos + i]);
            if (next < 0x80 || next > 0xBF)
                valid = false;
        }
        if (!valid)
            break;
        pos += length;
        // One column per character, whatever its byte length.
        position.column++;
    }
    // A stop at the very first byte returns false, so that byte takes the slow path.
    if (pos == chunk.pos)
        return false;
    // A new text run takes its start from the first copied byte. The CDATA flag is cleared because
    // the fast path never runs in a CDATA state.
    if (out == &m_text && m_text.empty()) {
        m_textPosition = chunk.position;
        m_textIsCData = false;
    }
    // The bytes are copied unchanged: they are ASCII or well-formed UTF-8, and contain no NUL or
    // CR.
    out->append(data + chunk.pos, pos - chunk.pos);
    position.offset += static_cast<uint32_t>(pos - chunk.pos);
    chunk.pos = pos;
    chunk.position = position;
    return true;
}

void Tokenizer::appendCodePoint(std::string& out, int32_t c)
{
    // Standard UTF-8 encoding by range: U+00E9 becomes C3 A9, and U+20AC becomes E2 82 AC.
    uint32_t code = static_cast<uint32_t>(c);
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Tag, attribute and DOCTYPE names are kept in lowercase, with U+FFFD for a NUL.
void Tokenizer::appendToName(std::string& name, int32_t c)
{
    // Only A to Z are lowered, so "DIV" becomes "div" while non-ASCII letters keep their case.
    appendCodePoint(name, c == 0 ? kReplacementCharacter : isUpperAlpha(c) ? c + 0x20 : c);
}

void Tokenizer::emitCharacterAt(int32_t c, const SourcePosition& position)
{
    // Characters emitted in the CDATA states mark their run as CDATA. nextToken sends such a run
    // on its own when the state returns to Data.
    bool cdata = m_state == State::CDATASection || m_state == State::CDATASectionBracket
        || m_state == State::CDATASectionEnd;
    // The first character of a run fixes the run's position and its CDATA flag; later characters
    // only append.
    if (m_text.empty()) {
        m_textPosition = position;
        m_textIsCData = cdata;
    }
    appendCodePoint(m_text, c);
}

void Tokenizer::emitCharacter(int32_t c)
{
    // Uses the position of the character that was just read. Text such as a re-emitted '<' uses
    // emitCharacterAt with the tag's start instead.
    emitCharacterAt(c, m_currentPosition);
}

void Tokenizer::emitText(std::string_view text, const SourcePosition& position)
{
    // For text produced from several source characters at once ("</", a reference). A new run
    // begins at the given position.
    if (m_text.empty()) {
        m_textPosition = position;
        m_textIsCData = false;
    }
    m_text.append(text);
}

void Tokenizer::emitNul()
{
    // The NUL is not added to m_text. It is flagged so that nextToken first sends the text before
    // it and then a token holding just the NUL. nextToken acts on the flag before reading again,
    // so at most one NUL is ever pending.
    m_nulPending = true;
    m_nulPosition = m_currentPosition;
}

void Tokenizer::startTag(TokenType type)
{
    // The start tag takes its position from the '<' recorded in m_tokenStart. The tag id is not
    // reset here; emitCurrentTag looks it up from the finished name.
    m_token.type = type;
    m_token.position = m_tokenStart;
    m_token.name.clear();
    m_token.attributes.clear();
    m_token.selfClosing = false;
    m_token.hasExtras = false;
    // A drop flag left over from an earlier tag must not remove one of this tag's attributes.
    m_dropAttribute = false;
}

void Tokenizer::emitCurrentTag()
{
    // A duplicate attribute stays last in the list until the tag ends, and is removed here.
    if (m_dropAttribute) {
        m_token.attributes.pop_back();
        m_dropAttribute = false;
    }
    // The id is looked up from the lowered name, so unknown names give GUMBO_TAG_UNKNOWN.
    m_token.tag = lookupTag(m_token.name);
    if (m_token.type == TokenType::StartTag) {
        // Remembered for the appropriate end tag test in the RCDATA, RAWTEXT and script data
        // states.
        m_lastStartTag = m_token.name;
    } else {
        // End tags keep neither attributes nor the self-closing flag (parse errors).
        m_token.attributes.clear();
        m_token.selfClosing = false;
    }
    // Only queued: nextToken sends any pending text first and then this tag.
    m_emit = Emit::Tag;
}

void Tokenizer::emitCurrentComment()
{
    m_emit = Emit::Comment;
}

void Tokenizer::emitCurrentDoctype()
{
    m_emit = Emit::Doctype;
}

// A DOCTYPE cut short (by a missing name or identifier, or the end of the file) puts the
// document in quirks mode; the data state takes over after it.
void Tokenizer::emitDoctypeForcingQuirks()
{
    // The caller sees the flag through the DOCTYPE token's forceQuirks field.
    m_token.forceQuirks = true;
    m_state = State::Data;
    emitCurrentDoctype();
}

void Tokenizer::startAttribute()
{
    // Only the attribute at the back can be flagged, so removing the previous duplicate here keeps
    // the rule for the next one.
    if (m_dropAttribute) {
        m_token.attributes.pop_back();
        m_dropAttribute = false;
    }
    m_token.attributes.emplace_back();
}

// https://html.spec.whatwg.org/multipage/parsing.html#attribute-name-state
// A repeated attribute name is a parse error and the later attribute is dropped.
void Tokenizer::finishAttributeName()
{
    // Compared with every earlier attribute of the tag. For <a x=1 x=2> the first x is kept; the
    // second still gathers its value but is removed later.
    const std::string& name = m_token.attributes.back().name;
    for (size_t i = 0; i + 1 < m_token.attributes.size(); ++i) {
        if (m_token.attributes[i].name == name) {
            m_dropAttribute = true;
            return;
        }
    }
}

bool Tokenizer::isAppropriateEndTag() const
{
    // With no start tag seen yet, no end tag is appropriate: in the text states "</name>" then
    // stays text.
    return !m_lastStartTag.empty() && m_token.name == m_lastStartTag;
}

bool Tokenizer::consumedAsPartOfAttribute() const
{
    // The three attribute value states; every other return state is text.
    return m_returnState == State::AttributeValueDoubleQuoted
        || m_returnState == State::AttributeValueSingleQuoted
        || m_returnState == State::AttributeValueUnquoted;
}

// https://html.spec.whatwg.org/multipage/parsing.html#flush-code-points-consumed-as-a-character-reference
void Tokenizer::flushCharacterReference()
{
    // Inside an attribute the buffered characters join the value. Elsewhere they join the text run
    // at the position of the '&'.
    if (consumedAsPartOfAttribute())
        m_token.attributes.back().value.append(m_temporaryBuffer);
    else
        emitText(m_temporaryBuffer, m_referenceStart);
    // Cleared so the next reference starts from nothing.
    m_temporaryBuffer.clear();
}

void Tokenizer::reconsumeIn(State state)
{
    // The next loop pass hands m_current to the new state instead of reading a character.
    m_reconsume = true;
    m_state = state;
}

// https://html.spec.whatwg.org/multipage/parsing.html#named-character-reference-state
// Called with the first character that extends no candidate name. The temporary buffer holds
// "&", the longest matched name and possibly a few alphanumerics after it (characters that
// were a prefix of a longer name); those are plain text in every return state.
void Tokenizer::resolveNamedReference(int32_t next)
{
    // No name matched, not even in part: "&" and the letters read go out as written. The ambiguous
    // ampersand state handles any alphanumerics that follow.
    if (m_entityMatch < 0) {
        flushCharacterReference();
        reconsumeIn(State::AmbiguousAmpersand);
        return;
    }
    const NamedEntity& entity = kNamedEntities[m_entityMatch];
    // The characters read past the matched name. For buffer "&xyzw" and a matched name of length
    // 3, rest is "w".
    std::string rest = m_temporaryBuffer.substr(1 + entity.nameLength);
    // The character right after the matched name: the first of rest when there is one, otherwise
    // the character that stopped the narrowing.
    int32_t following = rest.empty() ? next : static_cast<unsigned char>(rest[0]);
    // Names are stored with their semicolon when they have one, so this tells the two kinds apart.
    bool endsWithSemicolon = entity.name[entity.nameLength - 1] == ';';
    if (consumedAsPartOfAttribute() && !endsWithSemicolon
        && (following == '=' || isAlphanumeric(following))) {
        // Historical reasons: "&amp=" and "&copyx" inside attribute values stay as written.
        flushCharacterReference();
    } else {
        // The replacement text, then the unmatched rest as plain text, flushed together.
        m_temporaryBuffer.assign(entity.value, entity.valueLength);
        m_temporaryBuffer.append(rest);
        flushCharacterReference();
    }
    // The character that stopped the narrowing is handed back to the state the reference came
    // from.
    reconsumeIn(m_returnState);
}

// Hands the pending run of characters out as one token.
TokenType Tokenizer::takeText(Token& token)
{
    token.type = TokenType::Characters;
    // Cleared before the swap, so m_text is empty afterwards. Many tests depend on m_text.empty()
    // meaning no run is pending. The caller's old buffer becomes m_text's storage.
    token.data.clear();
    std::swap(token.data, m_text);
    token.dataStart = 0;
    token.cdata = m_textIsCData;
    token.position = m_textPosition;
    return token.type;
}

TokenType Tokenizer::nextToken(Token& token)
{
    // Each pass does one thing, in this order: send pending text, send a pending NUL, send a
    // queued token, or read and step one character.
    for (;;) {
        // Pending characters go out before the token that ended them.
        if (!m_text.empty() && (m_emit != Emit::None || m_nulPending))
            return takeText(token);
        // The NUL token carries the position recorded when it was read.
        if (m_nulPending) {
            m_nulPending = false;
            token.type = TokenType::Characters;
            token.data.assign(1, '\0');
            token.dataStart = 0;
            token.cdata = false;
            token.position = m_nulPosition;
            return token.type;
        }
        // The queue is cleared before the token is filled, so each queued token goes out once.
        if (m_emit != Emit::None) {
            Emit emit = m_emit;
            m_emit = Emit::None;
            switch (emit) {
            case Emit::Tag:
                token.type = m_token.type;
                token.tag = m_token.tag;
                std::swap(token.name, m_token.name);
                std::swap(token.attributes, m_token.attributes);
                // After the swap m_token holds the caller's old vector; clearing it keeps its
                // capacity for the next tag.
                m_token.attributes.clear();
                token.selfClosing = m_token.selfClosing;
                // Reset on every tag: the tree builder sets it for the token it was given.
                token.selfClosingAcknowledged = false;
                token.hasExtras = m_token.hasExtras;
                break;
            case Emit::Comment:
                token.type = TokenType::Comment;
                token.data.clear();
                std::swap(token.data, m_token.data);
                token.dataStart = 0;
                token.cdata = false;
                break;
            case Emit::Doctype:
                token.type = TokenType::Doctype;
                std::swap(token.name, m_token.name);
                std::swap(token.publicId, m_token.publicId);
                std::swap(token.systemId, m_token.systemId);
                token.hasName = m_token.hasName;
                token.hasPublicId = m_token.hasPublicId;
                token.hasSystemId = m_token.hasSystemId;
                token.forceQuirks = m_token.forceQuirks;
                break;
            case Emit::EndOfFile:
                token.type = TokenType::EndOfFile;
                token.data.clear();
                token.dataStart = 0;
                break;
            case Emit::None:
                break;
            }
            // AD-HOC: the end of a file that stops inside a tag is placed where the dropped tag
            // began, as in the reference parser.
            token.position = emit != Emit::EndOfFile ? m_token.position
                : m_eofInTag                         ? m_tokenStart
                                                     : m_currentPosition;
            // Every queued token's position is set before it is returned; the tag, comment and
            // DOCTYPE cases take theirs from m_token.
            return token.type;
        }
        // With no chunk pushed there is nothing to read.
        if (m_chunks.empty())
            return TokenType::NeedInput;

        int32_t c;
        // Handled before any read because this state consumes nothing. "&#0;", "&#xD800;" and
        // codes past 0x10FFFF become U+FFFD. Codes 0x80 to 0x9F are replaced through the table.
        if (m_state == State::NumericCharacterReferenceEnd) {
            // https://html.spec.whatwg.org/multipage/parsing.html#numeric-character-reference-end-state
            uint32_t code = m_referenceCode;
            if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                code = kReplacementCharacter;
            else if (code >= 0x80 && code <= 0x9F)
                code = windows1252Replacement(code);
            // The buffer is replaced by the decoded character, so the digits typed are not
            // emitted.
            m_temporaryBuffer.clear();
            appendCodePoint(m_temporaryBuffer, static_cast<int32_t>(code));
            flushCharacterReference();
            // Set directly, without reconsumeIn. When the reference ended without ';', m_reconsume
            // is still set from the decimal or hex state, so that character goes on to the return
            // state. When it ended with ';', the ';' was consumed.
            m_state = m_returnState;
            continue;
        }
        if (m_state == State::MarkupDeclarationOpen) {
            // https://html.spec.whatwg.org/multipage/parsing.html#markup-declaration-open-state
            int dashes = lookAhead("--", false);
            // Each test runs only when the earlier ones gave a clear no. In an open chunk, "<!-"
            // at the end is undecided.
            int doctype = dashes == 0 ? lookAhead("DOCTYPE", true) : 0;
            int cdata = dashes == 0 && doctype == 0 ? lookAhead("[CDATA[", false) : 0;
            // Undecided: nothing is consumed and the state stays, so the same lookahead runs again
            // after more input. Any pending text is sent first.
            if (dashes < 0 || doctype < 0 || cdata < 0) {
                if (!m_text.empty())
                    return takeText(token);
                return TokenType::NeedInput;
            }
            // Returns without consuming anything; the next call repeats the lookahead with m_text
            // empty.
            if (cdata == 1 && !m_text.empty()) {
                // The characters before go to the tree first: they may reopen a formatting
                // element, which decides whether this is a CDATA section or a comment.
                return takeText(token);
            }
            // Prepared for both comments and DOCTYPEs; the DOCTYPE state clears its own fields.
            m_token.data.clear();
            m_token.type = TokenType::Comment;
            m_token.position = m_tokenStart;
            if (dashes == 1) {
                skipAhead(2);
                m_state = State::CommentStart;
            } else if (doctype == 1) {
                skipAhead(7);
                m_state = State::DOCTYPE;
            } else if (cdata == 1 && m_foreignContent) {
                skipAhead(7);
                m_state = State::CDATASection;
            } else if (cdata == 1) {
                skipAhead(7);
                // Outside foreign content "<![CDATA[" becomes a bogus comment whose data begins
                // "[CDATA[".
                m_token.data = "[CDATA[";
                m_state = State::BogusComment;
            } else {
                // Anything else, such as "<!x", is a bogus comment and nothing is skipped, so the
                // next character starts its data.
                m_state = State::BogusComment;
            }
            continue;
        }
        // A reconsumed character is given again without reading, and the fast path is skipped for
        // it.
        if (m_reconsume) {
            c = m_current;
            m_reconsume = false;
        } else {
            // On success the loop starts over, so one call can copy several runs between its other
            // steps.
            if (dataFastPath())
                continue;
            c = readCharacter();
            // These two are not stored in m_current and not passed to any state; the next call
            // simply reads again.
            if (c == kNeedInput || c == kEndOfChunk) {
                if (!m_text.empty())
                    return takeText(token);
                return c == kNeedInput ? TokenType::NeedInput : TokenType::EndOfChunk;
            }
            m_current = c;
        }
        if (c == kEndOfFile) {
            // Depends on the order of the state list: the states from BeforeAttributeName to
            // SelfClosingStartTag, together with TagName, count as inside a tag. An end of file
            // there drops the tag.
            m_eofInTag = m_state >= State::BeforeAttributeName && m_state <= State::SelfClosingStartTag;
            m_eofInTag = m_eofInTag || m_state == State::TagName;
        }
        // Only the after-DOCTYPE-name state returns false, when its keyword lookahead is
        // undecided.
        if (!stepState(c)) {
            // The state needs more input to decide; it sees the same character again.
            m_current = c;
            m_reconsume = true;
            if (!m_text.empty())
                return takeText(token);
            return TokenType::NeedInput;
        }
        // A CDATA run is sent alone as soon as the section ends, so its flag does not spread to
        // text that follows.
        if (m_state == State::Data && m_textIsCData && !m_text.empty()) {
            // The CDATA section ended: its text goes out as its own run.
            return takeText(token);
        }
    }
}

// Runs one state on one character. Returns false when the state must see more input first.
bool Tokenizer::stepState(int32_t c)
{
    switch (m_state) {
    // https://html.spec.whatwg.org/multipage/parsing.html#data-state
    case State::Data:
        // m_referenceStart lets text from an unresolved reference take the position of the '&'.
        if (c == '&') {
            m_returnState = State::Data;
            m_referenceStart = m_currentPosition;
            m_state = State::CharacterReference;
        } else if (c == '<') {
            // The '<' position is the start of any tag token, and of the '<' when it turns out to
            // be text.
            m_tokenStart = m_currentPosition;
            m_state = State::TagOpen;
        } else if (c == 0) {
            // A NUL in the data state goes out as its own token. The other text states below
            // replace it with U+FFFD.
            emitNul();
        } else if (c == kEndOfFile) {
            // The EndOfFile token is queued; nextToken sends any pending text before it.
            m_emit = Emit::EndOfFile;
        } else {
            emitCharacter(c);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#rcdata-state
    case State::RCDATA:
        // Like the data state, except that '<' leads only to end tag checks.
        if (c == '&') {
            m_returnState = State::RCDATA;
            m_referenceStart = m_currentPosition;
            m_state = State::CharacterReference;
        } else if (c == '<') {
            m_tokenStart = m_currentPosition;
            m_state = State::RCDATALessThanSign;
        } else if (c == 0) {
            emitCharacter(kReplacementCharacter);
        } else if (c == kEndOfFile) {
            m_emit = Emit::EndOfFile;
        } else {
            emitCharacter(c);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#rawtext-state
    case State::RAWTEXT:
    // https://html.spec.whatwg.org/multipage/parsing.html#script-data-state
    case State::ScriptData:
        // These states take no references. Only '<' can begin an end tag; everything else is text.
        if (c == '<') {
            m_tokenStart = m_currentPosition;
            // The two states share this code and differ only in the state that follows '<'.
            m_state = m_state == State::RAWTEXT ? State::RAWTEXTLessThanSign : State::ScriptDataLessThanSign;
        } else if (c == 0) {
            emitCharacter(kReplacementCharacter);
        } else if (c == kEndOfFile) {
            m_emit = Emit::EndOfFile;
        } else {
            emitCharacter(c);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#plaintext-state
    case State::PLAINTEXT:
        // Nothing ends PLAINTEXT except the end of the file.
        if (c == 0)
            emitCharacter(kReplacementCharacter);
        else if (c == kEndOfFile)
            m_emit = Emit::EndOfFile;
        else
            emitCharacter(c);
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#tag-open-state
    case State::TagOpen:
        // "<!" is resolved by the lookahead in nextToken before the next character is read.
        if (c == '!') {
            m_state = State::MarkupDeclarationOpen;
        } else if (c == '/') {
            m_state = State::EndTagOpen;
        } else if (isAlpha(c)) {
            startTag(TokenType::StartTag);
            reconsumeIn(State::TagName);
        } else if (c == '?') {
            // "<?" begins a bogus comment; the '?' itself becomes part of its data.
            m_token.type = TokenType::Comment;
            m_token.position = m_tokenStart;
            m_token.data.clear();
            reconsumeIn(State::BogusComment);
        } else if (c == kEndOfFile) {
            // At the end of the file the '<' stays as text, placed where it was read.
            emitCharacterAt('<', m_tokenStart);
            m_emit = Emit::EndOfFile;
        } else {
            // "a < b": the '<' becomes text and the space is read again in the data state.
            emitCharacterAt('<', m_tokenStart);
            reconsumeIn(State::Data);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#end-tag-open-state
    case State::EndTagOpen:
        // Both start and end tags gather their name in the tag name state.
        if (isAlpha(c)) {
            startTag(TokenType::EndTag);
            reconsumeIn(State::TagName);
        } else if (c == '>') {
            // "</>" produces no token at all.
            m_state = State::Data;
        } else if (c == kEndOfFile) {
            // "</" at the end of the file stays as text.
            emitText("</", m_tokenStart);
            m_emit = Emit::EndOfFile;
        } else {
            // "</3>" becomes a comment whose data is "3".
            m_token.type = TokenType::Comment;
            m_token.position = m_tokenStart;
            m_token.data.clear();
            reconsumeIn(State::BogusComment);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#tag-name-state
    case State::TagName:
        // Any extra after the name, even a space, sets hasExtras.
        if (isWhitespace(c)) {
            m_token.hasExtras = true;
            m_state = State::BeforeAttributeName;
        } else if (c == '/') {
            m_token.hasExtras = true;
            m_state = State::SelfClosingStartTag;
        } else if (c == '>') {
            m_state = State::Data;
            emitCurrentTag();
        } else if (c == kEndOfFile) {
            // The tag is dropped: only the end of file is queued, and nextToken places it at the
            // tag's start.
            m_emit = Emit::EndOfFile;
        } else {
            appendToName(m_token.name, c);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#rcdata-less-than-sign-state
    case State::RCDATALessThanSign:
    // https://html.spec.whatwg.org/multipage/parsing.html#rawtext-less-than-sign-state
    case State::RAWTEXTLessThanSign: {
        // RCDATA and RAWTEXT share this step; only the text state to return to differs.
        State text = m_state == State::RCDATALessThanSign ? State::RCDATA : State::RAWTEXT;
        if (c == '/') {
            m_temporaryBuffer.clear();
            // The buffer gathers the end tag's letters as written, so they can be emitted
            // unchanged when the tag turns out not to be the appropriate one.
            m_state = text == State::RCDATA ? State::RCDATAEndTagOpen : State::RAWTEXTEndTagOpen;
        } else {
            emitCharacterAt('<', m_tokenStart);
            reconsumeIn(text);
        }
        return true;
    }

    // https://html.spec.whatwg.org/multipage/parsing.html#rcdata-end-tag-open-state
    case State::RCDATAEndTagOpen:
    // https://html.spec.whatwg.org/multipage/parsing.html#rawtext-end-tag-open-state
    case State::RAWTEXTEndTagOpen:
    // https://html.spec.whatwg.org/multipage/parsing.html#script-data-end-tag-open-state
    case State::ScriptDataEndTagOpen:
    // https://html.spec.whatwg.org/multipage/parsing.html#script-data-escaped-end-tag-open-state
    case State::ScriptDataEscapedEndTagOpen: {
        // The four end-tag-open states differ only in the text state they fall back to and the
        // name state they go on to.
        State text, name;
        switch (m_state) {
        case State::RCDATAEndTagOpen:
            text = State::RCDATA, name = State::RCDATAEndTagName;
            break;
        case State::RAWTEXTEndTagOpen:
            text = State::RAWTEXT, name = State::RAWTEXTEndTagName;
            break;
        case State::ScriptDataEndTagOpen:
            text = State::ScriptData, name = State::ScriptDataEndTagName;
            break;
        default:
            text = State::ScriptDataEscaped, name = State::ScriptDataEscapedEndTagName;
            break;
        }
        // A letter starts an end tag whose name goes through the state's end tag name step.
        if (isAlpha(c)) {
            startTag(TokenType::EndTag);
            reconsumeIn(name);
        } else {
            // "</" followed by anything but a letter stays as text in the same text state.
            emitText("</", m_tokenStart);
            reconsumeIn(text);
        }
        return true;
    }

    // https://html.spec.whatwg.org/multipage/parsing.html#rcdata-end-tag-name-state
    case State::RCDATAEndTagName:
    // https://html.spec.whatwg.org/multipage/parsing.html#rawtext-end-tag-name-state
    case State::RAWTEXTEndTagName:
    // https://html.spec.whatwg.org/multipage/parsing.html#script-data-end-tag-name-state
    case State::ScriptDataEndTagName:
    // https://html.spec.whatwg.org/multipage/parsing.html#script-data-escaped-end-tag-name-state
    case State::ScriptDataEscapedEndTagName: {
        // The text state to fall back to when the end tag does not close the element.
        State text = m_state == State::RCDATAEndTagName ? State::RCDATA
            : m_state == State::RAWTEXTEndTagName       ? State::RAWTEXT
            : m_state == State::ScriptDataEndTagName    ? State::ScriptData
                                                        : State::ScriptDataEscaped;
        // Only the end tag matching the last start tag ends the text. In a title, "</title >"
        // closes it, while "</b>" or "</tit>" stays text.
        if (isWhitespace(c) && isAppropriateEndTag()) {
            m_token.hasExtras = true;
            m_state = State::BeforeAttributeName;
        } else if (c == '/' && isAppropriateEndTag()) {
            m_token.hasExtras = true;
            m_state = State::SelfClosingStartTag;
        } else if (c == '>' && isAppropriateEndTag()) {
            m_state = State::Data;
            emitCurrentTag();
        } else if (isAlpha(c)) {
            // The token name is lowered and the buffer keeps the original letters, so "</TIT"
            // re-emitted reads "</TIT".
            m_token.name.push_back(toLower(c));
            m_temporaryBuffer.push_back(static_cast<char>(c));
        } else {
            // Both pieces join the text run at the '<' position, then the character is read again
            // as text.
            emitText("</", m_tokenStart);
            emitText(m_temporaryBuffer, m_tokenStart);
            reconsumeIn(text);
        }
        return true;
    }

    // https://html.spec.whatwg.org/multipage/parsing.html#script-data-less-than-sign-state
    case State::ScriptDataLessThanSign:
        // The script data states also track "<!--" escapes, which change how "</script" is read.
        if (c == '/') {
            m_temporaryBuffer.clear();
            m_state = State::ScriptDataEndTagOpen;
        } else if (c == '!') {
            m_state = State::ScriptDataEscapeStart;
            // "<!" stays script text; the states after it check for "--".
            emitText("<!", m_tokenStart);
        } else {
            emitCharacterAt('<', m_tokenStart);
            reconsumeIn(State::ScriptData);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#script-data-escape-start-state
    case State::ScriptDataEscapeStart:
        // Each dash of "<!--" is still emitted as script text.
        if (c == '-') {
            m_state = State::ScriptDataEscapeStartDash;
            emitCharacter('-');
        } else {
            reconsumeIn(State::ScriptData);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#script-data-escape-start-dash-state
    case State::ScriptDataEscapeStartDash:
        // A second dash enters the escaped text, which starts in its dash-dash state.
        if (c == '-') {
            m_state = State::ScriptDataEscapedDashDash;
            emitCharacter('-');
        } else {
            reconsumeIn(State::ScriptData);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#script-data-escaped-state
    case State::ScriptDataEscaped:
    // https://html.spec.whatwg.org/multipage/parsing.html#script-data-escaped-dash-state
    case State::ScriptDataEscapedDash:
    // https://html.spec.whatwg.org/multipage/parsing.html#script-data-escaped-dash-dash-state
    case State::ScriptDataEscapedDashDash:
        // The three escaped states share this code and differ only in how many dashes were just
        // seen.
        if (c == '-') {
            m_state = m_state == State::ScriptDataEscaped ? State::ScriptDataEscapedDash
                                                          : State::ScriptDataEscapedDashDash;
            emitCharacter('-');
        } else if (c == '<') {
            m_tokenStart = m_currentPosition;
            m_state = State::ScriptDataEscapedLessThanSign;
        } else if (c == '>' && m_state == State::ScriptDataEscapedDashDash) {
            m_state = State::ScriptData;
            emitCharacter('>');
        } else if (c == 0) {
            // Any character other than a dash resets the dash count.
            m_state = State::ScriptDataEscaped;
            emitCharacter(kReplacementCharacter);
        } else if (c == kEndOfFile) {
            m_emit = Emit::EndOfFile;
        } else {
            m_state = State::ScriptDataEscaped;
            emitCharacter(c);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#script-data-escaped-less-than-sign-state
    case State::ScriptDataEscapedLessThanSign:
        // "</" inside the escape may still end the script element.
        if (c == '/') {
            m_temporaryBuffer.clear();
            m_state = State::ScriptDataEscapedEndTagOpen;
        } else if (isAlpha(c)) {
            // "<" and a letter may begin "<script", which starts the double escape. The buffer
            // collects its letters.
            m_temporaryBuffer.clear();
            emitCharacterAt('<', m_tokenStart);
            reconsumeIn(State::ScriptDataDoubleEscapeStart);
        } else {
            emitCharacterAt('<', m_tokenStart);
            reconsumeIn(State::ScriptDataEscaped);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#script-data-double-escape-start-state
    case State::ScriptDataDoubleEscapeStart:
    // https://html.spec.whatwg.org/multipage/parsing.html#script-data-double-escape-end-state
    case State::ScriptDataDoubleEscapeEnd: {
        // Start and end of the double escape share this code. The lowered letters gathered are
        // compared with "script" when a delimiter comes. "<!--<script>" enters it, and "</script>"
        // inside it only leaves it, without ending the script element.
        bool starting = m_state == State::ScriptDataDoubleEscapeStart;
        if (isWhitespace(c) || c == '/' || c == '>') {
            bool script = m_temporaryBuffer == "script";
            if (starting)
                m_state = script ? State::ScriptDataDoubleEscaped : State::ScriptDataEscaped;
            else
                m_state = script ? State::ScriptDataEscaped : State::ScriptDataDoubleEscaped;
            // The delimiter is emitted as script text as well; nothing in these states produces a
            // tag.
            emitCharacter(c);
        } else if (isAlpha(c)) {
            m_temporaryBuffer.push_back(toLower(c));
            emitCharacter(c);
        } else {
            // Any other character goes back to the state the check began in.
            reconsumeIn(starting ? State::ScriptDataEscaped : State::ScriptDataDoubleEscaped);
        }
        return true;
    }

    // https://html.spec.whatwg.org/multipage/parsing.html#script-data-double-escaped-state
    case State::ScriptDataDoubleEscaped:
    // https://html.spec.whatwg.org/multipage/parsing.html#script-data-double-escaped-dash-state
    case State::ScriptDataDoubleEscapedDash:
    // https://html.spec.whatwg.org/multipage/parsing.html#script-data-double-escaped-dash-dash-state
    case State::ScriptDataDoubleEscapedDashDash:
        // Same dash counting as the escaped states, but inside the double escape.
        if (c == '-') {
            m_state = m_state == State::ScriptDataDoubleEscaped ? State::ScriptDataDoubleEscapedDash
                                                                : State::ScriptDataDoubleEscapedDashDash;
            emitCharacter('-');
        } else if (c == '<') {
            // Here '<' is emitted at once: only "</script" can matter, and that is checked by the
            // double escape end state.
            m_state = State::ScriptDataDoubleEscapedLessThanSign;
            emitCharacter('<');
        } else if (c == '>' && m_state == State::ScriptDataDoubleEscapedDashDash) {
            m_state = State::ScriptData;
            emitCharacter('>');
        } else if (c == 0) {
            m_state = State::ScriptDataDoubleEscaped;
            emitCharacter(kReplacementCharacter);
        } else if (c == kEndOfFile) {
            m_emit = Emit::EndOfFile;
        } else {
            m_state = State::ScriptDataDoubleEscaped;
            emitCharacter(c);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#script-data-double-escaped-less-than-sign-state
    case State::ScriptDataDoubleEscapedLessThanSign:
        // The '/' is emitted too and the buffer restarts for the name.
        if (c == '/') {
            m_temporaryBuffer.clear();
            m_state = State::ScriptDataDoubleEscapeEnd;
            emitCharacter('/');
        } else {
            reconsumeIn(State::ScriptDataDoubleEscaped);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#before-attribute-name-state
    case State::BeforeAttributeName:
        // Whitespace between attributes is skipped.
        if (isWhitespace(c)) {
            // Ignored.
        } else if (c == '/' || c == '>' || c == kEndOfFile) {
            reconsumeIn(State::AfterAttributeName);
        } else if (c == '=') {
            // An '=' at the start of an attribute name is kept as the name's first character.
            startAttribute();
            m_token.attributes.back().name.push_back('=');
            m_state = State::AttributeName;
        } else {
            startAttribute();
            reconsumeIn(State::AttributeName);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#attribute-name-state
    case State::AttributeName:
        if (isWhitespace(c) || c == '/' || c == '>' || c == kEndOfFile) {
            // Every way out of the name checks for a duplicate before a value can be added.
            finishAttributeName();
            reconsumeIn(State::AfterAttributeName);
        } else if (c == '=') {
            finishAttributeName();
            m_state = State::BeforeAttributeValue;
        } else {
            // Attribute names are lowered like tag names, with U+FFFD for a NUL.
            appendToName(m_token.attributes.back().name, c);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#after-attribute-name-state
    case State::AfterAttributeName:
        // A name without '=' keeps an empty value.
        if (isWhitespace(c)) {
            // Ignored.
        } else if (c == '/') {
            m_state = State::SelfClosingStartTag;
        } else if (c == '=') {
            // A space between the name and '=' is allowed.
            m_state = State::BeforeAttributeValue;
        } else if (c == '>') {
            m_state = State::Data;
            emitCurrentTag();
        } else if (c == kEndOfFile) {
            m_emit = Emit::EndOfFile;
        } else {
            startAttribute();
            reconsumeIn(State::AttributeName);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#before-attribute-value-state
    case State::BeforeAttributeValue:
        // Whitespace before the value is skipped.
        if (isWhitespace(c)) {
            // Ignored.
        } else if (c == '"') {
            m_state = State::AttributeValueDoubleQuoted;
        } else if (c == '\'') {
            m_state = State::AttributeValueSingleQuoted;
        } else if (c == '>') {
            m_state = State::Data;
            emitCurrentTag();
        } else {
            reconsumeIn(State::AttributeValueUnquoted);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#attribute-value-(double-quoted)-state
    case State::AttributeValueDoubleQuoted:
    // https://html.spec.whatwg.org/multipage/parsing.html#attribute-value-(single-quoted)-state
    case State::AttributeValueSingleQuoted: {
        // The quoted states differ only in their closing quote.
        int32_t quote = m_state == State::AttributeValueDoubleQuoted ? '"' : '\'';
        if (c == quote) {
            m_state = State::AfterAttributeValueQuoted;
        } else if (c == '&') {
            // The reference's result goes into the value, and the state comes back here
            // afterwards.
            m_returnState = m_state;
            m_referenceStart = m_currentPosition;
            m_state = State::CharacterReference;
        } else if (c == 0) {
            // A NUL in a value becomes U+FFFD.
            appendCodePoint(m_token.attributes.back().value, kReplacementCharacter);
        } else if (c == kEndOfFile) {
            m_emit = Emit::EndOfFile;
        } else {
            appendCodePoint(m_token.attributes.back().value, c);
        }
        return true;
    }

    // https://html.spec.whatwg.org/multipage/parsing.html#attribute-value-(unquoted)-state
    case State::AttributeValueUnquoted:
        // Whitespace ends an unquoted value.
        if (isWhitespace(c)) {
            m_state = State::BeforeAttributeName;
        } else if (c == '&') {
            m_returnState = State::AttributeValueUnquoted;
            m_referenceStart = m_currentPosition;
            m_state = State::CharacterReference;
        } else if (c == '>') {
            m_state = State::Data;
            emitCurrentTag();
        } else if (c == 0) {
            appendCodePoint(m_token.attributes.back().value, kReplacementCharacter);
        } else if (c == kEndOfFile) {
            m_emit = Emit::EndOfFile;
        } else {
            appendCodePoint(m_token.attributes.back().value, c);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#after-attribute-value-(quoted)-state
    case State::AfterAttributeValueQuoted:
        // After a quoted value, whitespace, '/' or '>' is expected.
        if (isWhitespace(c)) {
            m_state = State::BeforeAttributeName;
        } else if (c == '/') {
            m_state = State::SelfClosingStartTag;
        } else if (c == '>') {
            m_state = State::Data;
            emitCurrentTag();
        } else if (c == kEndOfFile) {
            m_emit = Emit::EndOfFile;
        } else {
            // `<a x="1"y>` goes on with y as a new attribute without a space in between.
            reconsumeIn(State::BeforeAttributeName);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#self-closing-start-tag-state
    case State::SelfClosingStartTag:
        // Only "/>" marks the tag as self-closing.
        if (c == '>') {
            m_token.selfClosing = true;
            m_state = State::Data;
            emitCurrentTag();
        } else if (c == kEndOfFile) {
            m_emit = Emit::EndOfFile;
        } else {
            // A lone slash, as in "<a / b>", is ignored and b read as an attribute.
            reconsumeIn(State::BeforeAttributeName);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#bogus-comment-state
    case State::BogusComment:
        // Everything up to the next '>' belongs to the comment.
        if (c == '>') {
            m_state = State::Data;
            emitCurrentComment();
        } else if (c == kEndOfFile) {
            // The end of the file is not consumed: the next read reports it again, and the data
            // state then queues the EndOfFile token after this comment.
            emitCurrentComment();
            m_state = State::Data;
        } else if (c == 0) {
            appendCodePoint(m_token.data, kReplacementCharacter);
        } else {
            appendCodePoint(m_token.data, c);
        }
        return true;

    // Never reached with a character in normal flow.
    case State::MarkupDeclarationOpen:
        // Handled before a character is read (it looks ahead).
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#comment-start-state
    case State::CommentStart:
        // "<!-->" ends at once as an empty comment.
        if (c == '-') {
            m_state = State::CommentStartDash;
        } else if (c == '>') {
            m_state = State::Data;
            emitCurrentComment();
        } else {
            reconsumeIn(State::Comment);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#comment-start-dash-state
    case State::CommentStartDash:
        // "<!--->" also ends at once as an empty comment.
        if (c == '-') {
            m_state = State::CommentEnd;
        } else if (c == '>') {
            m_state = State::Data;
            emitCurrentComment();
        } else if (c == kEndOfFile) {
            emitCurrentComment();
            m_state = State::Data;
        } else {
            // "<!---x" gives the data "-x": the first dash was part of the opening.
            m_token.data.push_back('-');
            reconsumeIn(State::Comment);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#comment-state
    case State::Comment:
        // The '<' is kept and followed, to notice a nested "<!--" inside the comment.
        if (c == '<') {
            m_token.data.push_back('<');
            m_state = State::CommentLessThanSign;
        } else if (c == '-') {
            m_state = State::CommentEndDash;
        } else if (c == 0) {
            appendCodePoint(m_token.data, kReplacementCharacter);
        } else if (c == kEndOfFile) {
            emitCurrentComment();
            m_state = State::Data;
        } else {
            appendCodePoint(m_token.data, c);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#comment-less-than-sign-state
    case State::CommentLessThanSign:
        // The characters of a nested "<!" are kept in the data.
        if (c == '!') {
            m_token.data.push_back('!');
            m_state = State::CommentLessThanSignBang;
        } else if (c == '<') {
            // Several '<' in a row each stay in the data.
            m_token.data.push_back('<');
        } else {
            reconsumeIn(State::Comment);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#comment-less-than-sign-bang-state
    case State::CommentLessThanSignBang:
        // Any other character goes back to plain comment text.
        if (c == '-')
            m_state = State::CommentLessThanSignBangDash;
        else
            reconsumeIn(State::Comment);
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#comment-less-than-sign-bang-dash-state
    case State::CommentLessThanSignBangDash:
        // A single dash is read again by the end-dash state, which may begin the comment's end.
        if (c == '-')
            m_state = State::CommentLessThanSignBangDashDash;
        else
            reconsumeIn(State::CommentEndDash);
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#comment-less-than-sign-bang-dash-dash-state
    case State::CommentLessThanSignBangDashDash:
        // After "<!--" inside a comment, the character is read again by the comment end state; for
        // example "-->" there still ends the comment.
        reconsumeIn(State::CommentEnd);
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#comment-end-dash-state
    case State::CommentEndDash:
        // One dash may be the start of "--".
        if (c == '-') {
            m_state = State::CommentEnd;
        } else if (c == kEndOfFile) {
            emitCurrentComment();
            m_state = State::Data;
        } else {
            m_token.data.push_back('-');
            reconsumeIn(State::Comment);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#comment-end-state
    case State::CommentEnd:
        // "-->" ends the comment.
        if (c == '>') {
            m_state = State::Data;
            emitCurrentComment();
        } else if (c == '!') {
            m_state = State::CommentEndBang;
        } else if (c == '-') {
            // More dashes before '>' join the data: "<!-- a --->" gives " a -".
            m_token.data.push_back('-');
        } else if (c == kEndOfFile) {
            emitCurrentComment();
            m_state = State::Data;
        } else {
            // A "--" that does not end the comment is kept in the data.
            m_token.data.append("--");
            reconsumeIn(State::Comment);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#comment-end-bang-state
    case State::CommentEndBang:
        if (c == '-') {
            // "--!" followed by a dash keeps "--!" in the data and looks for the end again.
            m_token.data.append("--!");
            m_state = State::CommentEndDash;
        } else if (c == '>') {
            m_state = State::Data;
            emitCurrentComment();
        } else if (c == kEndOfFile) {
            emitCurrentComment();
            m_state = State::Data;
        } else {
            m_token.data.append("--!");
            reconsumeIn(State::Comment);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#doctype-state
    case State::DOCTYPE:
        // m_token is shared by every kind of token, so the DOCTYPE fields are cleared when one
        // begins.
        m_token.name.clear();
        m_token.publicId.clear();
        m_token.systemId.clear();
        m_token.hasName = m_token.hasPublicId = m_token.hasSystemId = m_token.forceQuirks = false;
        // "<!DOCTYPEhtml" also works: without whitespace the character is read again as the start
        // of the name.
        if (isWhitespace(c)) {
            m_state = State::BeforeDOCTYPEName;
        } else if (c == kEndOfFile) {
            emitDoctypeForcingQuirks();
        } else {
            reconsumeIn(State::BeforeDOCTYPEName);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#before-doctype-name-state
    case State::BeforeDOCTYPEName:
        if (isWhitespace(c)) {
            // Ignored.
        } else if (c == '>') {
            emitDoctypeForcingQuirks();
        } else if (c == kEndOfFile) {
            emitDoctypeForcingQuirks();
        } else {
            // hasName tells an empty name apart from a missing one.
            m_token.hasName = true;
            appendToName(m_token.name, c);
            m_state = State::DOCTYPEName;
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#doctype-name-state
    case State::DOCTYPEName:
        if (isWhitespace(c)) {
            m_state = State::AfterDOCTYPEName;
        } else if (c == '>') {
            m_state = State::Data;
            emitCurrentDoctype();
        } else if (c == kEndOfFile) {
            emitDoctypeForcingQuirks();
        } else {
            appendToName(m_token.name, c);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#after-doctype-name-state
    case State::AfterDOCTYPEName:
        if (isWhitespace(c)) {
            // Ignored.
        } else if (c == '>') {
            m_state = State::Data;
            emitCurrentDoctype();
        } else if (c == kEndOfFile) {
            emitDoctypeForcingQuirks();
        } else {
            // c is the keyword's first letter; the other five letters are looked ahead
            // case-insensitively. "Public" and "SYSTEM" both match.
            int isPublic = toLower(c) == 'p' ? lookAhead("UBLIC", true) : 0;
            int isSystem = toLower(c) == 's' ? lookAhead("YSTEM", true) : 0;
            // Undecided: returning false makes nextToken give this same character again after more
            // input.
            if (isPublic < 0 || isSystem < 0)
                return false;
            if (isPublic == 1) {
                skipAhead(5);
                m_state = State::AfterDOCTYPEPublicKeyword;
            } else if (isSystem == 1) {
                skipAhead(5);
                m_state = State::AfterDOCTYPESystemKeyword;
            } else {
                // Any other word after the name makes the DOCTYPE bogus and sets quirks mode.
                m_token.forceQuirks = true;
                reconsumeIn(State::BogusDOCTYPE);
            }
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#after-doctype-public-keyword-state
    case State::AfterDOCTYPEPublicKeyword:
    // https://html.spec.whatwg.org/multipage/parsing.html#before-doctype-public-identifier-state
    case State::BeforeDOCTYPEPublicIdentifier:
        // The keyword and before-identifier states share this code. Whitespace only moves on from
        // the keyword state and is ignored in the other.
        if (isWhitespace(c)) {
            if (m_state == State::AfterDOCTYPEPublicKeyword)
                m_state = State::BeforeDOCTYPEPublicIdentifier;
        } else if (c == '"' || c == '\'') {
            // A quote begins the identifier. An empty "" still counts as present.
            m_token.hasPublicId = true;
            m_token.publicId.clear();
            m_state = c == '"' ? State::DOCTYPEPublicIdentifierDoubleQuoted
                               : State::DOCTYPEPublicIdentifierSingleQuoted;
        } else if (c == '>') {
            // A missing public identifier forces quirks mode.
            emitDoctypeForcingQuirks();
        } else if (c == kEndOfFile) {
            emitDoctypeForcingQuirks();
        } else {
            m_token.forceQuirks = true;
            reconsumeIn(State::BogusDOCTYPE);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#doctype-public-identifier-(double-quoted)-state
    case State::DOCTYPEPublicIdentifierDoubleQuoted:
    // https://html.spec.whatwg.org/multipage/parsing.html#doctype-public-identifier-(single-quoted)-state
    case State::DOCTYPEPublicIdentifierSingleQuoted:
    // https://html.spec.whatwg.org/multipage/parsing.html#doctype-system-identifier-(double-quoted)-state
    case State::DOCTYPESystemIdentifierDoubleQuoted:
    // https://html.spec.whatwg.org/multipage/parsing.html#doctype-system-identifier-(single-quoted)-state
    case State::DOCTYPESystemIdentifierSingleQuoted: {
        // The four quoted identifier states share this code; the state decides which identifier
        // and which quote.
        bool isPublic = m_state == State::DOCTYPEPublicIdentifierDoubleQuoted
            || m_state == State::DOCTYPEPublicIdentifierSingleQuoted;
        int32_t quote = m_state == State::DOCTYPEPublicIdentifierDoubleQuoted
                || m_state == State::DOCTYPESystemIdentifierDoubleQuoted
            ? '"'
            : '\'';
        std::string& identifier = isPublic ? m_token.publicId : m_token.systemId;
        if (c == quote) {
            m_state = isPublic ? State::AfterDOCTYPEPublicIdentifier : State::AfterDOCTYPESystemIdentifier;
        } else if (c == '>') {
            emitDoctypeForcingQuirks();
        } else if (c == kEndOfFile) {
            emitDoctypeForcingQuirks();
        } else {
            // A '>' inside an identifier ends the DOCTYPE in quirks mode. A NUL is stored as
            // U+FFFD.
            appendCodePoint(identifier, c == 0 ? kReplacementCharacter : c);
        }
        return true;
    }

    // https://html.spec.whatwg.org/multipage/parsing.html#after-doctype-public-identifier-state
    case State::AfterDOCTYPEPublicIdentifier:
    // https://html.spec.whatwg.org/multipage/parsing.html#between-doctype-public-and-system-identifiers-state
    case State::BetweenDOCTYPEPublicAndSystemIdentifiers:
        // After the public identifier, a system identifier may follow with or without a space
        // before it.
        if (isWhitespace(c)) {
            if (m_state == State::AfterDOCTYPEPublicIdentifier)
                m_state = State::BetweenDOCTYPEPublicAndSystemIdentifiers;
        } else if (c == '>') {
            m_state = State::Data;
            emitCurrentDoctype();
        } else if (c == '"' || c == '\'') {
            m_token.hasSystemId = true;
            m_token.systemId.clear();
            m_state = c == '"' ? State::DOCTYPESystemIdentifierDoubleQuoted
                               : State::DOCTYPESystemIdentifierSingleQuoted;
        } else if (c == kEndOfFile) {
            emitDoctypeForcingQuirks();
        } else {
            // Unexpected characters make the DOCTYPE bogus and set quirks mode.
            m_token.forceQuirks = true;
            reconsumeIn(State::BogusDOCTYPE);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#after-doctype-system-keyword-state
    case State::AfterDOCTYPESystemKeyword:
    // https://html.spec.whatwg.org/multipage/parsing.html#before-doctype-system-identifier-state
    case State::BeforeDOCTYPESystemIdentifier:
        // Same as after the public keyword, but for the system identifier.
        if (isWhitespace(c)) {
            if (m_state == State::AfterDOCTYPESystemKeyword)
                m_state = State::BeforeDOCTYPESystemIdentifier;
        } else if (c == '"' || c == '\'') {
            m_token.hasSystemId = true;
            m_token.systemId.clear();
            m_state = c == '"' ? State::DOCTYPESystemIdentifierDoubleQuoted
                               : State::DOCTYPESystemIdentifierSingleQuoted;
        } else if (c == '>') {
            emitDoctypeForcingQuirks();
        } else if (c == kEndOfFile) {
            emitDoctypeForcingQuirks();
        } else {
            m_token.forceQuirks = true;
            reconsumeIn(State::BogusDOCTYPE);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#after-doctype-system-identifier-state
    case State::AfterDOCTYPESystemIdentifier:
        // Only whitespace or '>' may follow the system identifier.
        if (isWhitespace(c)) {
            // Ignored.
        } else if (c == '>') {
            m_state = State::Data;
            emitCurrentDoctype();
        } else if (c == kEndOfFile) {
            emitDoctypeForcingQuirks();
        } else {
            // Extra text here makes the DOCTYPE bogus but leaves quirks mode unset, unlike the
            // other bogus transitions.
            reconsumeIn(State::BogusDOCTYPE);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#bogus-doctype-state
    case State::BogusDOCTYPE:
        // Every other character, NUL included, is ignored until '>'.
        if (c == '>') {
            m_state = State::Data;
            emitCurrentDoctype();
        } else if (c == kEndOfFile) {
            emitCurrentDoctype();
            m_state = State::Data;
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#cdata-section-state
    case State::CDATASection:
        // Inside CDATA everything is text except the "]]>" that ends it.
        if (c == ']') {
            m_state = State::CDATASectionBracket;
        } else if (c == kEndOfFile) {
            m_emit = Emit::EndOfFile;
        } else {
            // AD-HOC: a NUL here could only reach foreign content, which replaces it anyway.
            emitCharacter(c == 0 ? kReplacementCharacter : c);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#cdata-section-bracket-state
    case State::CDATASectionBracket:
        // One ']' not followed by another is text.
        if (c == ']') {
            m_state = State::CDATASectionEnd;
        } else {
            emitCharacter(']');
            reconsumeIn(State::CDATASection);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#cdata-section-end-state
    case State::CDATASectionEnd:
        // "]]]>" emits one ']' and stays ready for the end.
        if (c == ']') {
            emitCharacter(']');
        } else if (c == '>') {
            // Back in the data state, nextToken sends the CDATA run out as its own token.
            m_state = State::Data;
        } else {
            // "]]" not followed by '>' is text.
            emitCharacter(']');
            emitCharacter(']');
            reconsumeIn(State::CDATASection);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#character-reference-state
    case State::CharacterReference:
        // The buffer begins with '&' so it can be flushed as written when no reference resolves.
        m_temporaryBuffer.assign(1, '&');
        if (isAlphanumeric(c)) {
            // The search starts over the whole sorted table, at depth 0 and with no match yet.
            m_entityLow = 0;
            m_entityHigh = kNamedEntityCount;
            m_entityDepth = 0;
            m_entityMatch = -1;
            reconsumeIn(State::NamedCharacterReference);
        } else if (c == '#') {
            // The '#' is kept in the buffer so "&#" can be flushed as written.
            m_temporaryBuffer.push_back('#');
            m_state = State::NumericCharacterReference;
        } else {
            // "& " or "&<" leaves the '&' as text and reads the character again in the return
            // state.
            flushCharacterReference();
            reconsumeIn(m_returnState);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#named-character-reference-state
    case State::NamedCharacterReference: {
        // Narrow the sorted names to those that continue with c at this depth.
        size_t depth = m_entityDepth;
        // The name's byte at this depth, or -1 when the name is shorter. In the sorted range the
        // names sharing the typed prefix are ordered by this value, and an exact-length name comes
        // first.
        auto charAt = [depth](const NamedEntity& entity) -> int {
            return depth < entity.nameLength ? static_cast<unsigned char>(entity.name[depth]) : -1;
        };
        // The current candidates: the names that begin with the characters typed so far.
        const NamedEntity* first = kNamedEntities + m_entityLow;
        const NamedEntity* last = kNamedEntities + m_entityHigh;
        // A non-ASCII character becomes -2, which no name has at any depth, so the search ends
        // there.
        int key = c >= 0 && c < 0x80 ? c : -2;
        const NamedEntity* low = std::lower_bound(
            first, last, key, [&](const NamedEntity& entity, int value) { return charAt(entity) < value; });
        const NamedEntity* high = std::upper_bound(
            low, last, key, [&](int value, const NamedEntity& entity) { return value < charAt(entity); });
        // No name continues with c: the longest match found so far, if any, is resolved, and c is
        // passed on.
        if (key < 0 || low == high) {
            resolveNamedReference(c);
            return true;
        }
        m_entityLow = static_cast<size_t>(low - kNamedEntities);
        m_entityHigh = static_cast<size_t>(high - kNamedEntities);
        m_entityDepth++;
        // Only ASCII reaches this point, so one byte is appended.
        m_temporaryBuffer.push_back(static_cast<char>(c));
        // low is the first of the narrowed range. When its length equals the depth it is exactly
        // the name typed so far, and it is recorded as the longest match. A later, longer match
        // replaces it.
        if (low->nameLength == m_entityDepth) {
            m_entityMatch = static_cast<long>(m_entityLow);
        }
        return true;
    }

    // https://html.spec.whatwg.org/multipage/parsing.html#ambiguous-ampersand-state
    case State::AmbiguousAmpersand:
        // After an unresolved '&', letters and digits are copied as they are.
        if (isAlphanumeric(c)) {
            if (consumedAsPartOfAttribute())
                m_token.attributes.back().value.push_back(static_cast<char>(c));
            else
                emitCharacter(c);
        } else {
            // Any other character, ';' included, is read again in the return state.
            reconsumeIn(m_returnState);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#numeric-character-reference-state
    case State::NumericCharacterReference:
        // The code is reset before the first digit.
        m_referenceCode = 0;
        // The 'x' is kept so "&#x" can be flushed as written when no digit follows.
        if (c == 'x' || c == 'X') {
            m_temporaryBuffer.push_back(static_cast<char>(c));
            m_state = State::HexadecimalCharacterReferenceStart;
        } else {
            reconsumeIn(State::DecimalCharacterReferenceStart);
        }
        return true;

    // https://html.spec.whatwg.org/multipage/parsing.html#hexadecimal-character-reference-start-state
    case State::HexadecimalCharacterReferenceStart:
    // https://html.spec.whatwg.org/multipage/parsing.html#decimal-character-reference-start-state
    case State::DecimalCharacterReferenceStart: {
        bool hex = m_state == State::HexadecimalCharacterReferenceStart;
        // Without any digit, "&#" or "&#x" stays text: "&#z" gives "&#" and then 'z'.
        if (hex ? isHexDigit(c) : isDigit(c)) {
            reconsumeIn(hex ? State::HexadecimalCharacterReference : State::DecimalCharacterReference);
        } else {
            // The buffer holds exactly what was typed: "&#" or "&#x" with its x in either case.
            flushCharacterReference();
            reconsumeIn(m_returnState);
        }
        return true;
    }

    // https://html.spec.whatwg.org/multipage/parsing.html#hexadecimal-character-reference-state
    case State::HexadecimalCharacterReference:
    // https://html.spec.whatwg.org/multipage/parsing.html#decimal-character-reference-state
    case State::DecimalCharacterReference: {
        bool hex = m_state == State::HexadecimalCharacterReference;
        if (hex ? isHexDigit(c) : isDigit(c)) {
            // Digits 0 to 9, or a to f in either case for hex. Once the code is past 0x10FFFF, no
            // further digits are added. The largest value reached is 0x10FFFF * 16 + 15, which
            // fits in 32 bits, and the end state turns it into U+FFFD.
            uint32_t digit
                = isDigit(c) ? static_cast<uint32_t>(c - '0') : static_cast<uint32_t>(toLower(c) - 'a' + 10);
            // Saturate: anything past the last code point ends as U+FFFD.
            if (m_referenceCode <= 0x10FFFF)
                m_referenceCode = m_referenceCode * (hex ? 16 : 10) + digit;
        } else if (c == ';') {
            // A ';' is consumed and the code is resolved in the end state.
            m_state = State::NumericCharacterReferenceEnd;
        } else {
            // Without ';' the character is read again after the code is resolved. "&#65x" gives
            // "A" and then 'x'.
            reconsumeIn(State::NumericCharacterReferenceEnd);
        }
        return true;
    }

    // Never reached with a character: nextToken resolves this state before it reads.
    case State::NumericCharacterReferenceEnd:
        // Handled before a character is read (it consumes nothing).
        return true;
    }
    // Every case of the switch returns above.
    return true;
}

} // namespace vesko::html
