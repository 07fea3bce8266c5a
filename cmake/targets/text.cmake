# Canvas text: family mapping and font keys, the font manager (record cache, custom-font
# registry, the shared text bitmap and glyph texture), the 2D context's font and the text
# command the vector renderer draws; the 2D canvas's text layer over them.
vesko_add_library(vesko_text
  SOURCES
    rt2/graphics/text/CanvasFont.cpp
    rt2/graphics/text/FontCanvasText.cpp
    rt2/graphics/text/FontKey.cpp
    rt2/graphics/text/FontManager.cpp
    rt2/graphics/text/GlyphTextCommand.cpp
  DEPS
    vesko_canvas2d
    vesko_vg
    vesko_gl
    vesko_core
    vesko_platform_text)

vesko_add_tests(vesko_text_tests
  SOURCES
    tests/rt2/graphics/text/CanvasFontTest.cpp
    tests/rt2/graphics/text/GlyphTextCommandTest.cpp
  DEPS
    vesko_text
    vesko_test_fonts
    vesko_test_gl)

vesko_add_bench(vesko_text_bench
  SOURCES
    bench/text_bench.cpp
  DEPS
    vesko_text
    vesko_test_fonts
    PkgConfig::HARFBUZZ)
