#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// A picture put into a desktop window through the X server's shared memory (MIT-SHM): it is
// written in place and the server copies it from there. A software GL's window surface instead
// sends every swapped frame through the server's socket, a copy in the kernel that costs more
// than drawing a small game's frame. libX11 and libXext are opened at run time, so a headless
// run never loads them. Main thread only.
class X11WindowImage {
public:
    // For the X window `window` on the display named by $DISPLAY; null with the reason in `error`
    // when the libraries, the display or its shared memory are not there (a remote display), or
    // the window's visual is not 24-bit true colour.
    static std::unique_ptr<X11WindowImage> create(unsigned long window, std::string& error);
    ~X11WindowImage();
    X11WindowImage(const X11WindowImage&) = delete;
    X11WindowImage& operator=(const X11WindowImage&) = delete;

    // The window's size in pixels as the server last told it (no round trip).
    void windowSize(int& width, int& height);

    // Whether the server asked for the window's picture since the last call (it was mapped or
    // uncovered: the server keeps no copy of what was put before).
    bool takeExposure();

    // Pixels of `width` x `height` to write the next picture into: B, G, R and an unused byte
    // per pixel, rows top first, `width * 4` bytes each. Two pictures take turns, so that one is
    // written while the server copies the other: this waits only when the server has not taken
    // the one returned now since it was put. Null when the shared memory could not be made.
    uint8_t* pixels(int width, int height);

    // Puts the pixels last returned into the window at its top left corner, without waiting for
    // the server to take them.
    bool put();
    // Puts the picture put last into the window again; false before one.
    bool putAgain();
    // The picture put last (read only: the server may be copying it); null before one.
    const uint8_t* shownPixels() const;

private:
    struct Library;
    struct Buffer;
    X11WindowImage();
    void releaseImage();
    bool makeBuffer(Buffer& buffer, int width, int height);
    // Marks the pictures the server said it has copied.
    void takeCompletions();
    bool putBuffer(int index);

    std::unique_ptr<Library> m_x;
    void* m_display { nullptr };
    unsigned long m_window { 0 };
    void* m_gc { nullptr };
    void* m_visual { nullptr };
    // The two pictures over shared segments, the one written next and the one put last.
    std::unique_ptr<Buffer[]> m_buffers;
    int m_next { 0 };
    int m_shown { -1 };
    // The server's event type for a finished put of shared memory.
    int m_completionType { 0 };
    int m_width { 0 };
    int m_height { 0 };
    int m_windowWidth { 0 };
    int m_windowHeight { 0 };
};

} // namespace platform
