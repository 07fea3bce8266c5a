# The 2D canvas: CanvasRenderingContext2D over the vector renderer (state, paths, images, pixel
# transfer, texture copies), the interface its text goes through, and its script class.
vesko_add_library(vesko_canvas2d
  SOURCES
    rt2/graphics/canvas2d/CanvasText.cpp
  DEPS
    vesko_vg
    vesko_webgl
    vesko_graphics
    vesko_page
    vesko_script
    vesko_gl
    vesko_core)
