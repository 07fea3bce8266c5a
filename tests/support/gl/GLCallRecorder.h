#pragma once

#include <GLES2/gl2.h>
#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/gl/GLApi.h"

namespace vesko::test {

// One GL call: the GL function's name and its arguments as numbers (pointers as addresses).
struct GLCall {
    std::string name;
    std::vector<double> args;

    std::string text() const;
    friend bool operator==(const GLCall&, const GLCall&) = default;
};

void PrintTo(const GLCall& call, std::ostream* out);

template <typename T> double glCallArg(T value)
{
    if constexpr (std::is_pointer_v<T>)
        return static_cast<double>(reinterpret_cast<uintptr_t>(value));
    else
        return static_cast<double>(value);
}

// glCall("glBindBuffer", GL_ARRAY_BUFFER, 3): an expected call for comparisons.
template <typename... Args> GLCall glCall(std::string name, Args... args)
{
    return GLCall { std::move(name), { glCallArg(args)... } };
}

// Records every call made through the runtime's GL table while it lives, passing each on
// to the real GL, and lets a test decide what the next glGetError calls return. Brings the
// EGL display up first so that entries loaded with it are in place. One at a time.
class GLCallRecorder {
public:
    GLCallRecorder();
    ~GLCallRecorder();
    GLCallRecorder(const GLCallRecorder&) = delete;
    GLCallRecorder& operator=(const GLCallRecorder&) = delete;

    const std::vector<GLCall>& calls() const { return m_calls; }
    std::vector<std::string> names() const;
    // The calls with the given name, in order.
    std::vector<GLCall> callsNamed(std::string_view name) const;
    size_t count(std::string_view name) const;
    void clear() { m_calls.clear(); }

    // The next glGetError calls return these, in order, before GL is asked again.
    void injectError(GLenum error) { m_injectedErrors.push_back(error); }

    // Used by the installed entries.
    static GLCallRecorder* active();
    void record(const char* name, std::vector<double> args);
    bool takeInjectedError(GLenum& error);

private:
    platform::GLApi m_saved;
    std::vector<GLCall> m_calls;
    std::deque<GLenum> m_injectedErrors;
};

} // namespace vesko::test
