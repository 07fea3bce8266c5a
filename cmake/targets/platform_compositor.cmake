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

if(VESKO_BUILD_TESTS)
  # Golden pictures of screens: the visible windows drawn by the compositor over a plain frame,
  # compared pixel by pixel with reviewed PNGs under tests/golden/.
  add_library(vesko_test_pictures STATIC tests/support/pictures/ScreenPicture.cpp)
  target_link_libraries(vesko_test_pictures
    PUBLIC vesko_options vesko_platform_compositor vesko_test_support GTest::gtest
    PRIVATE vesko_test_fonts PkgConfig::PNG)
endif()

vesko_add_tests(vesko_platform_compositor_tests
  SOURCES
    tests/platform/compositor/ScreenPicturesTest.cpp
    tests/platform/compositor/ViewCompositorTest.cpp
  DEPS
    vesko_platform_compositor
    vesko_test_fonts
    vesko_test_pictures
    vesko_test_ui)

# Per-pixel work: optimised in every build (a debug build at -O0 spends a third of a second on
# one full-screen blend, which would stall the frames it is laid over).
target_compile_options(vesko_platform_compositor PRIVATE -O2)
