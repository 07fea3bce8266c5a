#pragma once

#include <cstddef>
#include <functional>

namespace vesko {

// The shading-language front ends (glslang's, and GL's own compiler and linker) walk a shader's
// syntax tree recursively, a few frames per nesting level. A script's shader may nest as deep
// as its expression chains are long, far beyond what the main thread's stack holds, so that
// work runs on a thread of its own with a stack sized for the deepest shader the limits let
// through. The pages of that stack are only committed as they are touched.
constexpr size_t kShaderStackBytes = size_t(1) << 30;

// Runs `work` to its end on the thread with a stack of kShaderStackBytes (one, started at the
// first call and kept: calls from several threads take turns) and returns when it has. False,
// with `work` not run, when no such thread could be started.
[[nodiscard]] bool runOnShaderStack(const std::function<void()>& work);

// The same for GL calls: the EGL context current on the calling thread is current on the
// shader thread while `work` runs, and current here again afterwards. False, with `work` not
// run, when the context could not be moved.
[[nodiscard]] bool runGLOnShaderStack(const std::function<void()>& work);

} // namespace vesko
