# The platform's compositor: the application's windows laid over the game's captured frames
# (screenshots, the desktop window), drawn on the CPU with the project's text stack.
vesko_add_library(vesko_platform_compositor
  SOURCES
    platform/compositor/TextPainter.cpp
    platform/compositor/ViewCompositor.cpp
  DEPS
    vesko_platform_ui
    vesko_platform_text
    vesko_platform_gl
    vesko_platform)

vesko_add_tests(vesko_platform_compositor_tests
  SOURCES
    tests/platform/compositor/ViewCompositorTest.cpp
  DEPS
    vesko_platform_compositor
    vesko_test_fonts)

# Per-pixel work: optimised in every build (a debug build at -O0 spends a third of a second on
# one full-screen blend, which would stall the frames it is laid over).
target_compile_options(vesko_platform_compositor PRIVATE -O2)
