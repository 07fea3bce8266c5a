# The 2D canvas: CanvasRenderingContext2D over the vector renderer (state, paths, images, pixel
# transfer, texture copies), the interface its text goes through, and its script class.
vesko_add_library(vesko_canvas2d
  SOURCES
    rt2/graphics/canvas2d/CanvasFilterOps.cpp
    rt2/graphics/canvas2d/CanvasRenderingContext2D.cpp
    rt2/graphics/canvas2d/CanvasRenderingContext2DPixels.cpp
    rt2/graphics/canvas2d/CanvasText.cpp
    rt2/script/bindings/canvas2d/Canvas2DBinding.cpp
  DEPS
    vesko_vg
    vesko_webgl
    vesko_graphics
    vesko_page
    vesko_script
    vesko_gl
    vesko_core)

vesko_add_tests(vesko_canvas2d_tests
  SOURCES
    tests/rt2/graphics/canvas2d/CanvasFilterOpsTest.cpp
    tests/rt2/graphics/canvas2d/CanvasRenderingContext2DTest.cpp
  DEPS
    vesko_canvas2d
    vesko_test_gl)
