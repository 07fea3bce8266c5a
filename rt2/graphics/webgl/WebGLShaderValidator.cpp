// The shading-language check of scripts' shaders after WebGL's lexical rules: glslang's front
// end for the language itself, and the bounds that keep glslang, GL's compiler and GL's linker
// safe and quick whatever a page sends.
//
// Browsers bound the same things: an expression nested too deeply is "too complex", a call
// chain of more than 256 functions is "too deep", uniforms must pack into the context's
// vectors (https://registry.khronos.org/webgl/specs/1.0/#4.3, GLSL ES 1.00 Appendix A.7),
// and a macro bomb runs out of memory at once.

#include "rt2/graphics/webgl/WebGLShaderValidator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <glslang/MachineIndependent/localintermediate.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "rt2/graphics/webgl/ShaderMacroBound.h"
#include "rt2/graphics/webgl/ShaderStack.h"

namespace vesko {

namespace {

void initializeGlslang()
{
    static std::once_flag once;
    std::call_once(once, [] { glslang::InitializeProcess(); });
}

// The version a `#version` directive names (100 when there is none), and its profile word.
struct VersionLine {
    int version { 100 };
    std::string profile;
    bool found { false };
};

bool isWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// White space as the preprocessor reads it between tokens.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Copies `source` with each whole word passed to `write(word, end, out)` (`end`: where the
// word ends in `source`), which appends what stands for it; everything between words is kept.
template <typename Write> std::string mapWords(const std::string& source, Write write)
{
    std::string out;
    out.reserve(source.size() + 64);
    size_t i = 0;
    while (i < source.size()) {
        size_t end = i;
        while (end < source.size() && !isWordChar(source[end]))
            ++end;
        out.append(source, i, end - i);
        i = end;
        while (end < source.size() && isWordChar(source[end]))
            ++end;
        if (end > i)
            write(std::string_view(source.data() + i, end - i), end, out);
        i = end;
    }
    return out;
}

// Whether `word` stands in `source` as a whole word.
bool containsWord(const std::string& source, std::string_view word)
{
    for (size_t at = source.find(word); at != std::string::npos; at = source.find(word, at + 1)) {
        const size_t end = at + word.size();
        if ((at == 0 || !isWordChar(source[at - 1])) && (end == source.size() || !isWordChar(source[end])))
            return true;
    }
    return false;
}

// `source` with each whole word of `names` (built-ins named gl_...) renamed webgl_...
std::string renameBuiltins(const std::string& source, std::initializer_list<std::string_view> names)
{
    return mapWords(source, [&](std::string_view word, size_t, std::string& out) {
        if (std::find(names.begin(), names.end(), word) != names.end()) {
            out += "webgl_";
            word.remove_prefix(3);
        }
        out.append(word);
    });
}

VersionLine versionLine(std::string_view source)
{
    VersionLine line;
    // Only the first lines can hold it; a long source is not searched to its end.
    const std::string_view head = source.substr(0, 4096);
    auto blanks = [&](size_t i) {
        while (i < head.size() && isBlank(head[i]))
            ++i;
        return i;
    };
    for (size_t start = 0;;) {
        size_t i = blanks(start);
        if (i < head.size() && head[i] == '#') {
            i = blanks(i + 1);
            if (head.substr(i, 7) == "version") {
                const size_t digits = blanks(i + 7);
                size_t end = digits;
                while (end < head.size() && head[end] >= '0' && head[end] <= '9')
                    ++end;
                if (digits > i + 7 && end > digits) {
                    line.found = true;
                    // A number past int's range names no version there is.
                    if (std::from_chars(head.data() + digits, head.data() + end, line.version).ec
                        != std::errc())
                        line.version = -1;
                    const size_t profile = blanks(end);
                    size_t profileEnd = profile;
                    while (profileEnd < head.size()
                        && ((head[profileEnd] >= 'a' && head[profileEnd] <= 'z')
                            || (head[profileEnd] >= 'A' && head[profileEnd] <= 'Z')))
                        ++profileEnd;
                    line.profile = std::string(head.substr(profile, profileEnd - profile));
                    return line;
                }
            }
        }
        const size_t next = head.find('\n', start);
        if (next == std::string_view::npos)
            return line;
        start = next + 1;
    }
}

// https://registry.khronos.org/webgl/specs/1.0/#6.22: structures nest at most four deep.
constexpr int kMaxStructNesting = 4;

void packedRows(const glslang::TType& type, std::vector<PackedVariable>& out)
{
    const int elements
        = type.isArray() && type.isSizedArray() ? std::max(1, type.getCumulativeArraySize()) : 1;
    if (type.isStruct()) {
        for (int e = 0; e < elements && out.size() < 100'000; ++e) {
            for (const glslang::TTypeLoc& member : *type.getStruct())
                packedRows(*member.type, out);
        }
        return;
    }
    if (type.getBasicType() == glslang::EbtSampler)
        return;
    if (type.isMatrix()) {
        // A mat2 fills whole rows, as the browsers' packers place it.
        const int columns = type.getMatrixCols() == 2 && type.getMatrixRows() == 2 ? 4 : type.getMatrixRows();
        out.push_back({ type.getMatrixCols() * elements, columns });
        return;
    }
    out.push_back({ elements, type.getVectorSize() });
}

// What the bounds measure on glslang's tree. The tree is walked with a stack of its own: its
// depth is the thing being measured.
struct TreeMeasure {
    int expressionDepth { 0 };
    glslang::TSourceLoc deepestAt {};
    std::string tooDeepCallChainIn;
    bool inliningTooLarge { false };
    std::vector<PackedVariable> uniforms;
    std::vector<ShaderVarying> varyings;
    std::unordered_set<std::string> usedVaryings;
    std::vector<BlockMemberPrecision> blockMembers;
    // A variable of the shader's own (not a uniform or an input or output) too large to hold.
    std::string tooLargeVariable;
    glslang::TSourceLoc tooLargeAt {};
    // A variable whose structures nest deeper than WebGL allows.
    std::string tooDeepStruct;
    glslang::TSourceLoc tooDeepStructAt {};
    // An operator or a layout GLSL ES 3.00 has and WebGL 2 leaves out, with the message.
    std::string unsupported;
    glslang::TSourceLoc unsupportedAt {};
};

// https://registry.khronos.org/webgl/specs/latest/2.0/#5 (unsupported variants of GLSL ES 3.00
// operators): the ternary and sequence operators take no arrays, no structures holding arrays
// and no void operands.
bool isUnsupportedOperand(const glslang::TType& type)
{
    return type.getBasicType() == glslang::EbtVoid || type.isArray() || type.containsArray();
}

// Whether the source holds '?' at a place glslang gives: a selection made there is a ternary,
// one made at its `if` a statement (glslang turns a ternary of void operands into the latter).
bool isQuestionMarkAt(const std::string& source, const glslang::TSourceLoc& at)
{
    size_t start = 0;
    for (int line = 1; line < at.line && start != std::string::npos; ++line) {
        start = source.find('\n', start);
        if (start != std::string::npos)
            ++start;
    }
    if (start == std::string::npos || at.column < 1)
        return false;
    const size_t index = start + static_cast<size_t>(at.column) - 1;
    return index < source.size() && source[index] == '?';
}

// A variable's size as browsers weigh it against their limit: every element padded to a row of
// four components.
size_t paddedBytes(const glslang::TType& type)
{
    size_t rows = type.isMatrix() ? size_t(type.getMatrixCols()) : 1;
    if (type.isStruct()) {
        rows = 0;
        for (const glslang::TTypeLoc& member : *type.getStruct())
            rows += paddedBytes(*member.type) / 16;
    }
    if (type.isArray() && type.isSizedArray())
        rows *= size_t(std::max(1, type.getCumulativeArraySize()));
    return rows * 16;
}

// How deeply a type's structures nest: 0 for a type without one, 1 for a structure of plain
// fields, one more for each structure in a field.
int structNesting(const glslang::TType& type)
{
    if (!type.isStruct())
        return 0;
    int deepest = 0;
    for (const glslang::TTypeLoc& member : *type.getStruct())
        deepest = std::max(deepest, structNesting(*member.type));
    return deepest + 1;
}

bool isStatementList(glslang::TOperator op)
{
    return op == glslang::EOpSequence || op == glslang::EOpFunction || op == glslang::EOpParameters
        || op == glslang::EOpNull;
}

// The members of a uniform block, named from `prefix`, with their precisions.
void blockMembers(
    const glslang::TType& type, const std::string& prefix, std::vector<BlockMemberPrecision>& out)
{
    if (!type.isStruct() || out.size() > 10'000)
        return;
    for (const glslang::TTypeLoc& member : *type.getStruct()) {
        const std::string name = prefix + "." + member.type->getFieldName().c_str();
        if (member.type->isStruct())
            blockMembers(*member.type, name, out);
        else
            out.push_back({ name, static_cast<int>(member.type->getQualifier().precision) });
    }
}

// What the link checks need of a declared global: a varying's packing, a uniform block's
// members.
void recordInterface(const glslang::TIntermSymbol& symbol, TreeMeasure& measure)
{
    const glslang::TType& type = symbol.getType();
    const glslang::TStorageQualifier storage = type.getQualifier().storage;
    const std::string name = symbol.getName().c_str();
    if ((storage == glslang::EvqVaryingIn || storage == glslang::EvqVaryingOut)
        && name.rfind("gl_", 0) != 0) {
        std::vector<PackedVariable> rows;
        packedRows(type, rows);
        if (rows.size() == 1)
            measure.varyings.push_back({ name, rows.front(), false });
    } else if (storage == glslang::EvqUniform && type.getBasicType() == glslang::EbtBlock) {
        blockMembers(type, type.getTypeName().c_str(), measure.blockMembers);
    }
}

// `source` is the text glslang parsed (its places are read for WebGL 2's operator rules), or
// null for GLSL ES 1.00, which has no such rules.
TreeMeasure measureTree(TIntermNode* root, const std::string* source)
{
    TreeMeasure measure;
    struct Function {
        size_t nodes { 0 };
        std::vector<std::string> calls;
    };
    std::unordered_map<std::string, Function> functions;
    std::unordered_set<long long> uniformIds;

    struct Visit {
        TIntermNode* node;
        int depth;
        Function* function;
    };
    std::vector<Visit> pending;
    if (root)
        pending.push_back({ root, 0, nullptr });
    while (!pending.empty()) {
        const Visit visit = pending.back();
        pending.pop_back();
        TIntermNode* node = visit.node;
        if (!node)
            continue;
        if (visit.function)
            ++visit.function->nodes;
        int depth = visit.depth;
        auto push = [&](TIntermNode* child, Function* function) {
            if (child)
                pending.push_back({ child, depth, function });
        };
        if (glslang::TIntermAggregate* aggregate = node->getAsAggregate()) {
            const glslang::TOperator op = aggregate->getOp();
            // The objects listed for the linker are declarations, not code; their types are
            // checked, whether the code uses them or not.
            if (op == glslang::EOpLinkerObjects) {
                for (TIntermNode* child : aggregate->getSequence()) {
                    glslang::TIntermSymbol* symbol = child ? child->getAsSymbolNode() : nullptr;
                    if (symbol)
                        recordInterface(*symbol, measure);
                    if (symbol && measure.tooDeepStruct.empty()
                        && structNesting(symbol->getType()) > kMaxStructNesting) {
                        measure.tooDeepStruct = symbol->getName().c_str();
                        measure.tooDeepStructAt = symbol->getLoc();
                    }
                }
                continue;
            }
            Function* function = visit.function;
            if (op == glslang::EOpFunction)
                function = &functions[std::string(aggregate->getName().c_str())];
            else if (!isStatementList(op))
                ++depth;
            if (op == glslang::EOpFunctionCall && function)
                function->calls.emplace_back(aggregate->getName().c_str());
            if (op == glslang::EOpComma && source && measure.unsupported.empty()) {
                for (TIntermNode* child : aggregate->getSequence()) {
                    glslang::TIntermTyped* operand = child ? child->getAsTyped() : nullptr;
                    if (operand && isUnsupportedOperand(operand->getType())) {
                        measure.unsupported = "',' : sequence operator is not allowed for void, arrays, or "
                                              "structs containing arrays";
                        measure.unsupportedAt = aggregate->getLoc();
                        break;
                    }
                }
            }
            for (TIntermNode* child : aggregate->getSequence())
                push(child, function);
        } else if (glslang::TIntermBinary* binary = node->getAsBinaryNode()) {
            ++depth;
            push(binary->getLeft(), visit.function);
            push(binary->getRight(), visit.function);
        } else if (glslang::TIntermUnary* unary = node->getAsUnaryNode()) {
            ++depth;
            push(unary->getOperand(), visit.function);
        } else if (glslang::TIntermSelection* selection = node->getAsSelectionNode()) {
            if (selection->getBasicType() != glslang::EbtVoid)
                ++depth;
            if (source && measure.unsupported.empty() && isUnsupportedOperand(selection->getType())
                && (selection->getBasicType() != glslang::EbtVoid
                    || isQuestionMarkAt(*source, selection->getLoc()))) {
                measure.unsupported = "'?:' : ternary operator is not allowed for void, arrays, or structs "
                                      "containing arrays";
                measure.unsupportedAt = selection->getLoc();
            }
            push(selection->getCondition(), visit.function);
            push(selection->getTrueBlock(), visit.function);
            push(selection->getFalseBlock(), visit.function);
        } else if (glslang::TIntermLoop* loop = node->getAsLoopNode()) {
            push(loop->getTest(), visit.function);
            push(loop->getBody(), visit.function);
            push(loop->getTerminal(), visit.function);
        } else if (glslang::TIntermBranch* branch = node->getAsBranchNode()) {
            push(branch->getExpression(), visit.function);
        } else if (glslang::TIntermSwitch* switchNode = node->getAsSwitchNode()) {
            push(switchNode->getCondition(), visit.function);
            push(switchNode->getBody(), visit.function);
        } else if (glslang::TIntermSymbol* symbol = node->getAsSymbolNode()) {
            const glslang::TType& type = symbol->getType();
            const glslang::TStorageQualifier storage = type.getQualifier().storage;
            if (measure.tooDeepStruct.empty() && structNesting(type) > kMaxStructNesting) {
                measure.tooDeepStruct = symbol->getName().c_str();
                measure.tooDeepStructAt = symbol->getLoc();
            }
            if ((storage == glslang::EvqTemporary || storage == glslang::EvqGlobal)
                && paddedBytes(type) > ShaderBounds::kMaxVariableBytes && measure.tooLargeVariable.empty()) {
                measure.tooLargeVariable = symbol->getName().c_str();
                measure.tooLargeAt = symbol->getLoc();
            }
            if (storage == glslang::EvqVaryingIn || storage == glslang::EvqVaryingOut)
                measure.usedVaryings.insert(symbol->getName().c_str());
            if (type.getQualifier().storage == glslang::EvqUniform && type.getBasicType() != glslang::EbtBlock
                && uniformIds.insert(symbol->getId()).second)
                packedRows(type, measure.uniforms);
        }
        if (depth > measure.expressionDepth) {
            measure.expressionDepth = depth;
            measure.deepestAt = node->getLoc();
        }
    }

    // The call chains from main: their length, and main's size with every call inlined. GLSL
    // has no recursion (the linker refuses it); a cycle ends the walk where it closes.
    struct Result {
        int depth { 0 };
        size_t inlined { 0 };
    };
    std::unordered_map<std::string, Result> results;
    std::unordered_set<std::string> open;
    struct Step {
        std::string name;
        bool expanded;
    };
    std::vector<Step> steps = { { "main(", false } };
    while (!steps.empty()) {
        Step step = steps.back();
        steps.pop_back();
        auto found = functions.find(step.name);
        if (found == functions.end() || results.count(step.name))
            continue;
        if (!step.expanded) {
            if (!open.insert(step.name).second)
                continue;
            steps.push_back({ step.name, true });
            for (const std::string& callee : found->second.calls) {
                if (!open.count(callee) && !results.count(callee))
                    steps.push_back({ callee, false });
            }
            continue;
        }
        Result result { 1, found->second.nodes };
        for (const std::string& callee : found->second.calls) {
            auto done = results.find(callee);
            if (done == results.end())
                continue;
            result.depth = std::max(result.depth, done->second.depth + 1);
            result.inlined
                = std::min(result.inlined + done->second.inlined, ShaderBounds::kMaxInlinedNodes + 1);
        }
        open.erase(step.name);
        results[step.name] = result;
        if (result.depth > ShaderBounds::kMaxCallDepth && measure.tooDeepCallChainIn.empty())
            measure.tooDeepCallChainIn = step.name.substr(0, step.name.find('('));
    }
    for (ShaderVarying& varying : measure.varyings)
        varying.used = measure.usedVaryings.count(varying.name) != 0;
    const Result& main = results["main("];
    measure.inliningTooLarge = main.inlined > ShaderBounds::kMaxInlinedNodes;
    return measure;
}

// WebGL takes a global variable's initializer that is no constant expression as long as it
// only reads constants, uniforms and other globals through built-in functions and operators:
// no attribute, varying or built-in input, no call of the shader's own functions, no texture
// lookup, nothing assigned. The first offending node's place and what it is, or an empty name.
struct GlobalInitializerFault {
    std::string what;
    glslang::TSourceLoc at {};
    // The globals whose initializers are not constant, in the order they are initialized.
    std::vector<std::string> deferred;
};

GlobalInitializerFault globalInitializerFault(TIntermNode* root)
{
    GlobalInitializerFault fault;
    auto failed = [&](std::string what, const glslang::TSourceLoc& at) {
        fault.what = std::move(what);
        fault.at = at;
        return fault;
    };
    glslang::TIntermAggregate* top = root ? root->getAsAggregate() : nullptr;
    if (!top)
        return fault;
    std::vector<std::pair<TIntermNode*, bool>> pending; // node, whether it is an initialization itself
    const glslang::TIntermSequence& globals = top->getSequence();
    for (auto child = globals.rbegin(); child != globals.rend(); ++child) {
        glslang::TIntermAggregate* aggregate = *child ? (*child)->getAsAggregate() : nullptr;
        if (aggregate
            && (aggregate->getOp() == glslang::EOpFunction
                || aggregate->getOp() == glslang::EOpLinkerObjects))
            continue;
        pending.emplace_back(*child, false);
    }
    while (!pending.empty()) {
        auto [node, initialization] = pending.back();
        pending.pop_back();
        if (!node)
            continue;
        if (glslang::TIntermAggregate* aggregate = node->getAsAggregate()) {
            const glslang::TOperator op = aggregate->getOp();
            if (op == glslang::EOpFunctionCall) {
                return failed("a call of a function of the shader", node->getLoc());
            }
            if (aggregate->isTexture() || aggregate->isSparseTexture()) {
                return failed("a texture lookup", node->getLoc());
            }
            // The top level's sequences hold the initializations themselves, in order.
            const glslang::TIntermSequence& sequence = aggregate->getSequence();
            for (auto child = sequence.rbegin(); child != sequence.rend(); ++child)
                pending.emplace_back(*child, op == glslang::EOpSequence);
        } else if (glslang::TIntermBinary* binary = node->getAsBinaryNode()) {
            if (binary->modifiesState() && !(initialization && binary->getOp() == glslang::EOpAssign)) {
                return failed("an assignment", node->getLoc());
            }
            // An initialization's own left side is the variable it declares.
            if (initialization && binary->getOp() == glslang::EOpAssign) {
                glslang::TIntermSymbol* variable
                    = binary->getLeft() ? binary->getLeft()->getAsSymbolNode() : nullptr;
                if (variable && binary->getRight() && !binary->getRight()->getAsConstantUnion())
                    fault.deferred.emplace_back(variable->getName().c_str());
            } else {
                pending.emplace_back(binary->getLeft(), false);
            }
            pending.emplace_back(binary->getRight(), false);
        } else if (glslang::TIntermUnary* unary = node->getAsUnaryNode()) {
            if (unary->modifiesState()) {
                return failed("an assignment", node->getLoc());
            }
            if (unary->isTexture() || unary->isSparseTexture()) {
                return failed("a texture lookup", node->getLoc());
            }
            pending.emplace_back(unary->getOperand(), false);
        } else if (glslang::TIntermSelection* selection = node->getAsSelectionNode()) {
            pending.emplace_back(selection->getCondition(), false);
            pending.emplace_back(selection->getTrueBlock(), false);
            pending.emplace_back(selection->getFalseBlock(), false);
        } else if (glslang::TIntermSymbol* symbol = node->getAsSymbolNode()) {
            switch (symbol->getQualifier().storage) {
            case glslang::EvqTemporary:
            case glslang::EvqGlobal:
            case glslang::EvqConst:
            case glslang::EvqUniform:
            case glslang::EvqConstReadOnly:
                break;
            default:
                return failed(std::string("'") + symbol->getName().c_str() + "', an input of the stage,",
                    node->getLoc());
            }
        }
    }
    return fault;
}

// AD-HOC: glslang does not fold a sequence of constant expressions, `(0.0, 1.0)`, into a
// constant, which the language's rules make it. For glslang's check, a parenthesised sequence in
// a const declaration's initializer or in brackets (an array's size) reads as its last
// expression (the others are constants too, or GL's compiler refuses them); GL gets the source
// as written.
// The source with each #extension directive for `name` made an empty line (lines keep their
// numbers), for the extensions glslang does not know but the shader may enable; `found` tells
// whether there was one.
std::string withoutExtensionDirective(const std::string& source, std::string_view name, bool& found)
{
    found = false;
    std::string out;
    out.reserve(source.size());
    size_t at = 0;
    while (at < source.size()) {
        size_t end = source.find('\n', at);
        if (end == std::string::npos)
            end = source.size();
        const std::string_view line(source.data() + at, end - at);
        size_t i = line.find_first_not_of(" \t");
        bool directive = i != std::string_view::npos && line[i] == '#';
        if (directive) {
            i = line.find_first_not_of(" \t", i + 1);
            directive = i != std::string_view::npos && line.substr(i, 9) == "extension";
        }
        if (directive) {
            i = line.find_first_not_of(" \t", i + 9);
            directive = i != std::string_view::npos && line.substr(i, name.size()) == name
                && (i + name.size() == line.size()
                    || !(std::isalnum(static_cast<unsigned char>(line[i + name.size()]))
                        || line[i + name.size()] == '_'));
        }
        if (directive)
            found = true;
        else
            out.append(line);
        if (end < source.size())
            out += '\n';
        at = end + 1;
    }
    return out;
}

// Browsers take a prefix step (++i, --i) as a loop's last clause as well as a postfix one;
// glslang's Appendix A check knows only the postfix forms. The source with each
// `for (init; test; ++name)` read as `for (init; test; name++)`.
std::string postfixLoopSteps(const std::string& source)
{
    std::string out;
    size_t copied = 0;
    const size_t size = source.size();
    for (size_t at = source.find("for"); at != std::string::npos; at = source.find("for", at + 1)) {
        size_t i = at + 3;
        while (i < size && isSpace(source[i]))
            ++i;
        if (i >= size || source[i] != '(')
            continue;
        ++i;
        // The first two clauses: anything up to their semicolons but braces.
        bool clauses = true;
        for (int clause = 0; clause < 2 && clauses; ++clause) {
            while (i < size && source[i] != ';' && source[i] != '{' && source[i] != '}')
                ++i;
            clauses = i < size && source[i] == ';';
            ++i;
        }
        if (!clauses)
            continue;
        while (i < size && isSpace(source[i]))
            ++i;
        const size_t step = i;
        if (i + 1 >= size || source[i] != source[i + 1] || (source[i] != '+' && source[i] != '-'))
            continue;
        i += 2;
        while (i < size && isSpace(source[i]))
            ++i;
        const size_t name = i;
        if (i >= size || !isWordChar(source[i]) || (source[i] >= '0' && source[i] <= '9'))
            continue;
        while (i < size && isWordChar(source[i]))
            ++i;
        const size_t nameEnd = i;
        while (i < size && isSpace(source[i]))
            ++i;
        if (i >= size || source[i] != ')')
            continue;
        out.append(source, copied, step - copied);
        out.append(source, name, nameEnd - name);
        out.append(source, step, 2);
        out += ')';
        copied = i + 1;
        at = i;
    }
    if (copied == 0)
        return source;
    out.append(source, copied, std::string::npos);
    return out;
}

std::string lastOfConstSequences(const std::string& source)
{
    if (source.find("const") == std::string::npos && source.find('[') == std::string::npos)
        return source;
    std::string out = source;
    auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    // Blanks (keeping every later column and line where it was) all but the last expression of
    // each parenthesised sequence in [from, to) that is no call's or constructor's arguments.
    auto lastOnly = [&](size_t from, size_t to) {
        // Constant sequences are short; a long stretch is left to glslang as it is.
        if (to - from > 4096 || out.find(',', from) >= to)
            return;
        for (size_t i = from; i < to; ++i) {
            if (out[i] != '(')
                continue;
            size_t before = i;
            while (before > 0 && std::isspace(static_cast<unsigned char>(out[before - 1])))
                --before;
            if (before > 0 && (isWord(out[before - 1]) || out[before - 1] == ']'))
                continue;
            int depth = 0;
            size_t lastComma = std::string::npos;
            size_t close = i;
            for (; close < to; ++close) {
                if (out[close] == '(' || out[close] == '[') {
                    ++depth;
                } else if (out[close] == ')' || out[close] == ']') {
                    if (--depth == 0)
                        break;
                } else if (out[close] == ',' && depth == 1) {
                    lastComma = close;
                }
            }
            if (close >= to || lastComma == std::string::npos)
                continue;
            for (size_t j = i + 1; j <= lastComma; ++j) {
                if (out[j] != '\n')
                    out[j] = ' ';
            }
        }
    };
    for (size_t at = 0; (at = out.find("const", at)) != std::string::npos;) {
        const bool word = (at == 0 || !isWord(out[at - 1])) && (at + 5 >= out.size() || !isWord(out[at + 5]));
        // Only a declaration that starts a statement (not a const parameter).
        size_t previous = at;
        while (previous > 0 && std::isspace(static_cast<unsigned char>(out[previous - 1])))
            --previous;
        const bool startsStatement = previous == 0 || out[previous - 1] == ';' || out[previous - 1] == '{'
            || out[previous - 1] == '}';
        at += 5;
        const size_t end = out.find(';', at);
        const size_t equals = out.find('=', at);
        if (word && startsStatement && end != std::string::npos && equals != std::string::npos
            && equals < end)
            lastOnly(equals + 1, end);
    }
    for (size_t at = 0; (at = out.find('[', at)) != std::string::npos; ++at) {
        const size_t close = out.find_first_of("];", at);
        if (close != std::string::npos && out[close] == ']')
            lastOnly(at + 1, close);
    }
    return out;
}

// AD-HOC: glslang folds no matrixCompMult into a constant, which the language makes it when
// its arguments are. For glslang's check, a call of it in a const declaration's initializer
// reads as the sum of its arguments, which takes the same matrix types and gives the same type
// (GL gets the source as written, and folds the call itself).
std::string foldableMatrixCompMult(const std::string& source)
{
    constexpr std::string_view kName = "matrixCompMult";
    if (source.find(kName) == std::string::npos)
        return source;
    std::string out = source;
    auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (size_t at = 0; (at = out.find("const", at)) != std::string::npos;) {
        const bool word = (at == 0 || !isWord(out[at - 1])) && (at + 5 >= out.size() || !isWord(out[at + 5]));
        at += 5;
        const size_t end = out.find(';', at);
        const size_t equals = out.find('=', at);
        if (!word || end == std::string::npos || equals == std::string::npos || equals > end)
            continue;
        for (size_t call = out.find(kName, equals); call < end; call = out.find(kName, call + 1)) {
            if (isWord(out[call - 1]) || isWord(out[call + kName.size()]))
                continue;
            size_t open = call + kName.size();
            while (open < end && std::isspace(static_cast<unsigned char>(out[open])))
                ++open;
            if (open >= end || out[open] != '(')
                continue;
            int depth = 0;
            size_t comma = std::string::npos;
            for (size_t i = open; i < end; ++i) {
                if (out[i] == '(' || out[i] == '[')
                    ++depth;
                else if ((out[i] == ')' || out[i] == ']') && --depth == 0)
                    break;
                else if (out[i] == ',' && depth == 1 && comma == std::string::npos)
                    comma = i;
            }
            if (comma == std::string::npos)
                continue;
            out.replace(call, kName.size(), kName.size(), ' ');
            out[comma] = '+';
        }
    }
    return out;
}

// AD-HOC: glslang counts neither an empty declaration (`int;`), an empty block nor an empty
// statement after a switch's last label as a statement, which GLSL ES 3.00 does (only a label
// right before the closing brace is an error). For glslang's check, a constant statement is
// added at the end of every switch body whose last label is followed by something; GL gets
// the source as written.
std::string switchesEndInStatements(const std::string& source)
{
    if (source.find("switch") == std::string::npos)
        return source;
    auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    std::vector<size_t> insertAt;
    for (size_t at = 0; (at = source.find("switch", at)) != std::string::npos;) {
        const bool word
            = (at == 0 || !isWord(source[at - 1])) && (at + 6 >= source.size() || !isWord(source[at + 6]));
        at += 6;
        if (!word)
            continue;
        size_t i = source.find_first_not_of(" \t\r\n", at);
        if (i == std::string::npos || source[i] != '(')
            continue;
        for (int depth = 0; i < source.size(); ++i) {
            if (source[i] == '(')
                ++depth;
            else if (source[i] == ')' && --depth == 0)
                break;
        }
        i = source.find_first_not_of(" \t\r\n", i + 1);
        if (i == std::string::npos || source[i] != '{')
            continue;
        const size_t body = i;
        for (int depth = 0; i < source.size(); ++i) {
            if (source[i] == '{')
                ++depth;
            else if (source[i] == '}' && --depth == 0)
                break;
        }
        if (i >= source.size())
            continue;
        const size_t last = source.find_last_not_of(" \t\r\n", i - 1);
        if (last != std::string::npos && last > body && source[last] != ':')
            insertAt.push_back(i);
    }
    if (insertAt.empty())
        return source;
    std::sort(insertAt.begin(), insertAt.end());
    insertAt.erase(std::unique(insertAt.begin(), insertAt.end()), insertAt.end());
    std::string out;
    out.reserve(source.size() + 3 * insertAt.size());
    size_t from = 0;
    for (size_t at : insertAt) {
        out.append(source, from, at - from);
        out += "0; ";
        from = at;
    }
    out.append(source, from, std::string::npos);
    return out;
}

// Words of GLSL ES 1.00 that name no variable: keywords, types and qualifiers, and the boolean
// constants.
bool isLanguageWord(std::string_view word)
{
    static const std::unordered_set<std::string_view> kWords = { "attribute", "const", "uniform", "varying",
        "break", "continue", "do", "for", "while", "if", "else", "in", "out", "inout", "float", "int", "void",
        "bool", "true", "false", "lowp", "mediump", "highp", "precision", "invariant", "discard", "return",
        "mat2", "mat3", "mat4", "vec2", "vec3", "vec4", "ivec2", "ivec3", "ivec4", "bvec2", "bvec3", "bvec4",
        "sampler2D", "samplerCube", "struct" };
    return kWords.count(word) != 0;
}

// The line of the first run of `limit` additions or subtractions chained in one expression of a
// GLSL ES 1.00 source after one of the shader's variables, or 0. Such a chain nests each
// operation in the next (the operators take their left operand first), and none of them is
// folded into a constant: the expression is deeper than the chain is long, and refused once
// glslang has built it. Sources with macros, conditional directives or constants of their own
// are left to glslang (0): their tokens are not those the compilers see, or a name may stand
// for a constant.
int longAdditiveChain(const std::string& source, size_t limit)
{
    struct Level {
        size_t operations { 0 };
        // A variable was read since the run began: every operation from here on stays one.
        bool variable { false };
        // A variable was read anywhere in the brackets: their operand reads one.
        bool bracketsReadVariable { false };
        // The brackets hold the condition or the clauses of an if, for or while statement,
        // which is no operand.
        bool statementHead { false };
        int line { 0 };
    };
    std::vector<Level> levels(1);
    int line = 1;
    bool lineStart = true;
    // Whether the token before ends an operand (a name, a number, a closing bracket, a postfix
    // step): a + or - after one is binary.
    bool operandEnd = false;
    bool afterDot = false;
    bool afterControlWord = false;
    const size_t size = source.size();
    size_t i = 0;
    while (i < size) {
        const char c = source[i];
        if (c == '\n') {
            ++line;
            lineStart = true;
            ++i;
            continue;
        }
        if (isSpace(c)) {
            ++i;
            continue;
        }
        // Comments are no tokens (a block comment's lines still count).
        if (c == '/' && i + 1 < size && source[i + 1] == '/') {
            while (i < size && source[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < size && source[i + 1] == '*') {
            const size_t end = source.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? size : end + 2;
            line += static_cast<int>(std::count(source.begin() + static_cast<std::ptrdiff_t>(i),
                source.begin() + static_cast<std::ptrdiff_t>(stop), '\n'));
            i = stop;
            continue;
        }
        if (lineStart && c == '#') {
            size_t word = i + 1;
            while (word < size && isBlank(source[word]))
                ++word;
            size_t end = word;
            while (end < size && isWordChar(source[end]))
                ++end;
            const std::string_view name(source.data() + word, end - word);
            if (name != "version" && name != "extension" && name != "pragma" && name != "line")
                return 0;
            while (i < size && source[i] != '\n')
                ++i;
            continue;
        }
        lineStart = false;
        if (isWordChar(c)) {
            size_t end = i;
            const bool number = c >= '0' && c <= '9';
            while (end < size
                && (isWordChar(source[end])
                    || (number
                        && (source[end] == '.'
                            || ((source[end] == '+' || source[end] == '-')
                                && (source[end - 1] == 'e' || source[end - 1] == 'E'))))))
                ++end;
            const std::string_view word(source.data() + i, end - i);
            if (word == "const")
                return 0;
            size_t next = end;
            while (next < size && isSpace(source[next]))
                ++next;
            // A call's or constructor's name, a field, a built-in or a predefined macro reads
            // no variable of the shader's own.
            if (!number && !afterDot && (next >= size || source[next] != '(') && !isLanguageWord(word)
                && word.substr(0, 3) != "gl_" && word.substr(0, 3) != "GL_" && word.substr(0, 2) != "__") {
                levels.back().variable = true;
                levels.back().bracketsReadVariable = true;
            }
            operandEnd = !isLanguageWord(word) || word == "true" || word == "false";
            afterDot = false;
            afterControlWord = word == "if" || word == "for" || word == "while";
            i = end;
            continue;
        }
        // Operators, longest first.
        static constexpr std::string_view kOperators[]
            = { "<<=", ">>=", "++", "--", "+=", "-=", "*=", "/=", "%=", "<=", ">=", "==", "!=", "&&", "||",
                  "^^", "<<", ">>", "&=", "^=", "|=" };
        std::string_view token(source.data() + i, 1);
        for (std::string_view op : kOperators) {
            if (source.compare(i, op.size(), op) == 0) {
                token = op;
                break;
            }
        }
        i += token.size();
        afterDot = token == ".";
        const bool statementHead = afterControlWord && token == "(";
        afterControlWord = false;
        if (token == "(" || token == "[") {
            levels.push_back({});
            levels.back().statementHead = statementHead;
            operandEnd = false;
            continue;
        }
        if (token == ")" || token == "]") {
            operandEnd = true;
            if (levels.size() > 1) {
                const Level closed = levels.back();
                levels.pop_back();
                Level& outer = levels.back();
                if (closed.statementHead) {
                    // A statement follows: a new run.
                    outer.operations = 0;
                    outer.variable = false;
                    operandEnd = false;
                } else {
                    outer.variable = outer.variable || closed.bracketsReadVariable;
                }
                outer.bracketsReadVariable = outer.bracketsReadVariable || closed.bracketsReadVariable;
            }
            continue;
        }
        if (token == "++" || token == "--") {
            // A postfix step keeps the operand's end; a prefix one starts an operand.
            continue;
        }
        Level& level = levels.back();
        if (token == "+" || token == "-") {
            if (operandEnd && level.variable) {
                if (level.operations == 0)
                    level.line = line;
                if (++level.operations >= limit)
                    return level.line;
            }
            operandEnd = false;
            continue;
        }
        operandEnd = false;
        // Multiplications and unary operators bind closer than the chain, member selection
        // is part of an operand; anything else ends it.
        if (token == "*" || token == "/" || token == "%" || token == "!" || token == "~" || token == ".")
            continue;
        level.operations = 0;
        level.variable = false;
    }
    return 0;
}

// The layout qualifier WebGL 2 refuses, `packed` or `shared`, of the first layout that names one
// (the last of them in its parentheses), or an empty view.
std::string_view sharedOrPackedLayout(const std::string& source)
{
    for (size_t at = source.find("layout"); at != std::string::npos; at = source.find("layout", at + 1)) {
        if (at > 0 && isWordChar(source[at - 1]))
            continue;
        size_t i = at + 6;
        while (i < source.size() && isSpace(source[i]))
            ++i;
        if (i >= source.size() || source[i] != '(')
            continue;
        const size_t end = std::min(source.find(')', i), source.size());
        std::string_view found;
        while (i < end) {
            while (i < end && !isWordChar(source[i]))
                ++i;
            size_t wordEnd = i;
            while (wordEnd < source.size() && isWordChar(source[wordEnd]))
                ++wordEnd;
            const std::string_view word(source.data() + i, wordEnd - i);
            if (word == "packed" || word == "shared")
                found = word;
            i = wordEnd;
        }
        if (!found.empty())
            return found;
    }
    return {};
}

std::string logLine(const glslang::TSourceLoc& at, const std::string& message)
{
    return "ERROR: 0:" + std::to_string(std::max(at.line, 0)) + ": " + message + "\n";
}

// `source` after glslang's preprocessor (empty where the preprocessor fails: the parse reports why).
std::string preprocessedSource(GLenum type, const std::string& source, int version)
{
    initializeGlslang();
    glslang::TShader shader(type == GL_VERTEX_SHADER ? EShLangVertex : EShLangFragment);
    const char* text = source.c_str();
    const int length = static_cast<int>(source.size());
    shader.setStringsWithLengths(&text, &length, 1);
    std::string preprocessed;
    glslang::TShader::ForbidIncluder includer;
    if (!shader.preprocess(
            GetDefaultResources(), version, EEsProfile, false, false, EShMsgDefault, &preprocessed, includer))
        return {};
    return preprocessed;
}

// The line (from 1) of `at` in glslang's preprocessed text, which keeps the source's lines.
int preprocessedLine(const std::string& preprocessed, size_t at)
{
    return 1 + static_cast<int>(std::count(preprocessed.begin(), preprocessed.begin() + at, '\n'));
}

// The line where the stand-in of characters outside the language's set survives the
// preprocessor, or 0: characters in a skipped conditional block are no error, as in browsers.
int keptOutsideCharacters(const std::string& preprocessed)
{
    const size_t at = preprocessed.find(kOutsideCharacterSet);
    return at == std::string::npos ? 0 : preprocessedLine(preprocessed, at);
}

// The first of a page's webgl_ names (under kPageReservedPrefix) that the preprocessor leaves
// in the shader's code, as the page wrote it, with its line; directives the preprocessor keeps
// (#pragma, #extension) may name anything.
std::pair<std::string, int> keptPageReservedName(const std::string& preprocessed)
{
    const auto isWordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    // One pass over the text, however many of the names a long line holds.
    size_t lineStart = 0;
    int line = 1;
    size_t scanned = 0;
    size_t at = 0;
    while ((at = preprocessed.find(kPageReservedPrefix, at)) != std::string::npos) {
        for (; scanned < at; ++scanned) {
            if (preprocessed[scanned] == '\n') {
                lineStart = scanned + 1;
                ++line;
            }
        }
        const size_t first = preprocessed.find_first_not_of(" \t\r", lineStart);
        const bool directive = first < at && preprocessed[first] == '#';
        const bool wordStart = at == 0 || !isWordChar(preprocessed[at - 1]);
        size_t end = at;
        while (end < preprocessed.size() && isWordChar(preprocessed[end]))
            ++end;
        if (wordStart && !directive)
            return { preprocessed.substr(
                         at + kPageReservedPrefix.size(), end - at - kPageReservedPrefix.size()),
                line };
        at = end;
    }
    return {};
}

// The first name with two underscores in a row that the preprocessor leaves in the shader's
// code, as the page wrote it, with its line: the page's names under kPageDoubleUnderscorePrefix,
// and in GLSL ES 3.00 (`essl3`, where glslang only warns of them) any other.
std::pair<std::string, int> keptDoubleUnderscore(const std::string& preprocessed, bool essl3)
{
    const auto isWordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    int line = 1;
    bool directive = false;
    bool lineStart = true;
    for (size_t i = 0; i < preprocessed.size();) {
        const char c = preprocessed[i];
        if (c == '\n') {
            ++line;
            lineStart = true;
            directive = false;
            ++i;
            continue;
        }
        if (lineStart && c == '#')
            directive = true;
        if (c != ' ' && c != '\t' && c != '\r')
            lineStart = false;
        if (!isWordChar(c)) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < preprocessed.size() && isWordChar(preprocessed[end]))
            ++end;
        const std::string_view word(preprocessed.data() + i, end - i);
        if (!directive && word.substr(0, kPageDoubleUnderscorePrefix.size()) == kPageDoubleUnderscorePrefix) {
            std::string name;
            for (size_t at = kPageDoubleUnderscorePrefix.size(); at < word.size(); ++at) {
                name += word[at];
                if (word[at] == '_')
                    ++at;
            }
            return { name, line };
        }
        if (!directive && essl3 && !std::isdigit(static_cast<unsigned char>(c))
            && word.find("__") != std::string_view::npos)
            return { std::string(word), line };
        i = end;
    }
    return {};
}

// The colour outputs a fragment shader declares (GLSL ES 3.00: `out` variables, at their
// layout location or, for a single output, at 0) or uses (GLSL ES 1.00: gl_FragColor writes
// draw buffer 0, or every one where the shader enables GL_EXT_draw_buffers; gl_FragData every one).
std::vector<FragmentOutput> fragmentOutputs(
    const glslang::TIntermediate& intermediate, int drawBuffers, bool broadcast)
{
    std::vector<FragmentOutput> outputs;
    const glslang::TIntermAggregate* root
        = intermediate.getTreeRoot() ? intermediate.getTreeRoot()->getAsAggregate() : nullptr;
    if (!root)
        return outputs;
    const glslang::TIntermAggregate* linkerObjects = nullptr;
    for (const TIntermNode* node : root->getSequence()) {
        const glslang::TIntermAggregate* aggregate = node ? node->getAsAggregate() : nullptr;
        if (aggregate && aggregate->getOp() == glslang::EOpLinkerObjects)
            linkerObjects = aggregate;
    }
    bool fragColor = false;
    bool fragData = false;
    if (linkerObjects) {
        for (const TIntermNode* node : linkerObjects->getSequence()) {
            const glslang::TIntermSymbol* symbol = node ? node->getAsSymbolNode() : nullptr;
            if (!symbol)
                continue;
            const glslang::TType& type = symbol->getType();
            if (symbol->getName() == "gl_FragColor")
                fragColor = true;
            else if (symbol->getName() == "gl_FragData" || symbol->getName() == "webgl_FragData")
                fragData = true;
            if (type.getQualifier().storage != glslang::EvqVaryingOut)
                continue;
            FragmentOutput output;
            output.location = type.getQualifier().hasLocation()
                ? static_cast<int>(type.getQualifier().layoutLocation)
                : 0;
            output.explicitLocation = type.getQualifier().hasLocation();
            output.index
                = type.getQualifier().hasIndex() ? static_cast<int>(type.getQualifier().getIndex()) : 0;
            output.count = type.isArray() ? std::max(1, type.getOuterArraySize()) : 1;
            if (type.getBasicType() == glslang::EbtInt)
                output.baseType = GL_INT;
            else if (type.getBasicType() == glslang::EbtUint)
                output.baseType = GL_UNSIGNED_INT;
            outputs.push_back(output);
        }
    }
    bool secondColor = false;
    bool secondData = false;
    if (outputs.empty()) {
        // GLSL ES 1.00's built-in outputs are in the tree where the shader writes them.
        struct BuiltinOutputs : glslang::TIntermTraverser {
            bool fragColor { false };
            bool fragData { false };
            bool secondColor { false };
            bool secondData { false };
            void visitSymbol(glslang::TIntermSymbol* symbol) override
            {
                const auto& name = symbol->getName();
                fragColor = fragColor || name == "gl_FragColor";
                fragData = fragData || name == "gl_FragData" || name == "webgl_FragData";
                secondColor = secondColor || name == "gl_SecondaryFragColorEXT";
                secondData = secondData || name == "gl_SecondaryFragDataEXT";
            }
        } builtins;
        intermediate.getTreeRoot()->traverse(&builtins);
        fragColor = fragColor || builtins.fragColor;
        fragData = fragData || builtins.fragData;
        secondColor = builtins.secondColor;
        secondData = builtins.secondData;
    }
    // The built-ins' locations are the language's own.
    if (outputs.empty() && fragData)
        outputs.push_back({ 0, std::max(1, drawBuffers), GL_FLOAT, true });
    else if (outputs.empty() && fragColor)
        outputs.push_back({ 0, broadcast ? std::max(1, drawBuffers) : 1, GL_FLOAT, true });
    if (secondData || secondColor)
        outputs.push_back({ 0, 1, GL_FLOAT, true, 1 });
    return outputs;
}

ShaderCheck parseAndMeasure(GLenum type, const std::string& source, int version, const ShaderLimits& limits)
{
    ShaderCheck check;
    initializeGlslang();
    TBuiltInResource resources = *GetDefaultResources();
    if (version == 100) {
        // The language of WebGL 1: Appendix A's limits on loops and indexing enforced.
        resources.limits.nonInductiveForLoops = false;
        resources.limits.whileLoops = false;
        resources.limits.doWhileLoops = false;
        resources.limits.generalUniformIndexing = false;
        resources.limits.generalAttributeMatrixVectorIndexing = false;
        resources.limits.generalVaryingIndexing = false;
        resources.limits.generalSamplerIndexing = false;
        resources.limits.generalVariableIndexing = false;
        resources.limits.generalConstantMatrixVectorIndexing = false;
    }
    resources.maxDrawBuffers = std::max(1, limits.drawBuffers);
    resources.minProgramTexelOffset = limits.minTexelOffset;
    resources.maxProgramTexelOffset = limits.maxTexelOffset;
    glslang::TShader shader(type == GL_VERTEX_SHADER ? EShLangVertex : EShLangFragment);
    std::string checked = source;
    if (version == 100) {
        // GL gets the loops as written.
        checked = lastOfConstSequences(postfixLoopSteps(source));
    } else {
        checked = switchesEndInStatements(checked);
    }
    // GLSL ES 1.00's gl_FragData reaches every draw buffer once WEBGL_draw_buffers is enabled
    // (the context renames the directive where it is not): glslang sizes it by its resources
    // and knows no directive for it.
    bool drawBuffers = false;
    if (version == 100)
        checked = withoutExtensionDirective(checked, "GL_EXT_draw_buffers", drawBuffers);
    // With the extension, gl_FragData takes a loop's index as other arrays do (glslang takes
    // only constants for it): the check reads it as an array of the shader's own, unless the
    // shader also writes gl_FragColor, which glslang refuses as it should.
    const bool ownFragData = drawBuffers && type == GL_FRAGMENT_SHADER && containsWord(checked, "gl_FragData")
        && !containsWord(checked, "gl_FragColor");
    if (ownFragData)
        checked = renameBuiltins(checked, { "gl_FragData" });
    // OES_sample_variables' built-ins: glslang declares them from GLSL ES 3.10 on only, so a
    // 3.00 fragment shader that enables the extension is checked against stand-ins of the
    // same types.
    bool sampleVariables = false;
    if (version == 300 && type == GL_FRAGMENT_SHADER) {
        withoutExtensionDirective(checked, "GL_OES_sample_variables", sampleVariables);
        if (sampleVariables)
            checked = renameBuiltins(checked,
                { "gl_SampleID", "gl_SamplePosition", "gl_SampleMaskIn", "gl_SampleMask", "gl_NumSamples",
                    "gl_MaxSamples" });
    }
    // GL_EXT_clip_cull_distance's built-ins (a WebGL 2 shader names them through
    // WEBGL_clip_cull_distance's directive, renamed for GL): glslang declares them for desktop
    // GL only, so a 3.00 shader that enables the extension is checked against stand-ins. The
    // driver's 3.0 contexts have no cull distances: gl_CullDistance stays undeclared.
    bool clipCullDistance = false;
    if (version == 300) {
        checked = withoutExtensionDirective(checked, "GL_EXT_clip_cull_distance", clipCullDistance);
        if (clipCullDistance)
            checked = renameBuiltins(
                checked, { "gl_ClipDistance", "gl_MaxClipDistances", "gl_MaxCombinedClipAndCullDistances" });
    }
    checked = foldableMatrixCompMult(checked);
    const char* text = checked.c_str();
    const int length = static_cast<int>(checked.size());
    shader.setStringsWithLengths(&text, &length, 1);
    std::string preamble;
    if (version == 300 && limits.clipCullDistance)
        preamble += "#define GL_EXT_clip_cull_distance 1\n";
    if (sampleVariables) {
        preamble += "const lowp int webgl_SampleID = 0;\n"
                    "const mediump vec2 webgl_SamplePosition = vec2(0.5);\n"
                    "const highp int webgl_SampleMaskIn[1] = int[1](0);\n"
                    "highp int webgl_SampleMask[1];\n"
                    "const lowp int webgl_NumSamples = 1;\n"
                    "const mediump int webgl_MaxSamples = 4;\n";
    }
    if (clipCullDistance) {
        preamble += "highp float webgl_ClipDistance[8];\n"
                    "const mediump int webgl_MaxClipDistances = 8;\n"
                    "const mediump int webgl_MaxCombinedClipAndCullDistances = 8;\n";
    }
    if (!preamble.empty())
        shader.setPreamble(preamble.c_str());
    // Global initializers need not be constant expressions in WebGL 1 (see
    // globalInitializerFault for what they may read).
    if (version == 100) {
        shader.setPreamble(ownFragData
                ? "#extension GL_EXT_shader_non_constant_global_initializers : enable\n"
                  "#define GL_EXT_draw_buffers 1\nmediump vec4 webgl_FragData[gl_MaxDrawBuffers];\n"
                : limits.drawBuffersExtension
                ? "#extension GL_EXT_shader_non_constant_global_initializers : enable\n"
                  "#define GL_EXT_draw_buffers 1\n"
                : "#extension GL_EXT_shader_non_constant_global_initializers : enable\n");
    }
    if (!shader.parse(&resources, 100, EEsProfile, false, false, EShMsgDefault)) {
        check.log = shader.getInfoLog();
        return check;
    }
    // WebGL 2.0 lays every uniform block out as std140: the packed and shared layouts are
    // refused. (glslang's tree cannot tell a written `shared` from its own default.)
    const std::string_view layout = version == 300 ? sharedOrPackedLayout(checked) : std::string_view();
    if (!layout.empty()) {
        check.log = "ERROR: 0:0: '" + std::string(layout) + "' : layout qualifier not supported in WebGL\n";
        return check;
    }
    if (version == 100) {
        const GlobalInitializerFault fault = globalInitializerFault(shader.getIntermediate()->getTreeRoot());
        if (!fault.what.empty()) {
            check.log = logLine(fault.at,
                "a global variable's initializer holds " + fault.what
                    + " which only a constant expression, a uniform or another global may be");
            return check;
        }
        check.deferredGlobals = fault.deferred;
    }
    const TreeMeasure measure
        = measureTree(shader.getIntermediate()->getTreeRoot(), version == 300 ? &checked : nullptr);
    if (!measure.unsupported.empty()) {
        check.log = logLine(measure.unsupportedAt, measure.unsupported);
        return check;
    }
    if (!measure.tooLargeVariable.empty()) {
        check.log = logLine(measure.tooLargeAt,
            "'" + measure.tooLargeVariable
                + "' : Size of declared private variable exceeds implementation-defined limit");
        return check;
    }
    if (!measure.tooDeepStruct.empty()) {
        check.log = logLine(measure.tooDeepStructAt,
            "'" + measure.tooDeepStruct + "' : structures nest deeper than the allowed "
                + std::to_string(kMaxStructNesting) + " levels");
        return check;
    }
    if (measure.expressionDepth > ShaderBounds::kMaxExpressionDepth) {
        check.log = logLine(measure.deepestAt, "Expression too complex.");
        return check;
    }
    if (!measure.tooDeepCallChainIn.empty()) {
        check.log = "ERROR: Call stack too deep (larger than " + std::to_string(ShaderBounds::kMaxCallDepth)
            + ") in function: " + measure.tooDeepCallChainIn + "\n";
        return check;
    }
    if (measure.inliningTooLarge) {
        check.log = "ERROR: Shader too complex: its functions called from main make more than "
            + std::to_string(ShaderBounds::kMaxInlinedNodes) + " operations\n";
        return check;
    }
    const int vectors
        = type == GL_VERTEX_SHADER ? limits.vertexUniformVectors : limits.fragmentUniformVectors;
    if (!packsIntoRows(measure.uniforms, vectors)) {
        check.log = "ERROR: too many uniforms: they do not fit the " + std::to_string(vectors)
            + " uniform vectors of the " + (type == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader\n";
        return check;
    }
    if (type == GL_FRAGMENT_SHADER) {
        check.outputs = fragmentOutputs(*shader.getIntermediate(), limits.drawBuffers, drawBuffers);
        // More than one output: each names its location.
        if (check.outputs.size() > 1
            && std::any_of(check.outputs.begin(), check.outputs.end(),
                [](const FragmentOutput& output) { return !output.explicitLocation; })) {
            check.outputs.clear();
            check.log
                = "ERROR: 0:0: must explicitly specify all locations when using multiple fragment outputs\n";
            return check;
        }
    }
    if (version == 100)
        check.varyings = measure.varyings;
    else
        check.blockMembers = measure.blockMembers;
    check.passed = true;
    return check;
}

// The later keywords of hideLaterKeywords (GLSL ES 1.00's own keywords and reserved words,
// which stay errors, are not among them).
bool isLaterKeyword(std::string_view word)
{
    static const std::unordered_set<std::string_view> kWords = { "case", "uint", "uvec2", "uvec3", "uvec4",
        "mat2x2", "mat2x3", "mat2x4", "mat3x2", "mat3x3", "mat3x4", "mat4x2", "mat4x3", "mat4x4", "dmat2",
        "dmat3", "dmat4", "dmat2x2", "dmat2x3", "dmat2x4", "dmat3x2", "dmat3x3", "dmat3x4", "dmat4x2",
        "dmat4x3", "dmat4x4", "samplerCubeShadow", "sampler1DArray", "sampler2DArray", "sampler1DArrayShadow",
        "sampler2DArrayShadow", "isampler1D", "isampler2D", "isampler3D", "isamplerCube", "isampler1DArray",
        "isampler2DArray", "usampler1D", "usampler2D", "usampler3D", "usamplerCube", "usampler1DArray",
        "usampler2DArray", "isampler2DRect", "usampler2DRect", "samplerBuffer", "isamplerBuffer",
        "usamplerBuffer", "sampler2DMS", "isampler2DMS", "usampler2DMS", "sampler2DMSArray",
        "isampler2DMSArray", "usampler2DMSArray", "samplerCubeArray", "samplerCubeArrayShadow",
        "isamplerCubeArray", "usamplerCubeArray", "image1D", "iimage1D", "uimage1D", "image2D", "iimage2D",
        "uimage2D", "image3D", "iimage3D", "uimage3D", "image2DRect", "iimage2DRect", "uimage2DRect",
        "imageCube", "iimageCube", "uimageCube", "imageBuffer", "iimageBuffer", "uimageBuffer",
        "image1DArray", "iimage1DArray", "uimage1DArray", "image2DArray", "iimage2DArray", "uimage2DArray",
        "imageCubeArray", "iimageCubeArray", "uimageCubeArray", "image2DMS", "iimage2DMS", "uimage2DMS",
        "image2DMSArray", "iimage2DMSArray", "uimage2DMSArray", "atomic_uint", "common", "partition",
        "active", "filter", "resource", "row_major", "length",
        // GLSL ES 3.00's keywords and built-in functions, which a shader translated into it
        // (translateToEssl300) may not declare.
        "centroid", "smooth", "layout", "texture", "textureProj", "textureLod", "textureProjLod",
        "textureGrad", "textureProjGrad", "textureOffset", "textureProjOffset", "textureLodOffset",
        "textureProjLodOffset", "textureGradOffset", "textureProjGradOffset", "textureSize", "texelFetch",
        "texelFetchOffset", "round", "roundEven", "trunc", "sinh", "cosh", "tanh", "asinh", "acosh", "atanh",
        "modf", "isnan", "isinf", "floatBitsToInt", "floatBitsToUint", "intBitsToFloat", "uintBitsToFloat",
        "packSnorm2x16", "unpackSnorm2x16", "packUnorm2x16", "unpackUnorm2x16", "packHalf2x16",
        "unpackHalf2x16", "outerProduct", "transpose", "determinant", "inverse" };
    // Most of a shader's words are none of them: the lengths of the words of each first
    // letter rule them out before a lookup.
    static const std::array<uint32_t, 128> kLengths = [] {
        std::array<uint32_t, 128> lengths {};
        for (std::string_view known : kWords)
            lengths[static_cast<unsigned char>(known[0]) & 127] |= uint32_t(1) << known.size();
        return lengths;
    }();
    if (word.empty() || word.size() >= 32
        || !(kLengths[static_cast<unsigned char>(word[0]) & 127] >> word.size() & 1))
        return false;
    return kWords.count(word) != 0;
}

constexpr std::string_view kHiddenPrefix = "webgl_";

// Every whole word of `source` for which `rename(word, end)` holds gets `prefix` before it.
template <typename Rename>
std::string prefixWords(const std::string& source, std::string_view prefix, Rename rename)
{
    return mapWords(source, [&](std::string_view word, size_t end, std::string& out) {
        // A number's letters (1e5, 0x1F) are no word.
        if (!std::isdigit(static_cast<unsigned char>(word[0])) && rename(word, end))
            out += prefix;
        out.append(word);
    });
}

// glslang declares the functions of an extension of desktop GLSL (integer functions: average,
// addSaturate, ...) in GLSL ES 3.00 too, where a shader may then not declare its own of those
// names; browsers take such shaders (three.js declares `average`). For glslang's check they are
// renamed, whole words only, into the reserved webgl_ names no page's shader can use itself
// (the lexical rules, which run first, refuse them); GL compiles the page's own source.
std::string hideDesktopBuiltins(const std::string& source)
{
    static const std::unordered_set<std::string_view> kNames
        = { "average", "averageRounded", "addSaturate", "subtractSaturate", "multiply32x16",
              "countLeadingZeros", "countTrailingZeros", "absoluteDifference" };
    return prefixWords(
        source, kHiddenPrefix, [](std::string_view word, size_t) { return kNames.count(word) != 0; });
}

} // namespace

bool packsIntoRows(std::vector<PackedVariable> variables, int available)
{
    // The widest first; of one width, the one of most rows first.
    std::stable_sort(
        variables.begin(), variables.end(), [](const PackedVariable& a, const PackedVariable& b) {
            return a.columns != b.columns ? a.columns > b.columns : a.rows > b.rows;
        });
    // Four columns: whole rows from the top.
    long long top = 0;
    for (const PackedVariable& variable : variables) {
        if (variable.columns == 4)
            top += variable.rows;
    }
    if (top > available)
        return false;
    // Three columns: the rows below, column 3 of each left free.
    long long threeRows = 0;
    for (const PackedVariable& variable : variables) {
        if (variable.columns == 3)
            threeRows += variable.rows;
    }
    if (top + threeRows > available)
        return false;
    const long long firstFree = top + threeRows;
    // Two columns: columns 0 and 1 of the free rows from the top down, then columns 2 and 3
    // from the bottom up.
    long long left = 0;
    long long right = 0;
    const long long free = available - firstFree;
    for (const PackedVariable& variable : variables) {
        if (variable.columns != 2)
            continue;
        if (left + variable.rows <= free)
            left += variable.rows;
        else if (right + variable.rows <= free)
            right += variable.rows;
        else
            return false;
    }
    // One column: each goes to the top of the free rows of the column they fit most tightly
    // (the first such column on a tie). Every column's free rows stay one run.
    struct Run {
        long long from;
        long long to;
    };
    Run columns[4] = { { firstFree + left, available }, { firstFree + left, available },
        { firstFree, available - right }, { top, available - right } };
    for (const PackedVariable& variable : variables) {
        if (variable.columns != 1)
            continue;
        Run* best = nullptr;
        for (Run& column : columns) {
            const long long size = column.to - column.from;
            if (size >= variable.rows && (!best || size < best->to - best->from))
                best = &column;
        }
        if (!best)
            return false;
        best->from += variable.rows;
    }
    return true;
}

bool varyingsPack(
    const std::vector<ShaderVarying>& vertex, const std::vector<ShaderVarying>& fragment, int vectors)
{
    std::unordered_set<std::string_view> declared;
    for (const ShaderVarying& varying : vertex)
        declared.insert(varying.name);
    std::vector<PackedVariable> packed;
    for (const ShaderVarying& varying : fragment) {
        if (varying.used && declared.count(varying.name))
            packed.push_back(varying.packing);
    }
    return packsIntoRows(std::move(packed), vectors);
}

std::string blockPrecisionMismatch(
    const std::vector<BlockMemberPrecision>& vertex, const std::vector<BlockMemberPrecision>& fragment)
{
    std::unordered_map<std::string_view, int> precisions;
    for (const BlockMemberPrecision& member : vertex)
        precisions.emplace(member.name, member.precision);
    for (const BlockMemberPrecision& member : fragment) {
        auto found = precisions.find(member.name);
        if (found != precisions.end() && found->second != member.precision)
            return member.name;
    }
    return {};
}

std::string hideLaterKeywords(const std::string& source)
{
    const VersionLine line = versionLine(source);
    if (line.found && line.version == 300)
        return source;
    return prefixWords(source, kHiddenPrefix, [&](std::string_view word, size_t end) {
        if (!isLaterKeyword(word))
            return false;
        if (word != "length")
            return true;
        const size_t next = source.find_first_not_of(" \t\r\n", end);
        return next == std::string::npos || source[next] != '(';
    });
}

std::string replaceWord(const std::string& source, std::string_view word, std::string_view replacement)
{
    if (source.find(word) == std::string::npos)
        return source;
    return mapWords(source, [&](std::string_view found, size_t, std::string& out) {
        out.append(found == word ? replacement : found);
    });
}

std::string glVariableName(const std::string& pageName)
{
    return prefixWords(
        pageName, kHiddenPrefix, [](std::string_view word, size_t) { return isLaterKeyword(word); });
}

std::string pageVariableName(const std::string& glName)
{
    std::string out;
    out.reserve(glName.size());
    for (size_t i = 0; i < glName.size();) {
        const bool wordStart = i == 0 || !isWordChar(glName[i - 1]);
        if (wordStart && glName.compare(i, kHiddenPrefix.size(), kHiddenPrefix) == 0) {
            size_t end = i + kHiddenPrefix.size();
            while (end < glName.size() && isWordChar(glName[end]))
                ++end;
            const std::string_view word(
                glName.data() + i + kHiddenPrefix.size(), end - i - kHiddenPrefix.size());
            if (isLaterKeyword(word)) {
                out.append(word);
                i = end;
                continue;
            }
        }
        out += glName[i++];
    }
    return out;
}

ShaderCheck checkShaderSource(
    GLenum type, const std::string& source, ShaderRules rules, const ShaderLimits& limits)
{
    ShaderCheck check;
    const VersionLine line = versionLine(source);
    const bool essl3 = line.found && line.version == 300 && line.profile == "es";
    if (line.found && !(line.version == 100 && line.profile.empty())
        && !(essl3 && rules == ShaderRules::WebGL2)) {
        check.log = "ERROR: 0:0: unsupported shader version\n";
        return check;
    }
    ShaderMacroBound bound
        = boundMacroExpansion(source, ShaderBounds::kMaxTokens, ShaderBounds::kMaxMacroNesting);
    if (bound.argumentsLeaveAnExpansion && bound.error.empty()) {
        // glslang's preprocessor recurses without end on these, browsers expand them: the
        // front ends get the source expanded here.
        bound = boundMacroExpansion(
            source, ShaderBounds::kMaxTokens, ShaderBounds::kMaxMacroNesting, /* expandSource */ true);
        if (bound.error.empty() && bound.conditional) {
            // AD-HOC: conditions are not evaluated here, so such a source is refused.
            check.log = "ERROR: 0:0: a macro's arguments run past the end of the macro that produced "
                        "its name\n";
            return check;
        }
    }
    if (!bound.error.empty()) {
        check.log = "ERROR: 0:0: " + bound.error + "\n";
        return check;
    }
    const std::string& checked = bound.expandedSource.empty() ? source : bound.expandedSource;
    // The longest expressions (of pages probing the limits) are refused before glslang builds
    // them; the chain is twice the bound long, which no miscounted operator brings it under.
    if (!essl3 && bound.expandedSource.empty()) {
        if (const int line = longAdditiveChain(checked, 2 * ShaderBounds::kMaxExpressionDepth)) {
            check.log = "ERROR: 0:" + std::to_string(line) + ": Expression too complex.\n";
            return check;
        }
    }
    const bool ran = runOnShaderStack([&] {
        const bool outside = checked.find(kOutsideCharacterSet) != std::string::npos;
        const bool pageReserved = checked.find(kPageReservedPrefix) != std::string::npos;
        const bool doubleUnderscore = (essl3 && checked.find("__") != std::string::npos)
            || checked.find(kPageDoubleUnderscorePrefix) != std::string::npos;
        if (outside || pageReserved || doubleUnderscore) {
            const std::string preprocessed = preprocessedSource(type, checked, essl3 ? 300 : 100);
            // (A source the preprocessor refuses is refused below, with the preprocessor's message.)
            if (const int line = outside ? keptOutsideCharacters(preprocessed) : 0) {
                check.passed = false;
                check.log = "ERROR: 0:" + std::to_string(line)
                    + ": a character outside the shading language's character set\n";
                return;
            }
            if (const auto [name, line] = keptPageReservedName(preprocessed); !name.empty()) {
                check.passed = false;
                check.log = "ERROR: 0:" + std::to_string(line) + ": '" + name
                    + "': names beginning with webgl_ are reserved\n";
                return;
            }
            if (const auto [name, line] = doubleUnderscore ? keptDoubleUnderscore(preprocessed, essl3)
                                                           : std::pair<std::string, int> {};
                !name.empty()) {
                check.passed = false;
                check.log = "ERROR: 0:" + std::to_string(line) + ": '" + name
                    + "': names with two underscores in a row are reserved\n";
                return;
            }
        }
        check = essl3 ? parseAndMeasure(type, hideDesktopBuiltins(checked), 300, limits)
                      : parseAndMeasure(type, checked, 100, limits);
    });
    if (!ran) {
        check.passed = false;
        check.log = "ERROR: 0:0: out of resources to check the shader\n";
    }
    if (check.passed)
        check.expandedSource = std::move(bound.expandedSource);
    return check;
}

} // namespace vesko
