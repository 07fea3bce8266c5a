# The vector path renderer: paths, flattening, fill and stroke expansion, gradients, and its
# OpenGL ES 2 back end with merged calls, stencil fills and strokes and the clip layer.
vesko_add_library(vesko_vg
  SOURCES
    rt2/graphics/vg/ImageCommand.cpp
    rt2/graphics/vg/VectorRenderer.cpp
    rt2/graphics/vg/VgContext.cpp
    rt2/graphics/vg/VgGLBackend.cpp
    rt2/graphics/vg/VgGLFlush.cpp
    rt2/graphics/vg/VgGLShader.cpp
    rt2/graphics/vg/VgGradient.cpp
    rt2/graphics/vg/VgRaster.cpp
    rt2/graphics/vg/VgRasterFill.cpp
    rt2/graphics/vg/VgTessellate.cpp
    rt2/graphics/vg/VgTypes.cpp
  DEPS
    vesko_webgl
    vesko_graphics
    vesko_gl
    vesko_core)

vesko_add_tests(vesko_vg_tests
  SOURCES
    tests/fuzz/vg_paths/vg_paths_fuzzer.cpp
    tests/rt2/graphics/vg/VgContextTest.cpp
    tests/rt2/graphics/vg/VgFuzzCorpusTest.cpp
    tests/rt2/graphics/vg/VgGLBackendTest.cpp
    tests/rt2/graphics/vg/VgRasterTest.cpp
  DEPS
    vesko_vg
    vesko_test_gl)

vesko_add_bench(vesko_vg_bench
  SOURCES
    bench/vg_bench.cpp
  DEPS
    vesko_vg)
