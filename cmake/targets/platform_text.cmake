# The text stand-in: font faces and families (fontconfig with the runtime's own aliases),
# per-character fallback, shaping (HarfBuzz), rasterising and stroking (FreeType) and character
# and line-break boundaries (ICU). FreeType, HarfBuzz and fontconfig are opened with dlopen on
# first use (TextLibraries), not linked: only their headers are used here, so that the runner
# starts without them and a page that draws no text never loads them.
file(READ ${PROJECT_SOURCE_DIR}/platform/text/fonts.conf VESKO_FONTS_CONF)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/text/fonts.conf)
configure_file(${PROJECT_SOURCE_DIR}/platform/text/FontsConf.cpp.in
               ${PROJECT_BINARY_DIR}/generated/platform/text/FontsConf.cpp @ONLY)

vesko_add_library(vesko_platform_text
  SOURCES
    platform/text/FontCollection.cpp
    platform/text/FontFace.cpp
    platform/text/FreeTypeLibrary.cpp
    platform/text/GlyphCache.cpp
    platform/text/LineBreaks.cpp
    platform/text/TextFont.cpp
    platform/text/TextLibraries.cpp
    platform/text/Utf16Text.cpp
    ${PROJECT_BINARY_DIR}/generated/platform/text/FontsConf.cpp
  DEPS
    vesko_platform
    PkgConfig::ICU
    ${CMAKE_DL_LIBS})
target_include_directories(vesko_platform_text SYSTEM PUBLIC ${FREETYPE_INCLUDE_DIRS} ${HARFBUZZ_INCLUDE_DIRS}
                           ${FONTCONFIG_INCLUDE_DIRS})

# Test fixture: fontconfig pinned to the Debian fonts the tests measure.
if(VESKO_BUILD_TESTS OR VESKO_BUILD_BENCH)
  add_library(vesko_test_fonts STATIC tests/support/fonts/PinnedFonts.cpp)
  target_link_libraries(vesko_test_fonts PUBLIC vesko_options vesko_platform_text)
endif()

vesko_add_tests(vesko_platform_text_tests
  SOURCES
    tests/platform/text/LineBreaksTest.cpp
    tests/platform/text/TextFontTest.cpp
    tests/platform/text/Utf16TextTest.cpp
  DEPS
    vesko_platform_text
    vesko_test_fonts)
