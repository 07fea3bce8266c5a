#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform {
struct EAGLFrame;
}

// A desktop window that shows the app's screen and turns the desktop's input into what a
// device would report: the left mouse button is a finger, the right button a second one; Ctrl
// with the left button puts two fingers down that move mirrored about the press point (a pinch);
// the wheel gives the page "wheel" events; typing goes to the focused edit box, Escape backs out
// of the screen presented last, minimising sends the app to the background, resizing changes
// the screen's size. The window library (SDL2) is opened only when a window is asked for, so a
// headless run never loads it. Main thread only.
class DesktopWindow {
public:
    // What the window asks of the application.
    struct Events {
        bool closed { false };
        // Turns of the mouse wheel since the application last took them: where the pointer
        // was (in points) and the scroll in pixels, positive rightwards and downwards as a
        // browser's deltaX and deltaY.
        struct Wheel {
            double x, y, deltaX, deltaY;
        };
        std::vector<Wheel> wheels;
        // Relative mouse motion, in desktop pixels, while the page holds the pointer locked.
        struct Motion {
            double deltaX, deltaY;
        };
        std::vector<Motion> motions;
        // Escape was pressed while the pointer was locked or the page was in full screen: the
        // page leaves both, as a browser's would.
        bool escape { false };
    };
    // Pixels of scroll per notch of the wheel, as a desktop browser scrolls.
    static constexpr double kWheelNotch = 100;
    // How far apart, in points, the two fingers of a Ctrl pinch start: each is half of it from
    // the press point.
    static constexpr double kPinchStart = 40;

    // Opens a window of `width` x `height` desktop pixels (the screen's size in points); null
    // with the reason in `error` when there is no window library or no display.
    static std::unique_ptr<DesktopWindow> open(
        int width, int height, const std::string& title, std::string& error);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // The window's X11 id, for a GL surface that shows frames without reading them back; 0 on
    // any other window system.
    unsigned long x11Window() const;
    // Shows a presented frame read back from GL (rows from the bottom, as GL reads them), scaled
    // to the window by the window library's software renderer: for a window without a GL
    // surface. The first call makes the renderer; a window with a GL surface never calls it.
    void present(const platform::EAGLFrame& frame);
    // Hands the desktop's events to the app; `events.closed` once the window was closed.
    void pollEvents(Events& events);
    // The window's title (the page's title); an unchanged title costs nothing.
    void setTitle(const std::string& title);
    // Follows the page: a locked pointer is hidden and reports relative motion (Events::motions);
    // full screen fills the desktop. Unchanged states cost nothing.
    void setPointerCapture(bool locked, bool fullScreen);

private:
    struct Library;
    DesktopWindow() = default;
    // Starts the window library's video on the display the environment names, giving that
    // display a short while to take the connection; false with the reason in `error`.
    static bool initVideo(Library&, std::string& error);

    struct Finger {
        int finger;
        double x, y;
    };
    void sendTouches(int phase, std::vector<Finger> fingers);
    // Where the fingers of the left button are for the pointer at (x, y): one finger there, or
    // the two of a pinch mirrored about its press point.
    std::vector<Finger> leftFingers(double x, double y) const;
    bool makeRenderer();

    std::unique_ptr<Library> m_sdl;
    void* m_window { nullptr };
    void* m_renderer { nullptr };
    void* m_texture { nullptr };
    int m_textureWidth { 0 };
    int m_textureHeight { 0 };
    // The window's size in desktop pixels (the screen's in points).
    int m_width { 0 };
    int m_height { 0 };
    // What the left button holds down from its press to its release (Ctrl may be let go of in
    // between): nothing, one finger, or the two of a pinch.
    enum class LeftButton { Up, Finger, Pinch };
    LeftButton m_left { LeftButton::Up };
    double m_pressX { 0 }, m_pressY { 0 };
    // Whether Ctrl is down, in the order of the desktop's events.
    bool m_ctrl { false };
    // The right button's finger (the second).
    bool m_rightDown { false };
    // Where the pointer was last, in points.
    double m_pointerX { 0 }, m_pointerY { 0 };
    std::string m_title;
    bool m_minimised { false };
    bool m_pointerLocked { false };
    bool m_fullScreen { false };
    // The window's size before it filled the desktop.
    int m_windowedWidth { 0 };
    int m_windowedHeight { 0 };
};
