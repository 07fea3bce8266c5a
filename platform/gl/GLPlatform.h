#pragma once

#include <EGL/egl.h>

namespace platform {

// The one EGL display of the process, on Mesa's surfaceless platform: there is no window
// system, every drawable is a framebuffer object. Brought up on first use, kept until exit.
// MESA_GLES_VERSION_OVERRIDE is set to 3.0 when the program loads (unless the environment sets
// it): every context is an OpenGL ES 3.0 one, as WebGL 2 needs, and none offers more (Mesa's
// 3.2 would accept shaders and formats no WebGL accepts). Mesa reads the variable once per
// process, so contexts cannot differ in version: WebGL 1 keeps OpenGL ES 2's rules in its own
// layer (GLSL ES 1.00 only, its formats, framebuffer completeness, its extension list), as
// browsers do on ES 3 drivers.
// EGL_NO_DISPLAY when EGL cannot be brought up; the reason is logged once.
// After startGLBringUp, the first call waits for the worker's display instead.
EGLDisplay glDisplay();

// Starts bringing the display up on a worker thread, with the first context of the process
// made there too (without a config, as every context is; never made current there), so that
// Mesa's start overlaps what the caller does meanwhile. The first glDisplay() call (and with it
// the first context made) joins the worker and takes over its display and context. Call it on
// the main thread, before any other GL use, and after the process's own changes to the
// environment: Mesa reads the environment on the worker, and setenv elsewhere would race with
// it. While the worker loads Mesa's libraries it holds the loader's locks: a thread started
// meanwhile (or a first use of a library's thread-local storage) waits for them, so the
// caller starts its threads first. A second call, or one after the display came up, does
// nothing. A worker still running when the process exits is joined then.
// With a screen size, the worker also gives its context the screen's renderbuffers (see
// takeEarlyRenderbuffers).
void startGLBringUp(int screenWidth = 0, int screenHeight = 0);

// The screen's renderbuffers the worker made in its context, with storage of the screen size it
// was given, so that allocating (and clearing) their memory happened beside the caller's work:
// the colour one (RGBA8), and the packed depth-stencil one (DEPTH24_STENCIL8) unless a thread
// already waited for the display when the worker got to it (the worker is then on the caller's
// path, and the depth-stencil storage waits for the screen's first layout). Giving them storage
// of the same format and size again changes nothing. A zero name for one there is not.
struct EarlyRenderbuffers {
    unsigned color { 0 };
    unsigned depthStencil { 0 };
    int width { 0 };
    int height { 0 };
};

// The worker's renderbuffers, once, for the context it made (the one takeEarlyGLContext gave):
// none for any other context. Joins the worker first.
EarlyRenderbuffers takeEarlyRenderbuffers(EGLContext context);

// Whether the bring-up worker has ended (tests wait for it); false when none was started.
bool glBringUpFinished();

// Whether the display was asked for already (brought up, or being brought up by the first
// glDisplay() call). Until then no context can exist, so none can be current.
bool glDisplayRequested();

// The context the worker made, once; EGL_NO_CONTEXT when there is none (no worker, its context
// was taken already, or it failed). Joins the worker first.
EGLContext takeEarlyGLContext();

// The window system the display is brought up on. None: Mesa's surfaceless platform, the
// default, which needs no display server. X11: the X server named by $DISPLAY (a connection of
// EGL's own), for a desktop window whose surface the screen is shown in without a read-back;
// contexts still draw without a surface there, so what they draw is the same as headless.
enum class GLWindowSystem { None, X11 };

// Asks for the display on `system`, before any GL use (before startGLBringUp and the first
// glDisplay call); later calls change nothing. When the window system cannot be brought up the
// display falls back to the surfaceless one and glWindowSystem() says so.
void useGLWindowSystem(GLWindowSystem system);
// The window system the display came up on (brings it up).
GLWindowSystem glWindowSystem();

// A new OpenGL ES context (3.0, see above) on the display, without a config, in shareWith's share group
// (EGL_NO_CONTEXT: a new group); robust when the display allows it. EGL_NO_CONTEXT on failure.
EGLContext createGLContext(EGLContext shareWith);

// Whether contexts are created with robust buffer access (out-of-range reads from buffers
// return zeros instead of touching other memory).
bool glRobustAccess();

// Whether the display came up, so that contexts can be made.
bool glAvailable();

} // namespace platform
