#pragma once

#include <gtest/gtest.h>

namespace vesko {
class GLState;
}

namespace vesko::test {

enum class MirrorCheck {
    // Every field must match GL: texture names of the units in use (0 included) and every
    // field of every vertex attribute.
    Strict,
    // What a state switch guarantees: texture names recorded as 0 ("none recorded") and
    // the pointer fields of disabled attributes are not compared, since a switch leaves
    // the previous state's values there.
    AfterSwitch,
};

// Compares every field of the mirror with what glGet says about the current GL context.
// The mirror must belong to the context that is current. Restores what it changes to ask
// (the active texture unit). Lists every mismatch on failure.
::testing::AssertionResult mirrorMatchesGL(const GLState& state, MirrorCheck mode = MirrorCheck::Strict);

// The current mirror against GL.
::testing::AssertionResult currentMirrorMatchesGL(MirrorCheck mode = MirrorCheck::Strict);

} // namespace vesko::test
