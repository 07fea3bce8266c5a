#pragma once

#include <memory>
#include <string>

namespace platform {
struct EAGLFrame;
}

// A desktop window that shows the app's screen and turns the desktop's input into what a
// device would report: the left mouse button is a finger (with Ctrl, or with the right button,
// a second finger, for pinches), typing goes to the focused edit box, Escape backs out of the
// screen presented last, minimising sends the app to the background, resizing changes the
// screen's size. The window library (SDL2) is opened only when a window is asked for, so a
// headless run never loads it. Main thread only.
class DesktopWindow {
public:
    // What the window asks of the application.
    struct Events {
        bool closed { false };
    };

    // Opens a window of `width` x `height` desktop pixels (the screen's size in points); null
    // with the reason in `error` when there is no window library or no display.
    static std::unique_ptr<DesktopWindow> open(
        int width, int height, const std::string& title, std::string& error);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // Shows a presented frame (rows from the bottom, as GL reads them), scaled to the window.
    void present(const platform::EAGLFrame& frame);
    // Hands the desktop's events to the app; `events.closed` once the window was closed.
    void pollEvents(Events& events);

private:
    struct Library;
    DesktopWindow() = default;

    void sendTouch(int phase, int finger, double x, double y);

    std::unique_ptr<Library> m_sdl;
    void* m_window { nullptr };
    void* m_renderer { nullptr };
    void* m_texture { nullptr };
    int m_textureWidth { 0 };
    int m_textureHeight { 0 };
    // Fingers down: the first is the left button, the second Ctrl or the right button.
    bool m_down[2] { false, false };
    bool m_minimised { false };
};
