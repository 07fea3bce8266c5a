#include "rt2/graphics/webgl/ShaderRewrite.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "rt2/graphics/webgl/WebGLShaderValidator.h"

namespace vesko {

namespace {

bool isIdentifierStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isIdentifierChar(char c)
{
    return isIdentifierStart(c) || (c >= '0' && c <= '9');
}

struct Token {
    std::string_view text;
    size_t at;
};

// One line of the source: where it starts and ends, and whether it is a directive.
struct Line {
    size_t start;
    size_t end;
    bool directive;
    // The directive's name ("extension", "if", ...) for a directive.
    std::string_view name;
    // Whether the line starts inside a block comment.
    bool inComment;
};

// The source's tokens outside directives and comments, and its lines. A block comment that
// spans lines belongs to none of them as a directive.
void scan(std::string_view source, std::vector<Token>& tokens, std::vector<Line>& lines)
{
    size_t i = 0;
    size_t lineStart = 0;
    bool atLineStart = true;
    bool directive = false;
    std::string_view name;
    bool inComment = false;
    auto endLine = [&](size_t end) {
        lines.push_back({ lineStart, end, directive, name, inComment });
        lineStart = end + 1;
        atLineStart = true;
        directive = false;
        name = {};
        inComment = false;
    };
    while (i < source.size()) {
        const char c = source[i];
        if (c == '\n') {
            endLine(i);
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
            const size_t stop = end == std::string_view::npos ? source.size() : end + 2;
            for (size_t j = i; j < stop; ++j) {
                if (source[j] == '\n') {
                    endLine(j);
                    inComment = true;
                }
            }
            i = stop;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
            ++i;
            continue;
        }
        if (atLineStart && c == '#') {
            directive = true;
            size_t word = i + 1;
            while (word < source.size() && (source[word] == ' ' || source[word] == '\t'))
                ++word;
            size_t wordEnd = word;
            while (wordEnd < source.size() && isIdentifierChar(source[wordEnd]))
                ++wordEnd;
            name = source.substr(word, wordEnd - word);
            // The directive runs to the end of its line (a backslash joins the next one).
            while (i < source.size() && source[i] != '\n') {
                if (source[i] == '\\' && i + 1 < source.size() && source[i + 1] == '\n') {
                    endLine(i + 1);
                    directive = true;
                    i += 2;
                    continue;
                }
                ++i;
            }
            continue;
        }
        atLineStart = false;
        size_t end = i + 1;
        if (isIdentifierStart(c)) {
            while (end < source.size() && isIdentifierChar(source[end]))
                ++end;
        } else if ((c >= '0' && c <= '9') || c == '.') {
            while (end < source.size() && (isIdentifierChar(source[end]) || source[end] == '.'))
                ++end;
        }
        tokens.push_back({ source.substr(i, end - i), i });
        i = end;
    }
    lines.push_back({ lineStart, source.size(), directive, name, inComment });
}

bool isZeroableType(std::string_view type)
{
    static constexpr std::array<std::string_view, 29> kTypes
        = { "float", "int", "uint", "bool", "vec2", "vec3", "vec4", "ivec2", "ivec3", "ivec4", "uvec2",
              "uvec3", "uvec4", "bvec2", "bvec3", "bvec4", "mat2", "mat3", "mat4", "mat2x2", "mat2x3",
              "mat2x4", "mat3x2", "mat3x3", "mat3x4", "mat4x2", "mat4x3", "mat4x4" };
    for (std::string_view known : kTypes) {
        if (type == known)
            return true;
    }
    return false;
}

bool isPrecision(std::string_view word)
{
    return word == "highp" || word == "mediump" || word == "lowp";
}

// Words that make a statement something other than a plain variable declaration: interface
// variables, constants (which need their initialiser), type and block definitions.
bool isStorageWord(std::string_view word)
{
    return word == "const" || word == "uniform" || word == "attribute" || word == "varying" || word == "in"
        || word == "out" || word == "inout" || word == "buffer" || word == "shared" || word == "centroid"
        || word == "flat" || word == "smooth" || word == "invariant" || word == "layout" || word == "struct"
        || word == "precision";
}

struct Insertion {
    size_t at;
    std::string text;
};

// Source bytes that become spaces (line breaks kept).
struct Blank {
    size_t from;
    size_t to;
};

// The token that ends the initializer starting at `from`: the first `,` or `;` outside its
// brackets, or tokens.size() when there is none.
size_t initializerEnd(const std::vector<Token>& tokens, size_t from)
{
    int depth = 0;
    for (; from < tokens.size(); ++from) {
        const std::string_view part = tokens[from].text;
        if (part == "(" || part == "[" || part == "{")
            ++depth;
        else if (part == ")" || part == "]" || part == "}")
            --depth;
        else if (depth == 0 && (part == "," || part == ";"))
            break;
    }
    return from;
}

// Where initialisers go: after each declarator without one, in declarations of a zeroable
// type at the start of a statement (global or in a function body).
void findUninitialised(const std::vector<Token>& tokens, std::vector<Insertion>& insertions)
{
    // Braces of type and block bodies (struct members, interface blocks) hold no statements.
    std::vector<bool> typeBody;
    int parentheses = 0;
    bool statementStart = true;
    bool statementIsType = false;
    for (size_t t = 0; t < tokens.size(); ++t) {
        const std::string_view text = tokens[t].text;
        const bool inTypeBody = !typeBody.empty() && typeBody.back();
        if (text == "(") {
            ++parentheses;
        } else if (text == ")") {
            parentheses = std::max(0, parentheses - 1);
        } else if (text == "{") {
            typeBody.push_back(inTypeBody || statementIsType);
            statementStart = true;
            statementIsType = false;
            continue;
        } else if (text == "}") {
            if (!typeBody.empty())
                typeBody.pop_back();
            statementStart = true;
            statementIsType = false;
            continue;
        } else if (text == ";" && parentheses == 0) {
            statementStart = true;
            statementIsType = false;
            continue;
        }
        const bool start = statementStart && parentheses == 0 && !inTypeBody;
        statementStart = false;
        if (parentheses == 0 && isStorageWord(text))
            statementIsType = true;
        if (!start)
            continue;
        size_t at = t;
        while (at < tokens.size() && isPrecision(tokens[at].text))
            ++at;
        if (at + 1 >= tokens.size() || !isZeroableType(tokens[at].text))
            continue;
        const std::string_view type = tokens[at].text;
        ++at;
        // Declarators: a name, an optional array size, an optional initialiser.
        while (at < tokens.size() && isIdentifierStart(tokens[at].text[0])) {
            const Token& name = tokens[at];
            ++at;
            if (at >= tokens.size())
                return;
            const std::string_view next = tokens[at].text;
            if (next == "(")
                break; // A function.
            bool array = false;
            if (next == "[") {
                array = true;
                while (at < tokens.size() && tokens[at].text != "]")
                    ++at;
                ++at;
            }
            if (at >= tokens.size())
                return;
            if (tokens[at].text == "=") {
                at = initializerEnd(tokens, at);
            } else if (!array && (tokens[at].text == "," || tokens[at].text == ";")) {
                insertions.push_back({ name.at + name.text.size(), " = " + std::string(type) + "(0)" });
            }
            if (at >= tokens.size() || tokens[at].text != ",")
                break;
            ++at;
        }
        // The statement's own tokens are read again by the loop; none of them starts one.
    }
}

// A vertex shader's outputs (`out` in GLSL ES 3.00, `varying` in 1.00) of a zeroable type that
// are no arrays: each is set to zero where main's body starts, so that one the shader leaves
// unwritten on some path reads as zero (GL leaves it undefined, and its compiler may take the
// written value for every path).
// For each line, whether it lies inside a preprocessor conditional (#if, #ifdef, #ifndef up to
// its #endif).
std::vector<bool> conditionalLines(const std::vector<Line>& lines)
{
    std::vector<bool> inside(lines.size(), false);
    int depth = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (line.directive && !line.inComment) {
            if (line.name == "if" || line.name == "ifdef" || line.name == "ifndef")
                ++depth;
            else if (line.name == "endif")
                depth = std::max(0, depth - 1);
        }
        inside[i] = depth > 0;
    }
    return inside;
}

void findVertexOutputs(
    const std::vector<Token>& tokens, const std::vector<Line>& lines, std::vector<Insertion>& insertions)
{
    const std::vector<bool> conditional = conditionalLines(lines);
    // Whether the line holding `offset` is inside a conditional (lines are in source order).
    auto underConditional = [&](size_t offset) {
        const auto after = std::upper_bound(
            lines.begin(), lines.end(), offset, [](size_t at, const Line& line) { return at < line.start; });
        return after != lines.begin() && conditional[size_t(after - lines.begin()) - 1];
    };
    std::string zeroing;
    int depth = 0;
    size_t statement = 0;
    size_t mainBody = std::string::npos;
    for (size_t t = 0; t < tokens.size(); ++t) {
        const std::string_view text = tokens[t].text;
        if (text == "{") {
            if (depth == 0 && mainBody == std::string::npos && t >= 3 && tokens[t - 1].text == ")") {
                size_t open = t - 1;
                while (open > statement && tokens[open].text != "(")
                    --open;
                if (open > statement && tokens[open - 1].text == "main")
                    mainBody = tokens[t].at + 1;
            }
            ++depth;
            continue;
        }
        if (text == "}") {
            depth = std::max(0, depth - 1);
            if (depth == 0)
                statement = t + 1;
            continue;
        }
        if (depth != 0 || text != ";")
            continue;
        // A whole global statement: tokens [statement, t).
        // Words inside parentheses (a layout qualifier, a prototype's parameters) do not count;
        // a prototype has no type before its name's parenthesis that is followed by a name.
        bool output = false;
        bool prototype = false;
        size_t type = t;
        int parentheses = 0;
        for (size_t at = statement; at < t; ++at) {
            const std::string_view word = tokens[at].text;
            if (word == "(") {
                prototype = prototype || (at > statement && tokens[at - 1].text != "layout");
                ++parentheses;
            } else if (word == ")") {
                --parentheses;
            } else if (parentheses == 0 && (word == "out" || word == "varying")) {
                output = true;
            } else if (parentheses == 0 && type == t && isZeroableType(word)) {
                type = at;
            }
        }
        // Only what main can see: outputs declared before it, and not under a conditional,
        // whose declaration the preprocessor may leave out (those start as GL starts them).
        output = output && !prototype && mainBody == std::string::npos
            && !underConditional(tokens[statement].at);
        if (output && type < t) {
            for (size_t at = type + 1; at < t; ++at) {
                if (!isIdentifierStart(tokens[at].text[0]))
                    continue;
                if (at + 1 < t && tokens[at + 1].text == "[")
                    break; // An array: left as it is.
                zeroing
                    += " " + std::string(tokens[at].text) + " = " + std::string(tokens[type].text) + "(0);";
                while (at + 1 < t && tokens[at + 1].text != ",")
                    ++at;
            }
        }
        statement = t + 1;
    }
    if (mainBody != std::string::npos && !zeroing.empty())
        insertions.push_back({ mainBody, zeroing });
}

// Moves the initializers of the named globals into the start of main's body: each
// `= expression` of a global declaration becomes blank (its line breaks kept) and
// `name = expression;` goes after main's opening brace. Nothing moves when main's body is not
// found.
void deferInitializers(std::string_view source, const std::vector<Token>& tokens,
    const std::vector<std::string>& names, std::vector<Insertion>& insertions, std::vector<Blank>& blanks)
{
    if (names.empty())
        return;
    int braces = 0;
    int parentheses = 0;
    std::string assignments;
    std::vector<Blank> found;
    size_t mainBody = std::string_view::npos;
    for (size_t t = 0; t < tokens.size(); ++t) {
        const std::string_view text = tokens[t].text;
        if (text == "{") {
            if (braces == 0 && parentheses == 0 && mainBody == std::string_view::npos && t >= 3
                && tokens[t - 1].text == ")") {
                // The function whose parameter list this brace follows.
                size_t open = t - 1;
                int depth = 0;
                while (open > 0) {
                    if (tokens[open].text == ")")
                        ++depth;
                    else if (tokens[open].text == "(" && --depth == 0)
                        break;
                    --open;
                }
                if (open > 0 && tokens[open - 1].text == "main")
                    mainBody = tokens[t].at + 1;
            }
            ++braces;
            continue;
        }
        if (text == "}") {
            braces = std::max(0, braces - 1);
            continue;
        }
        if (text == "(")
            ++parentheses;
        else if (text == ")")
            parentheses = std::max(0, parentheses - 1);
        if (braces != 0 || parentheses != 0 || t == 0 || t + 2 >= tokens.size() || tokens[t + 1].text != "=")
            continue;
        if (std::find(names.begin(), names.end(), text) == names.end())
            continue;
        // A declarator: the name follows a type (or the declarator before it).
        const std::string_view before = tokens[t - 1].text;
        if (!(isIdentifierStart(before[0]) || before == "," || before == "]"))
            continue;
        const size_t end = initializerEnd(tokens, t + 2);
        if (end >= tokens.size())
            return;
        const size_t from = tokens[t + 1].at;
        const size_t to = tokens[end].at;
        const size_t expression = tokens[t + 2].at;
        std::string value(source.substr(expression, to - expression));
        for (char& c : value) {
            if (c == '\n' || c == '\r')
                c = ' ';
        }
        assignments += " " + std::string(text) + " = " + value + ";";
        found.push_back({ from, to });
        t = end - 1;
    }
    if (mainBody == std::string_view::npos || found.empty())
        return;
    insertions.push_back({ mainBody, assignments });
    blanks.insert(blanks.end(), found.begin(), found.end());
}

// WebGL 2 lays out a uniform block without a layout qualifier as std140; GL's default is
// `shared`, whose layout GL may choose per program, so that two shaders disagree (and their
// link fails) where one of them names std140. A GLSL ES 3.00 source that declares a uniform
// block gets the default declared before its first token, on that token's line.
void findUniformBlockDefault(const std::vector<Token>& tokens, const std::vector<Line>& lines,
    std::string_view source, std::vector<Insertion>& insertions)
{
    const bool essl3 = std::any_of(lines.begin(), lines.end(), [&](const Line& line) {
        return line.directive && line.name == "version"
            && source.substr(line.start, line.end - line.start).find("300") != std::string_view::npos;
    });
    if (!essl3 || tokens.empty())
        return;
    for (size_t i = 0; i + 2 < tokens.size(); ++i) {
        if (tokens[i].text == "uniform" && isIdentifierStart(tokens[i + 1].text.front())
            && tokens[i + 2].text == "{") {
            insertions.push_back({ tokens.front().at, "layout(std140) uniform; " });
            return;
        }
    }
}

} // namespace

std::string rewriteShaderForGL(
    const std::string& source, bool vertexShader, const std::vector<std::string>& deferredGlobals)
{
    std::vector<Token> tokens;
    std::vector<Line> lines;
    scan(source, tokens, lines);
    std::vector<Insertion> insertions;
    findUniformBlockDefault(tokens, lines, source, insertions);
    findUninitialised(tokens, insertions);
    if (vertexShader)
        findVertexOutputs(tokens, lines, insertions);
    std::vector<Blank> blanks;
    deferInitializers(source, tokens, deferredGlobals, insertions, blanks);
    std::stable_sort(insertions.begin(), insertions.end(),
        [](const Insertion& a, const Insertion& b) { return a.at < b.at; });

    // The line of the first declaration, and the extension directives below it with the
    // conditionals each stands in.
    size_t firstCode = lines.size();
    if (!tokens.empty()) {
        for (size_t l = 0; l < lines.size(); ++l) {
            if (tokens.front().at <= lines[l].end) {
                firstCode = l;
                break;
            }
        }
    }
    std::vector<std::vector<size_t>> conditionals(1);
    std::vector<size_t> openAtFirstCode;
    std::string hoisted;
    std::vector<size_t> movedLines;
    for (size_t l = 0; l < lines.size(); ++l) {
        if (l == firstCode)
            openAtFirstCode = conditionals.back();
        const Line& line = lines[l];
        if (!line.directive)
            continue;
        std::vector<size_t>& open = conditionals.back();
        if (line.name == "if" || line.name == "ifdef" || line.name == "ifndef") {
            std::vector<size_t> deeper = open;
            deeper.push_back(l);
            conditionals.push_back(std::move(deeper));
        } else if (line.name == "elif" || line.name == "else") {
            if (!open.empty())
                open.push_back(l);
        } else if (line.name == "endif") {
            if (conditionals.size() > 1)
                conditionals.pop_back();
        } else if (line.name == "extension" && l > firstCode && firstCode < lines.size()
            && !lines[firstCode].inComment) {
            // The conditionals beyond those already open where the directive goes.
            const std::vector<size_t>& here = conditionals.back();
            size_t common = 0;
            while (common < here.size() && common < openAtFirstCode.size()
                && here[common] == openAtFirstCode[common])
                ++common;
            if (common < openAtFirstCode.size())
                continue; // The directive stands outside a conditional the first declaration is in.
            int levels = 0;
            for (size_t c = common; c < here.size(); ++c) {
                const Line& condition = lines[here[c]];
                if (condition.name == "if" || condition.name == "ifdef" || condition.name == "ifndef")
                    ++levels;
                hoisted.append(source, condition.start, condition.end - condition.start);
                hoisted += '\n';
            }
            hoisted.append(source, line.start, line.end - line.start);
            hoisted += '\n';
            for (int c = 0; c < levels; ++c)
                hoisted += "#endif\n";
            movedLines.push_back(l);
        }
    }
    if (insertions.empty() && movedLines.empty())
        return source;
    std::string blanked;
    const std::string* text = &source;
    if (!blanks.empty()) {
        blanked = source;
        for (const Blank& blank : blanks) {
            for (size_t i = blank.from; i < blank.to && i < blanked.size(); ++i) {
                if (blanked[i] != '\n')
                    blanked[i] = ' ';
            }
        }
        text = &blanked;
    }

    std::string out;
    out.reserve(source.size() + hoisted.size() + insertions.size() * 16);
    size_t copied = 0;
    size_t nextInsertion = 0;
    size_t nextMoved = 0;
    auto copyTo = [&](size_t end) {
        while (nextInsertion < insertions.size() && insertions[nextInsertion].at <= end) {
            out.append(*text, copied, insertions[nextInsertion].at - copied);
            out += insertions[nextInsertion].text;
            copied = insertions[nextInsertion].at;
            ++nextInsertion;
        }
        out.append(*text, copied, end - copied);
        copied = end;
    };
    for (size_t l = 0; l < lines.size(); ++l) {
        if (!movedLines.empty() && l == firstCode) {
            copyTo(lines[l].start);
            out += hoisted;
            // The next line is the first declaration's, numbered as in the script's source.
            out += "#line " + std::to_string(l + 1) + "\n";
        }
        if (nextMoved < movedLines.size() && movedLines[nextMoved] == l) {
            // The directive's line stays, empty, so the lines below keep their numbers.
            copyTo(lines[l].start);
            copied = lines[l].end;
            ++nextMoved;
        }
    }
    copyTo(source.size());
    return out;
}

namespace {

// The extensions of GLSL ES 1.00 whose features GLSL ES 3.00 has of its own: their directives
// go, and their macros, which GL does not define in GLSL ES 3.00, become names of ours.
constexpr std::array<std::string_view, 4> kCoreExtensions = { "GL_EXT_shader_texture_lod",
    "GL_OES_standard_derivatives", "GL_EXT_frag_depth", "GL_EXT_draw_buffers" };

constexpr std::string_view kEssl300Version = "#version 300 es\n";

bool isTextureLodName(std::string_view word)
{
    return word == "GL_EXT_shader_texture_lod" || word == "texture2DLodEXT" || word == "texture2DProjLodEXT"
        || word == "textureCubeLodEXT" || word == "texture2DGradEXT" || word == "texture2DProjGradEXT"
        || word == "textureCubeGradEXT";
}

// GLSL ES 3.00's texture function for one of GLSL ES 1.00 (and its extensions); empty for
// another word.
std::string_view essl3TextureFunction(std::string_view word)
{
    struct Pair {
        std::string_view from;
        std::string_view to;
    };
    static constexpr std::array<Pair, 12> kFunctions = { {
        { "texture2D", "texture" },
        { "texture2DProj", "textureProj" },
        { "textureCube", "texture" },
        { "texture2DLod", "textureLod" },
        { "texture2DProjLod", "textureProjLod" },
        { "textureCubeLod", "textureLod" },
        { "texture2DLodEXT", "textureLod" },
        { "texture2DProjLodEXT", "textureProjLod" },
        { "textureCubeLodEXT", "textureLod" },
        { "texture2DGradEXT", "textureGrad" },
        { "texture2DProjGradEXT", "textureProjGrad" },
        { "textureCubeGradEXT", "textureGrad" },
    } };
    for (const Pair& pair : kFunctions) {
        if (pair.from == word)
            return pair.to;
    }
    return {};
}

// Where a word stands: after a '.' (a structure's member), or where it is called.
struct Place {
    bool afterMember;
    bool called;
};

// Walks `source`: `word(text, place)` gets each whole word outside comments, `directive(name,
// from, to)` each directive (`from` its '#', `to` the end of
// its line) and answers whether it stays (its words going to `word`) or goes as a whole, and
// `keep(from, to)` gets the source between, comments included.
template <typename Word, typename Directive, typename Keep>
void walkSource(std::string_view source, Word word, Directive directive, Keep keep)
{
    size_t i = 0;
    size_t kept = 0;
    bool lineStart = true;
    bool inDirective = false;
    bool previousDot = false;
    auto flush = [&](size_t to) {
        if (to > kept)
            keep(kept, to);
        kept = to;
    };
    while (i < source.size()) {
        const char c = source[i];
        if (c == '\n') {
            lineStart = true;
            inDirective = false;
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
        if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
            ++i;
            continue;
        }
        if (lineStart && c == '#') {
            lineStart = false;
            size_t name = i + 1;
            while (name < source.size() && (source[name] == ' ' || source[name] == '\t'))
                ++name;
            size_t nameEnd = name;
            while (nameEnd < source.size() && isIdentifierChar(source[nameEnd]))
                ++nameEnd;
            size_t end = source.find('\n', i);
            if (end == std::string_view::npos)
                end = source.size();
            flush(i);
            if (!directive(source.substr(name, nameEnd - name), i, end)) {
                // The directive was replaced as a whole.
                kept = end;
                i = end;
                continue;
            }
            i = nameEnd;
            flush(i);
            inDirective = true;
            continue;
        }
        lineStart = false;
        if (isIdentifierStart(c)) {
            size_t end = i;
            while (end < source.size() && isIdentifierChar(source[end]))
                ++end;
            flush(i);
            // Where the word is called: a '(' follows, or it stands in a directive (a macro's
            // body, which is called where the macro is).
            size_t next = end;
            while (next < source.size()
                && (source[next] == ' ' || source[next] == '\t' || source[next] == '\r'
                    || source[next] == '\n'))
                ++next;
            const bool called = inDirective || (next < source.size() && source[next] == '(');
            word(source.substr(i, end - i), Place { previousDot, called });
            kept = end;
            i = end;
            previousDot = false;
            continue;
        }
        if ((c >= '0' && c <= '9')) {
            while (i < source.size() && (isIdentifierChar(source[i]) || source[i] == '.'))
                ++i;
            previousDot = false;
            continue;
        }
        previousDot = c == '.';
        ++i;
    }
    flush(source.size());
}

} // namespace

bool usesShaderTextureLod(const std::string& source)
{
    bool uses = false;
    walkSource(
        source,
        [&](std::string_view word, Place place) {
            uses = uses || (!place.afterMember && isTextureLodName(word));
        },
        [](std::string_view, size_t, size_t) { return true; }, [](size_t, size_t) {});
    return uses;
}

bool isEssl300(const std::string& source)
{
    return source.compare(0, kEssl300Version.size(), kEssl300Version) == 0;
}

std::string translateToEssl300(const std::string& source, bool vertexShader, int drawBuffers)
{
    std::string body;
    body.reserve(source.size() + 64);
    bool fragColor = false;
    bool fragData = false;
    // With GL_EXT_draw_buffers enabled, what gl_FragColor is given goes to every draw buffer:
    // main becomes a function of ours, after which the colour is copied to each.
    bool broadcast = false;
    bool mainRenamed = false;
    std::array<bool, kCoreExtensions.size()> macros {};
    // GLSL ES 3.00 has no invariant inputs, which is all a fragment shader of GLSL ES 1.00 can
    // qualify so (the vertex shader's outputs keep theirs): the qualifier goes from declarations,
    // and its statements (`invariant v;`) go whole, their line breaks kept.
    bool invariantPending = false;
    bool droppingStatement = false;
    walkSource(
        source,
        [&](std::string_view word, Place place) {
            if (droppingStatement)
                return;
            if (invariantPending) {
                invariantPending = false;
                if (word != "varying") {
                    droppingStatement = true;
                    return;
                }
            } else if (word == "invariant" && !vertexShader && !place.afterMember) {
                invariantPending = true;
                return;
            }
            // A structure's member keeps its name.
            if (place.afterMember) {
                body.append(word);
                return;
            }
            const std::string_view function = place.called ? essl3TextureFunction(word) : std::string_view();
            if (!function.empty()) {
                body.append(function);
            } else if (word == "attribute") {
                body += "in";
            } else if (word == "varying") {
                body += vertexShader ? "out" : "in";
            } else if (word == "gl_FragColor" && !vertexShader) {
                fragColor = true;
                body += "webgl_FragColor";
            } else if (word == "gl_FragData" && !vertexShader) {
                fragData = true;
                body += "webgl_FragData";
            } else if (word == "main" && place.called && broadcast && !vertexShader) {
                mainRenamed = true;
                body += "webgl_main";
            } else if (word == "gl_FragDepthEXT") {
                body += "gl_FragDepth";
            } else if (word == "gl_MaxVaryingVectors") {
                body += vertexShader ? "gl_MaxVertexOutputVectors" : "gl_MaxFragmentInputVectors";
            } else if (word == "__VERSION__") {
                body += "100";
            } else {
                for (size_t e = 0; e < kCoreExtensions.size(); ++e) {
                    if (word == kCoreExtensions[e]) {
                        macros[e] = true;
                        body += "webgl_";
                        word.remove_prefix(3);
                        break;
                    }
                }
                body.append(word);
            }
        },
        [&](std::string_view name, size_t from, size_t to) {
            // The version line is ours to write; the extensions are the language's own.
            if (name == "extension") {
                const std::string_view line = std::string_view(source).substr(from, to - from);
                if (line.find("GL_EXT_draw_buffers") != std::string_view::npos
                    && line.find("disable") == std::string_view::npos)
                    broadcast = true;
                return false;
            }
            if (name == "version")
                return false;
            return vertexShader || name != "pragma"
                || std::string_view(source).substr(from, to - from).find("invariant")
                == std::string_view::npos;
        },
        [&](size_t from, size_t to) {
            for (; droppingStatement && from < to; ++from) {
                if (source[from] == '\n')
                    body += '\n';
                else if (source[from] == ';')
                    droppingStatement = false;
            }
            body.append(source, from, to - from);
        });

    std::string out(kEssl300Version);
    for (size_t e = 0; e < kCoreExtensions.size(); ++e) {
        if (macros[e])
            out += "#define webgl_" + std::string(kCoreExtensions[e].substr(3)) + " 1\n";
    }
    const int buffers = std::max(drawBuffers, 1);
    const bool copies = mainRenamed && fragColor && !fragData;
    if (copies)
        out += "out highp vec4 webgl_FragData[" + std::to_string(buffers)
            + "];\nhighp vec4 webgl_FragColor;\n";
    else if (fragColor)
        out += "out highp vec4 webgl_FragColor;\n";
    if (fragData)
        out += "out highp vec4 webgl_FragData[" + std::to_string(buffers) + "];\n";
    out += "#line 1\n";
    out += body;
    if (mainRenamed) {
        out += "\nvoid main() {\n    webgl_main();\n";
        for (int i = 0; copies && i < buffers; ++i)
            out += "    webgl_FragData[" + std::to_string(i) + "] = webgl_FragColor;\n";
        out += "}\n";
    }
    return out;
}

namespace {

// `name`, or `name` with a number after it, whichever does not appear in `source`.
std::string unusedName(const std::string& source, std::string_view name)
{
    std::string made(name);
    for (int n = 0; source.find(made) != std::string::npos; ++n)
        made = std::string(name) + "_" + std::to_string(n);
    return made;
}

} // namespace

std::string withDrawIdUniform(const std::string& source, bool vertexShader)
{
    static constexpr std::string_view kName = "GL_ANGLE_multi_draw";
    static constexpr std::string_view kMacro = "webgl_ANGLE_multi_draw";
    if (source.find(kName) == std::string::npos)
        return source;
    // The page may define macros of the names the rewrite declares (only a declaration of a
    // webgl_ name is refused): its own ones are renamed out of the way.
    std::string page = source;
    for (std::string_view ours : { kMacro, std::string_view(kDrawIdUniform) }) {
        if (page.find(ours) != std::string::npos)
            page = replaceWord(page, ours, unusedName(page, ours));
    }
    std::string out;
    out.reserve(page.size() + 96);
    bool enabled = false;
    // Where the #version line ends, and the number of the line after it.
    size_t versionEnd = 0;
    size_t afterVersion = 1;
    size_t line = 0;
    size_t at = 0;
    // A line ends at "\n", "\r\n" or a lone "\r", as the shading language counts lines.
    auto lineEnd = [&](size_t from) {
        const size_t end = page.find_first_of("\r\n", from);
        return end == std::string::npos ? page.size() : end;
    };
    auto skipBreak = [&](size_t end) {
        if (end < page.size() && page[end] == '\r' && end + 1 < page.size() && page[end + 1] == '\n')
            return end + 2;
        return std::min(end + 1, page.size());
    };
    // Whether a block comment is open where the line starts: a directive in one is none.
    bool inComment = false;
    auto scanComments = [&](std::string_view text) {
        for (size_t k = 0; k < text.size(); ++k) {
            if (inComment) {
                if (text.substr(k, 2) == "*/") {
                    inComment = false;
                    ++k;
                }
            } else if (text.substr(k, 2) == "//") {
                break;
            } else if (text.substr(k, 2) == "/*") {
                inComment = true;
                ++k;
            }
        }
    };
    while (at < page.size()) {
        size_t end = lineEnd(at);
        size_t next = skipBreak(end);
        ++line;
        std::string_view text(page.data() + at, end - at);
        size_t i = text.find_first_not_of(" \t");
        const bool commented = inComment;
        scanComments(text);
        if (!commented && i != std::string_view::npos && text[i] == '#') {
            i = text.find_first_not_of(" \t", i + 1);
            // # extension GL_ANGLE_multi_draw : behaviour
            bool directive = i != std::string_view::npos && text.substr(i, 9) == "extension";
            if (directive) {
                i = text.find_first_not_of(" \t", i + 9);
                directive = i != std::string_view::npos && text.substr(i, kName.size()) == kName
                    && (i + kName.size() == text.size() || !isIdentifierChar(text[i + kName.size()]));
            }
            if (!versionEnd && i != std::string_view::npos && text.substr(i, 7) == "version") {
                out.append(page, at, next - at);
                versionEnd = out.size();
                afterVersion = line + 1;
                at = next;
                continue;
            }
            if (directive) {
                // A directive continued over more lines goes with them; they stay empty.
                std::string joined(text);
                std::string breaks(page, end, next - end);
                while (!joined.empty() && joined.back() == '\\' && next < page.size()) {
                    joined.pop_back();
                    end = lineEnd(next);
                    joined.append(page, next, end - next);
                    next = skipBreak(end);
                    breaks.append(page, end, next - end);
                    ++line;
                }
                const size_t colon = joined.find(':');
                const size_t from
                    = colon == std::string::npos ? colon : joined.find_first_not_of(" \t", colon + 1);
                std::string_view behaviour
                    = from == std::string::npos ? std::string_view() : std::string_view(joined).substr(from);
                behaviour = behaviour.substr(0, behaviour.find_first_of(" \t"));
                const bool known = behaviour == "require" || behaviour == "enable" || behaviour == "warn"
                    || behaviour == "disable";
                if (known) {
                    // GL's compiler does not know the extension: its directive becomes empty
                    // lines, as many as it took.
                    enabled = enabled || behaviour != "disable";
                    out += breaks;
                    at = next;
                    continue;
                }
                // Any other is an error of its line.
                out += "#error an extension directive without a valid behaviour";
                out += breaks;
                at = next;
                continue;
            }
        }
        out.append(page, at, next - at);
        at = next;
    }
    // The extension's macro is defined wherever the extension is on, as browsers define it
    // (under a name of ours: GL's compiler takes no definition of a GL_ name); a vertex shader
    // with a directive that enables it declares the uniform gl_DrawID becomes. They go at the
    // top (after a #version line), and a #line directive gives the next line its number in the
    // page's source.
    std::string head = "#define ";
    head += kMacro;
    head += " 1\n";
    const bool declared = vertexShader && enabled;
    if (declared) {
        head += "uniform highp int ";
        head += kDrawIdUniform;
        head += ";\n";
    }
    head += "#line " + std::to_string(afterVersion) + "\n";
    if (versionEnd && out[versionEnd - 1] != '\n' && out[versionEnd - 1] != '\r')
        head.insert(0, "\n");
    out.insert(versionEnd, head);
    out = replaceWord(out, kName, kMacro);
    return declared ? replaceWord(out, "gl_DrawID", kDrawIdUniform) : out;
}

} // namespace vesko
