# GL contexts, screen metrics, the GL state mirror and its call wrappers.
vesko_add_library(vesko_gl
  SOURCES
    rt2/core/gl/GLContext.cpp
    rt2/core/gl/ScreenGLContext.cpp
    rt2/core/gl/ScreenMetrics.cpp
    rt2/core/gl/Shared2dContext.cpp
    rt2/graphics/gl/GLCheck.cpp
    rt2/graphics/gl/GLFramebufferScope.cpp
    rt2/graphics/gl/GLState.cpp
  DEPS
    vesko_core
    vesko_platform_gl)

if(VESKO_BUILD_TESTS)
  # Headless GL fixtures for every graphics test: the screen context fixture, the GL call
  # recorder, the mirror checker, pixel read-back and failure images.
  add_library(vesko_test_gl STATIC
    tests/support/gl/GLCallRecorder.cpp
    tests/support/gl/GLMirrorCheck.cpp
    tests/support/gl/GLPixels.cpp
    tests/support/gl/GLTest.cpp)
  target_link_libraries(vesko_test_gl PUBLIC vesko_options vesko_gl vesko_test_support GTest::gtest PRIVATE PkgConfig::PNG)
endif()

vesko_add_tests(vesko_gl_tests
  SOURCES
    tests/rt2/core/gl/GLContextTest.cpp
    tests/rt2/core/gl/ScreenMetricsTest.cpp
    tests/rt2/graphics/gl/GLStateTest.cpp
  DEPS
    vesko_gl
    vesko_test_gl)
