#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vesko {

// What a shader's source becomes once its macros are expanded, measured without building it:
// a few hundred bytes of nested macros can expand to billions of tokens, which the
// shading-language front ends would build in full before any other limit applies.
struct ShaderMacroBound {
    // Empty when the expansion stayed inside the bounds; otherwise why it did not.
    std::string error;
    // The tokens of the expanded source (all of them when nothing stopped the count).
    size_t tokens { 0 };
    // A function-like macro's arguments ran on past the end of the macro expansion the
    // macro's name came from. The preprocessor's rules make such a source expand finitely,
    // but glslang's preprocessor recurses on it without end; the count stops there.
    bool argumentsLeaveAnExpansion { false };
    // With `expandSource`: the source with its macros expanded and their definitions gone,
    // line for line, unless a bound stopped it or `conditional` is set.
    std::string expandedSource;
    // The source has conditional directives, which the expansion does not evaluate.
    bool conditional { false };
};

// Expands the source's macros as the preprocessor does (every conditional branch is taken, so
// the count errs on the large side) and stops at `maxTokens` tokens or `maxNesting` macro
// calls nested in arguments. With `expandSource` it also follows arguments out of expansions
// and writes the expanded source.
ShaderMacroBound boundMacroExpansion(
    std::string_view source, size_t maxTokens, int maxNesting, bool expandSource = false);

} // namespace vesko
