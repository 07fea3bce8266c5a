#pragma once

#include <GLES2/gl2.h>

namespace vesko {

class GLContext;

// The runtime's logo over the screen while the game loads, faded out once the game's first
// frame is drawn. Driven by the frame loop (draw), the game's start (onGameRunning) and the
// application's pause and resume.
//
// Options ("vesko.logo"): bit 1 shows the logo; bit 2 keeps the GL objects after the fade and
// shows the logo again, in the bottom-left corner, after a resume. None of the splash's GL calls
// is recorded in the state mirror: each draw puts GL back to what the mirror says.
// Main thread only.
class VeskoSplash {
public:
    static constexpr int kOptionShow = 1;
    static constexpr int kOptionKeep = 2;

    // Reads the options from the runtime option "vesko.logo" through the installed reader
    // (0, no splash, without one).
    VeskoSplash();
    explicit VeskoSplash(int options);
    ~VeskoSplash();

    // How the default constructor reads "vesko.logo": the runtime installs its option map here.
    using OptionReader = int (*)();
    static void setOptionReader(OptionReader reader);
    VeskoSplash(const VeskoSplash&) = delete;
    VeskoSplash& operator=(const VeskoSplash&) = delete;

    // Draws one frame onto the screen context; dt in seconds.
    void draw(GLContext* screen, float dt);
    // The same onto the screen context set by setScreenContext, else onto the root of the
    // current GL context's share tree (the main-screen context).
    void draw(float dt);
    void setScreenContext(GLContext* screen) { m_screen = screen; }

    void onGameRunning();
    void onPause();
    void onResume();
    // The frame loop's names for onPause and onResume.
    void pause() { onPause(); }
    void resume() { onResume(); }

    // Deletes every GL object that exists.
    void releaseGL();

    int options() const { return m_options; }
    bool isGameRunning() const { return m_gameRunning; }
    // Whether the logo is still drawn over the screen (not off, not finished).
    bool isShowing() const
    {
        return m_options != 0 && m_elapsed >= 0.0f && !(m_alpha <= 0.0f && m_gameRunning);
    }
    bool isPaused() const { return m_paused; }
    bool clearsBeforeDraw() const { return m_clearBeforeDraw; }
    float alpha() const { return m_alpha; }
    float elapsed() const { return m_elapsed; }
    // The alpha the last drawn frame used.
    float lastDrawAlpha() const { return m_lastDrawAlpha; }
    GLuint texture() const { return m_texture; }
    GLuint program() const { return m_program; }
    GLuint vertexBuffer() const { return m_vertexBuffer; }
    bool hasGLObjects() const;
    int imageWidth() const { return m_imageWidth; }
    int imageHeight() const { return m_imageHeight; }
    // The logo quad in clip coordinates.
    float quadX() const { return m_quadX; }
    float quadY() const { return m_quadY; }
    float quadWidth() const { return m_quadWidth; }
    float quadHeight() const { return m_quadHeight; }

private:
    void createGL();

    int m_options { 0 };
    bool m_gameRunning { false };
    bool m_clearBeforeDraw { true };
    bool m_paused { false };
    float m_alpha { 0.0f };
    float m_elapsed { -1.0f };
    GLuint m_texture { 0 };
    int m_imageWidth { 0 };
    int m_imageHeight { 0 };
    GLuint m_program { 0 };
    GLuint m_vertexShader { 0 };
    GLuint m_fragmentShader { 0 };
    GLuint m_vertexBuffer { 0 };
    GLint m_positionLocation { -1 };
    GLint m_coordLocation { -1 };
    GLint m_alphaLocation { -1 };
    float m_quadWidth { 0 };
    float m_quadHeight { 0 };
    float m_quadX { 0 };
    float m_quadY { 0 };
    float m_lastDrawAlpha { 0 };
    GLContext* m_screen { nullptr };
};

} // namespace vesko
