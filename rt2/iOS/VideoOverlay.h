#pragma once

#include <GLES2/gl2.h>
#include <cstdint>
#include <memory>
#include <vector>

namespace vesko {
class DrawingBufferProgram;
class GLContext;
} // namespace vesko

// The picture of a video whose full-screen player is showing, drawn over the game's frame
// before it is presented, as the player shows it: as large as the screen allows with its
// aspect kept, centred, the game visible around it. So the picture is on the screen, and in a
// screenshot. Its GL calls bypass the state mirror and put GL back to what the mirror says.
// The GL objects are made on first use in the screen's context and deleted with the overlay,
// which the player destroys while that context is still there. Main thread.
class VideoOverlay {
public:
    VideoOverlay();
    ~VideoOverlay();
    VideoOverlay(const VideoOverlay&) = delete;
    VideoOverlay& operator=(const VideoOverlay&) = delete;

    // Draws the showing video's current picture onto `screen`'s framebuffer; false (nothing
    // drawn) when no video is showing or it has no picture yet.
    bool draw(vesko::GLContext* screen);

private:
    bool createGL();

    std::unique_ptr<vesko::DrawingBufferProgram> m_program;
    GLuint m_texture { 0 };
    GLuint m_vertexBuffer { 0 };
    bool m_failed { false };
    const void* m_item { nullptr }; // the item whose picture the texture holds
    uint64_t m_serial { 0 };
    int m_width { 0 };
    int m_height { 0 };
    std::vector<uint8_t> m_pixels;
};
