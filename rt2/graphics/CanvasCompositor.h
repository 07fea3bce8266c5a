#pragma once

#include <GLES2/gl2.h>

#include "rt2/core/gl/ScreenMetrics.h"

namespace vesko {

class DrawingBufferProgram;
class GLContext;

// Lays the pictures of the page's other canvases over the screen's frame once the main canvas
// is drawn, as a browser composites canvases stacked in the page: each texture (of
// premultiplied colour, as canvases hold theirs) is blended over what the screen holds, in its
// rectangle. The GL changes go through the state mirror and are put back, so that a WebGL
// context drawing through the screen's context never sees them. Made and deleted in the
// screen's context, which outlives it. Main thread only.
class CanvasCompositor {
public:
    explicit CanvasCompositor(GLContext* screen);
    ~CanvasCompositor();
    CanvasCompositor(const CanvasCompositor&) = delete;
    CanvasCompositor& operator=(const CanvasCompositor&) = delete;

    // Blends `texture` over the screen's framebuffer in `rect` (screen pixels, rows counted from
    // the bottom). `rowsBottomUp`: the texture holds its picture's bottom row first (GL's order)
    // rather than its top row. `pixelated`: scaled without smoothing. `opaque`: the canvas has
    // no alpha, so its colour replaces what the screen holds (a browser shows such a canvas
    // opaque, black where it drew nothing). Counts one draw call.
    void draw(GLuint texture, const ScreenMetrics::ScreenRect& rect, bool rowsBottomUp, bool pixelated,
        bool opaque = false);

private:
    GLContext* m_screen;
    DrawingBufferProgram* m_program { nullptr };
    GLuint m_vertexBuffer { 0 };
};

} // namespace vesko
