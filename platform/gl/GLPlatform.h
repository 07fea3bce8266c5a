#pragma once

#include <EGL/egl.h>

namespace platform {

// The one EGL display of the process, on Mesa's surfaceless platform: there is no window
// system, every drawable is a framebuffer object. Brought up on first use, kept until exit.
// Before that, MESA_GLES_VERSION_OVERRIDE is set to 2.0 (unless the environment sets it)
// so that contexts follow OpenGL ES 2 rules: framebuffer completeness, GLSL ES 1.00 as the
// shading language. (Mesa still compiles a shader whose first line asks for "#version 300
// es"; code that takes shaders from games checks that line itself.)
// EGL_NO_DISPLAY when EGL cannot be brought up; the reason is logged once.
EGLDisplay glDisplay();

// Whether contexts are created with robust buffer access (out-of-range reads from buffers
// return zeros instead of touching other memory).
bool glRobustAccess();

// Whether the display came up, so that contexts can be made.
bool glAvailable();

} // namespace platform
