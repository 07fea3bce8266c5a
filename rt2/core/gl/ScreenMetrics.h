#pragma once

#include <cstdint>
#include <functional>

namespace vesko {

// The one record of view and canvas geometry: the GL view's size in points and pixels, the
// device pixel ratio, the main canvas's size and CSS-like style as the game sets them, and
// the native renderer's canvas scale. From these it derives the canvas-to-screen scale and
// offset: a canvas point (x, y) lands at (scaleX * x + offsetX, scaleY * y + offsetY) on the
// screen framebuffer. Main thread only.
class ScreenMetrics {
public:
    // A style transform that rotates the canvas is not modelled; the owning native context
    // rotates the host view instead. It installs this to be told, with the window's inner
    // size; it is expected to post the rotation to the main-thread queue.
    using RotateViewRequest = std::function<void(int innerWidth, int innerHeight)>;

    // Back to the values at program start; the rotate request is kept.
    static void reset();
    static void setRotateViewRequest(RotateViewRequest request);

    static int getWindowInnerWidth();
    static int getWindowInnerHeight();
    static int getScreenPixelWidth();
    static int getScreenPixelHeight();
    static int getCanvasWidth();
    static int getCanvasHeight();
    static float getCanvasStyleLeft();
    static float getCanvasStyleTop();
    static float getCanvasStyleWidth();
    static float getCanvasStyleHeight();
    static float getDevicePixelRatio();
    static float getCanvasScaleFactor();
    static float getCanvasScaleX();
    static float getCanvasScaleY();
    static float getCanvasToScreenScaleX();
    static float getCanvasToScreenScaleY();
    static float getCanvasToScreenOffsetX();
    static float getCanvasToScreenOffsetY();
    // Where the main canvas is shown. A canvas with a style size takes that box (a missing side
    // follows the canvas's aspect ratio); one without fills the view keeping its aspect ratio,
    // centred between equal margins. In points, from the view's top-left corner:
    struct ClientRect {
        float left, top, width, height;
    };
    static ClientRect getCanvasClientRect();
    static bool hasTransform();
    // Whether the canvas is scaled onto the screen without smoothing, each of its pixels a
    // block of screen pixels (its style's image-rendering is pixelated or crisp-edges).
    static bool isCanvasPixelated();
    static void setCanvasPixelated(bool pixelated);

    // A canvas rectangle in screen pixels: x' = sx * x + ox, y' = sy * y + oy, width' = sx * width,
    // height' = sy * height, each cut to an integer. Values outside the int range (a script can
    // pass any number) saturate instead of overflowing.
    struct ScreenRect {
        int x, y, width, height;
    };
    static ScreenRect canvasRectToScreen(int x, int y, int width, int height);
    // The same rectangle in whole screen pixels, rows counted from the bottom.
    static ScreenRect getCanvasScreenRect();
    // Whether the canvas has the screen's pixel size and is shown over the whole screen, one
    // canvas pixel on one screen pixel: then it can be drawn straight onto the screen.
    static bool canvasFillsScreen();

    static void setCanvasWidth(int width);
    static void setCanvasHeight(int height);
    // CSS pixels, fractions kept (a centred canvas can sit half a pixel off, a whole device pixel
    // at ratio 2); a value that is not finite is 0.
    static void setCanvasStyleLeft(float left);
    static void setCanvasStyleTop(float top);
    // Negative sizes are stored as their absolute value.
    static void setCanvasStyleWidth(int width);
    static void setCanvasStyleHeight(int height);
    // Scale and translation (b and c both 0) are stored; anything else asks for a view
    // rotation and changes nothing.
    static void setCanvasStyleTransform(float a, float b, float c, float d, float tx, float ty);
    // The style of a canvas that stops being the main canvas goes with it: the next main canvas
    // starts from no style size, offset or transform.
    static void clearCanvasStyle();
    // The page's background (html and body) around the shown canvas and the canvas's own
    // background under its pixels, as 0xRRGGBBAA with straight alpha; 0 is none (the screen's
    // own opaque black around the canvas, nothing under it).
    static void setBackgrounds(uint32_t page, uint32_t canvas);
    static uint32_t getPageBackground();
    static uint32_t getCanvasBackground();
    // Stored for the script API and the native renderer; no recomputation.
    static void setCanvasScaleFactor(float value);
    static void setCanvasScaleX(float value);
    static void setCanvasScaleY(float value);

    // The GL view's geometry, written at start and on every size change.
    static void setViewGeometry(
        int innerWidth, int innerHeight, int pixelWidth, int pixelHeight, float pixelRatio);

    // Derives the canvas-to-screen scale and offset once something changed. While the inner
    // width or height is 0 the previous values stay.
    static void recompute();
};

} // namespace vesko
