# OpenGL ES 2 through EGL on Mesa's surfaceless platform (or an X server's, for a desktop
# window's surface, and the X server's shared memory a window's picture is put through; libX11
# and libXext are opened at run time, only for a window): display, contexts, layers.
vesko_add_library(vesko_platform_gl
  SOURCES
    platform/gl/EAGLContext.cpp
    platform/gl/EAGLLayer.cpp
    platform/gl/GLApi.cpp
    platform/gl/GLPlatform.cpp
    platform/gl/GLWindowSurface.cpp
    platform/gl/PngWriter.cpp
    platform/gl/WindowPixels.cpp
    platform/gl/X11WindowImage.cpp
  DEPS
    vesko_platform
    PkgConfig::EGL
    PkgConfig::GLESV2
    PkgConfig::PNG)

# Per-pixel work: optimised in every build (at -O0 shrinking a window's frame costs more than
# the frame, and a debug window falls behind its game).
set_source_files_properties(platform/gl/WindowPixels.cpp PROPERTIES COMPILE_OPTIONS -O2)

vesko_add_tests(vesko_platform_gl_tests
  SOURCES
    tests/platform/gl/EAGLContextTest.cpp
    tests/platform/gl/WindowPixelsTest.cpp
  DEPS
    vesko_platform_gl
    PkgConfig::PNG)
