#include "rt2/graphics/webgl/ShaderMacroBound.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vesko {

namespace {

using Tokens = std::vector<std::string_view>;

bool isIdentifierStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isIdentifierChar(char c)
{
    return isIdentifierStart(c) || (c >= '0' && c <= '9');
}

bool isIdentifier(std::string_view token)
{
    return !token.empty() && isIdentifierStart(token[0]);
}

// One logical line of the source: its tokens, comments dropped.
struct Line {
    Tokens tokens;
    bool directive { false };
};

// Reads the source's tokens, comments dropped: `token(text, directive)` for each (`directive`:
// a `#` that starts a line), `newLine()` at each line break. A block comment reads as a space;
// lines joined by a backslash read as one.
template <typename Token, typename NewLine>
void scanTokens(std::string_view source, Token token, NewLine newLine)
{
    bool lineStart = true;
    size_t i = 0;
    while (i < source.size()) {
        const char c = source[i];
        if (c == '\\' && i + 1 < source.size() && (source[i + 1] == '\n' || source[i + 1] == '\r')) {
            i += 2;
            if (source[i - 1] == '\r' && i < source.size() && source[i] == '\n')
                ++i;
            continue;
        }
        if (c == '\n') {
            newLine();
            lineStart = true;
            ++i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
            ++i;
            continue;
        }
        if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {
            while (i < source.size() && source[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < source.size() && source[i + 1] == '*') {
            const size_t end = source.find("*/", i + 2);
            i = end == std::string_view::npos ? source.size() : end + 2;
            continue;
        }
        size_t end = i + 1;
        if (isIdentifierStart(c)) {
            while (end < source.size() && isIdentifierChar(source[end]))
                ++end;
        } else if ((c >= '0' && c <= '9')
            || (c == '.' && end < source.size() && source[end] >= '0' && source[end] <= '9')) {
            while (end < source.size() && (isIdentifierChar(source[end]) || source[end] == '.'))
                ++end;
        }
        token(source.substr(i, end - i), lineStart && c == '#');
        lineStart = false;
        i = end;
    }
}

// The source's lines as token lists.
std::vector<Line> tokenize(std::string_view source)
{
    std::vector<Line> lines(1);
    scanTokens(
        source,
        [&](std::string_view token, bool directive) {
            lines.back().directive = lines.back().directive || directive;
            lines.back().tokens.push_back(token);
        },
        [&] { lines.emplace_back(); });
    return lines;
}

// The tokens outside directives of a source that defines no macro, which is all its expansion
// is; nothing when it defines one.
std::optional<size_t> tokensWithoutMacros(std::string_view source)
{
    size_t tokens = 0;
    // Tokens read of the current line's directive; 0 outside directives.
    size_t directiveTokens = 0;
    bool defines = false;
    scanTokens(
        source,
        [&](std::string_view token, bool directive) {
            if (directive)
                directiveTokens = 1;
            else if (directiveTokens && ++directiveTokens == 2)
                defines = defines || token == "define";
            else if (!directiveTokens)
                ++tokens;
        },
        [&] { directiveTokens = 0; });
    if (defines)
        return std::nullopt;
    return tokens;
}

struct Macro {
    bool functionLike { false };
    Tokens parameters;
    std::shared_ptr<const Tokens> body;
    bool busy { false };
};

class Expander {
public:
    Expander(size_t maxTokens, int maxNesting, Tokens* output)
        : m_maxTokens(maxTokens)
        , m_output(output)
        , m_maxNesting(maxNesting)
    {
    }

    void define(std::string_view directive, const Line& line, std::string_view source)
    {
        const Tokens& tokens = line.tokens;
        if (tokens.size() < 3 || !isIdentifier(tokens[2]))
            return;
        if (directive == "undef") {
            m_macros.erase(tokens[2]);
            return;
        }
        Macro macro;
        size_t bodyStart = 3;
        // A parameter list only when the parenthesis follows the name without a space.
        const bool parenthesis = tokens.size() > 3 && tokens[3] == "("
            && tokens[3].data() == tokens[2].data() + tokens[2].size() && tokens[3].data() >= source.data()
            && tokens[3].data() < source.data() + source.size();
        if (parenthesis) {
            macro.functionLike = true;
            size_t at = 4;
            while (at < tokens.size() && tokens[at] != ")") {
                if (isIdentifier(tokens[at]))
                    macro.parameters.push_back(tokens[at]);
                ++at;
            }
            bodyStart = at + 1;
        }
        auto body = std::make_shared<Tokens>();
        if (bodyStart < tokens.size())
            body->assign(tokens.begin() + static_cast<std::ptrdiff_t>(bodyStart), tokens.end());
        macro.body = std::move(body);
        m_macros[tokens[2]] = std::move(macro);
    }

    // Expands `input`, appending the result to `out` when given. False once a bound is hit.
    bool expand(const Tokens& input, Tokens* out, int nesting)
    {
        if (nesting > m_maxNesting)
            return fail("macro calls nested too deeply in macro arguments");
        std::vector<Frame> frames;
        // The input is borrowed, not owned, by its frame.
        frames.push_back(
            { std::shared_ptr<const Tokens>(std::shared_ptr<const Tokens>(), &input), 0, nullptr });
        while (std::optional<std::string_view> token = next(frames)) {
            auto found = isIdentifier(*token) && !isPainted(*token) ? m_macros.find(*token) : m_macros.end();
            if (found != m_macros.end() && found->second.busy) {
                if (!emit(paint(*token), out))
                    return false;
                continue;
            }
            if (found == m_macros.end()) {
                if (!emit(*token, out))
                    return false;
                continue;
            }
            Macro& macro = found->second;
            if (!macro.functionLike) {
                macro.busy = true;
                frames.push_back({ macro.body, 0, &macro });
                continue;
            }
            bool leftExpansion = false;
            const std::optional<std::string_view> following = peek(frames, leftExpansion);
            if (!following || *following != "(") {
                if (!emit(*token, out))
                    return false;
                continue;
            }
            // The body may be redefined while it expands; it is held here.
            const std::shared_ptr<const Tokens> body = macro.body;
            const Tokens parameters = macro.parameters;
            std::vector<Tokens> arguments(1);
            next(frames, &leftExpansion);
            int depth = 0;
            bool closed = false;
            while (std::optional<std::string_view> argumentToken = next(frames, &leftExpansion)) {
                if (*argumentToken == "(")
                    ++depth;
                if (*argumentToken == ")" && depth-- == 0) {
                    closed = true;
                    break;
                }
                if (*argumentToken == "," && depth == 0) {
                    arguments.emplace_back();
                } else {
                    // The name of a macro being expanded stays unexpanded for good, as it would
                    // have where it was read.
                    auto named = m_macros.find(*argumentToken);
                    const bool busy = named != m_macros.end() && named->second.busy;
                    arguments.back().push_back(busy ? paint(*argumentToken) : *argumentToken);
                }
                if (m_work > kWorkPerToken * m_maxTokens)
                    return fail("shader too large once its macros are expanded");
            }
            if (leftExpansion) {
                m_argumentsLeaveAnExpansion = true;
                // Counting only, where such arguments lead is not followed further.
                if (!m_output)
                    return false;
            }
            if (!closed) {
                // An unfinished call inside an argument vanishes with it; in the source itself
                // the shader is cut short.
                if (m_output && nesting == 0)
                    return fail("unexpected end of the source in a macro call");
                return true;
            }
            std::vector<Tokens> expanded(arguments.size());
            for (size_t a = 0; a < arguments.size(); ++a) {
                if (!expand(arguments[a], &expanded[a], nesting + 1))
                    return false;
            }
            auto substituted = std::make_shared<Tokens>();
            for (std::string_view bodyToken : *body) {
                size_t parameter = 0;
                while (parameter < parameters.size() && parameters[parameter] != bodyToken)
                    ++parameter;
                if (parameter < parameters.size() && parameter < expanded.size()) {
                    if (substituted->size() + expanded[parameter].size() > m_maxTokens)
                        return fail("shader too large once its macros are expanded");
                    substituted->insert(
                        substituted->end(), expanded[parameter].begin(), expanded[parameter].end());
                } else {
                    substituted->push_back(bodyToken);
                }
            }
            macro.busy = true;
            frames.push_back({ std::move(substituted), 0, &macro });
        }
        return m_error.empty();
    }

    bool argumentsLeaveAnExpansion() const { return m_argumentsLeaveAnExpansion; }
    size_t tokens() const { return m_tokens; }
    const std::string& error() const { return m_error; }
    bool stopped() const { return !m_error.empty() || (m_argumentsLeaveAnExpansion && !m_output); }

private:
    struct Frame {
        std::shared_ptr<const Tokens> tokens;
        size_t at;
        Macro* macro;
    };

    // Generous: every output token may cost a few reads of input.
    static constexpr size_t kWorkPerToken = 8;

    // The next token of the frames; a frame that ends gives its macro back. The first frame
    // (the input) is never left.
    std::optional<std::string_view> next(std::vector<Frame>& frames, bool* leftExpansion = nullptr)
    {
        while (true) {
            Frame& frame = frames.back();
            if (frame.at < frame.tokens->size()) {
                ++m_work;
                return (*frame.tokens)[frame.at++];
            }
            if (frames.size() == 1)
                return std::nullopt;
            if (frame.macro) {
                frame.macro->busy = false;
                if (leftExpansion)
                    *leftExpansion = true;
            }
            frames.pop_back();
        }
    }

    static std::optional<std::string_view> peek(const std::vector<Frame>& frames, bool& leftExpansion)
    {
        for (size_t f = frames.size(); f-- > 0;) {
            if (frames[f].at < frames[f].tokens->size())
                return (*frames[f].tokens)[frames[f].at];
            if (frames[f].macro)
                leftExpansion = true;
        }
        return std::nullopt;
    }

    // The name of a macro marked as never to expand: the same text, held apart from the source.
    std::string_view paint(std::string_view name) { return *m_painted.emplace(name).first; }

    bool isPainted(std::string_view token) const
    {
        if (m_painted.empty())
            return false;
        auto found = m_painted.find(std::string(token));
        return found != m_painted.end() && found->data() == token.data();
    }

    // A token of the expanded source, or of an expanded argument (`out`).
    bool emit(std::string_view token, Tokens* out)
    {
        size_t& count = out ? m_argumentTokens : m_tokens;
        if (count >= m_maxTokens || m_work > kWorkPerToken * m_maxTokens)
            return fail("shader too large once its macros are expanded");
        ++count;
        if (out)
            out->push_back(token);
        else if (m_output)
            m_output->push_back(token);
        return true;
    }

    bool fail(const char* why)
    {
        if (m_error.empty())
            m_error = why;
        return false;
    }

    std::unordered_map<std::string_view, Macro> m_macros;
    // Painted names (see paint); the set's strings do not move.
    std::unordered_set<std::string> m_painted;
    size_t m_maxTokens;
    // The expanded source's tokens, when they are wanted.
    Tokens* m_output;
    size_t m_tokens { 0 };
    // Tokens of every expanded argument together.
    size_t m_argumentTokens { 0 };
    size_t m_work { 0 };
    int m_maxNesting;
    bool m_argumentsLeaveAnExpansion { false };
    std::string m_error;
};

// Tokens joined back into text: a space between two only where they were apart in the source.
void appendTokens(std::string& out, const Tokens& tokens)
{
    const char* previousEnd = nullptr;
    for (std::string_view token : tokens) {
        if (previousEnd && token.data() != previousEnd)
            out += ' ';
        out.append(token);
        previousEnd = token.data() + token.size();
    }
}

bool keepsDirective(std::string_view name)
{
    return name == "version" || name == "extension" || name == "pragma" || name == "line";
}

} // namespace

ShaderMacroBound boundMacroExpansion(
    std::string_view source, size_t maxTokens, int maxNesting, bool expandSource)
{
    ShaderMacroBound bound;
    if (!expandSource) {
        // Most shaders define no macro: their tokens are counted without building them.
        if (const std::optional<size_t> tokens = tokensWithoutMacros(source)) {
            bound.tokens = std::min(*tokens, maxTokens);
            if (*tokens > maxTokens)
                bound.error = "shader too large once its macros are expanded";
            return bound;
        }
    }
    Tokens expanded;
    Expander expander(maxTokens, maxNesting, expandSource ? &expanded : nullptr);
    Tokens run;
    size_t runLines = 0;
    const std::vector<Line> lines = tokenize(source);
    // The last line has no line break after it.
    auto flush = [&](bool last) {
        const bool ok = expander.expand(run, nullptr, 0);
        run.clear();
        if (expandSource) {
            // The expansion of a run stands on its first line; its other lines stay, empty,
            // so that later lines keep their numbers.
            appendTokens(bound.expandedSource, expanded);
            bound.expandedSource.append(runLines - (last && runLines ? 1 : 0), '\n');
            expanded.clear();
            runLines = 0;
        }
        return ok;
    };
    for (const Line& line : lines) {
        if (!line.directive) {
            run.insert(run.end(), line.tokens.begin(), line.tokens.end());
            ++runLines;
            continue;
        }
        if (!flush(false) || expander.stopped())
            break;
        const std::string_view name = line.tokens.size() > 1 ? line.tokens[1] : std::string_view();
        if (name == "define" || name == "undef")
            expander.define(name, line, source);
        if (expandSource) {
            if (!name.empty() && !keepsDirective(name) && name != "define" && name != "undef") {
                // Conditions would need evaluating to expand the source; it is not expanded.
                bound.conditional = true;
                break;
            }
            if (keepsDirective(name))
                appendTokens(bound.expandedSource, line.tokens);
            bound.expandedSource += '\n';
        }
    }
    if (!expander.stopped() && !bound.conditional)
        flush(true);
    bound.error = expander.error();
    bound.tokens = expander.tokens();
    bound.argumentsLeaveAnExpansion = expander.argumentsLeaveAnExpansion();
    if (!bound.error.empty() || bound.conditional)
        bound.expandedSource.clear();
    return bound;
}

} // namespace vesko
