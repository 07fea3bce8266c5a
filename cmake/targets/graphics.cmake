# Graphics: images (decoding, encoding, data URLs), the image registry and texture memory
# manager, the drawing buffer and splash, the rendering-context base and canvas render targets,
# and the script face of images.

# The splash logo is our own picture, rendered from a small description at build time.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(VESKO_LOGO_CPP ${CMAKE_BINARY_DIR}/generated/rt2/graphics/VeskoLogo.cpp)
add_custom_command(
  OUTPUT ${VESKO_LOGO_CPP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/rt2/graphics
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/gen_logo.py
          ${PROJECT_SOURCE_DIR}/tools/logo/vesko_logo.json ${VESKO_LOGO_CPP}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/gen_logo.py ${PROJECT_SOURCE_DIR}/tools/logo/vesko_logo.json
  COMMENT "Rendering the splash logo"
  VERBATIM)

vesko_add_library(vesko_graphics
  SOURCES
    rt2/graphics/CanvasCompositor.cpp
    rt2/graphics/CanvasRenderTarget.cpp
    rt2/graphics/DrawingBuffer.cpp
    rt2/graphics/DrawingBufferProgram.cpp
    rt2/graphics/Image.cpp
    rt2/graphics/ImageCache.cpp
    rt2/graphics/ImageCodec.cpp
    rt2/graphics/ImageSystem.cpp
    rt2/graphics/RenderingContext.cpp
    rt2/graphics/SvgImage.cpp
    rt2/graphics/VeskoSplash.cpp
    rt2/script/bindings/graphics/ImageBinding.cpp
    ${VESKO_LOGO_CPP}
  DEPS
    vesko_page
    vesko_script
    vesko_gl
    vesko_core
    vesko_stb_headers
    PkgConfig::PNG
    PkgConfig::ZLIB)

vesko_add_tests(vesko_graphics_tests
  SOURCES
    tests/rt2/graphics/DrawingBufferTest.cpp
    tests/rt2/script/bindings/graphics/ImageBindingTest.cpp
    tests/rt2/graphics/ImageCacheTest.cpp
    tests/rt2/graphics/ImageCodecTest.cpp
    tests/rt2/graphics/ImageLoadTest.cpp
    tests/rt2/graphics/PngFixtures.cpp
    tests/rt2/graphics/RenderTargetTest.cpp
    tests/rt2/graphics/SplashTest.cpp
  DEPS
    vesko_graphics
    vesko_test_gl
    vesko_test_script
    vesko_stb)
if(TARGET vesko_graphics_tests)
  # GCC 12 at -O3 reads the inlined vector appends of the PNG writer as over-reads (it is
  # wrong: each append copies what the source holds).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    set_source_files_properties(tests/rt2/graphics/PngFixtures.cpp PROPERTIES COMPILE_OPTIONS -Wno-stringop-overread)
  endif()
endif()

vesko_add_bench(vesko_graphics_bench
  SOURCES
    bench/graphics_bench.cpp
  DEPS
    vesko_graphics
    vesko_stb
    PkgConfig::PNG)
