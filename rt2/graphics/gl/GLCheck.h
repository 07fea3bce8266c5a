#pragma once

#include <GLES2/gl2.h>
#include <type_traits>

namespace vesko {

// "GL_INVALID_ENUM" and so on; "GL_NO_ERROR" for 0, "unknown" for anything else.
const char* glErrorName(GLenum error);

// Reads every pending GL error and logs each one with the call and place that raised it.
// Returns the first error, GL_NO_ERROR when none was pending.
GLenum checkGLError(const char* call, const char* file, int line);

template <typename Call> auto glChecked(Call&& call, const char* text, const char* file, int line)
{
    if constexpr (std::is_void_v<decltype(call())>) {
        call();
        checkGLError(text, file, line);
    } else {
        auto result = call();
        checkGLError(text, file, line);
        return result;
    }
}

} // namespace vesko

// GL_CHECK(GLState::bindTexture(GL_TEXTURE_2D, name)): in debug builds, logs any GL error
// the call raised, naming the call and the error; in release builds, the bare call.
// Reading an error clears it, so only the runtime's own set-up calls are checked: never
// calls whose errors a game may still ask for.
#ifdef NDEBUG
#define GL_CHECK(call) (call)
#else
#define GL_CHECK(call) ::vesko::glChecked([&] { return call; }, #call, __FILE__, __LINE__)
#endif
