// GLES2 through EGL on the page's canvas: a shaded triangle strip, a textured quad and a blended
// square drawn every frame; after the scene settles the program reads pixels back and prints them.
#include <EGL/egl.h>
#include <math.h>
#include <stdlib.h>

#include "common.h"

// width and height come from canvasSize() in main; frame counts ticks from 0, so the first tick
// draws frame 1.
static int width, height, frame;
// program draws the three solid squares from buffer; texProgram draws the quad from quadBuffer,
// sampling texture.
static GLuint program, texProgram, buffer, quadBuffer, texture;
// Looked up once in main after linking, because glGetUniformLocation needs a linked program.
static GLint colourUniform, offsetUniform;

// The square in buffer spans ±0.3 by ±0.2, so offset alone places each solid square in clip space.
static const char* kVertex = "attribute vec2 position;\n"
                             "uniform vec2 offset;\n"
                             "void main() { gl_Position = vec4(position + offset, 0.0, 1.0); }\n";
static const char* kFragment = "precision mediump float;\n"
                               "uniform vec4 colour;\n"
                               "void main() { gl_FragColor = colour; }\n";
// uv maps the quad's -1..1 corners to 0..1; scaling by 0.3 and moving down by 0.5 puts the quad at
// x -0.3..0.3, y -0.8..-0.2, clear of every solid square.
static const char* kTexVertex = "attribute vec2 position;\n"
                                "varying vec2 uv;\n"
                                "void main() { uv = position * 0.5 + 0.5;\n"
                                "  gl_Position = vec4(position * 0.3 + vec2(0.0, -0.5), 0.0, 1.0); }\n";
static const char* kTexFragment = "precision mediump float;\n"
                                  "varying vec2 uv;\n"
                                  "uniform sampler2D image;\n"
                                  "void main() { gl_FragColor = texture2D(image, uv); }\n";

// t is frame / 30: the opaque squares go first, then the blended one so it has colour beneath,
// then the textured quad.
static void drawScene(float t)
{
    glViewport(0, 0, width, height);
    glClearColor(0.1f, 0.12f, 0.2f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glEnableVertexAttribArray(0);
    // glVertexAttribPointer records the buffer bound at the time of the call, which is why it is
    // called again after quadBuffer is bound.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, 0);

    glUseProgram(program);
    // The red square moves until it settles at the top left.
    float settle = t < 1 ? t : 1;
    // At t = 0.5 the x offset is -0.25. From t = 1 (frame 30) on it stays at -0.5, so the square
    // spans x -0.8..-0.2, y 0.3..0.7.
    glUniform2f(offsetUniform, -0.5f * settle, 0.5f);
    glUniform4f(colourUniform, 0.9f, 0.2f, 0.2f, 1);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // The green square spans x 0.2..0.8, y 0.3..0.7.
    glUniform2f(offsetUniform, 0.5f, 0.5f);
    glUniform4f(colourUniform, 0.2f, 0.8f, 0.3f, 1);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Half-transparent blue over both squares' corners.
    glEnable(GL_BLEND);
    // With alpha 0.5 each channel is 0.5·src + 0.5·dst. Over red, r = 0.5·0.2 + 0.5·0.9 = 0.55, or
    // about 140 of 255. Over the background, g = 0.5·0.3 + 0.5·0.12 = 0.21, or about 54.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The blue square spans x -0.3..0.3, y 0.1..0.5, so it overlaps red's right edge and green's
    // left edge.
    glUniform2f(offsetUniform, 0.0f, 0.3f);
    glUniform4f(colourUniform, 0.2f, 0.3f, 1.0f, 0.5f);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // The textured quad and the next frame's opaque squares must draw without blending.
    glDisable(GL_BLEND);

    glUseProgram(texProgram);
    glBindBuffer(GL_ARRAY_BUFFER, quadBuffer);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, 0);
    // The sampler uniform image is never set, so it keeps its default of 0 and reads this texture
    // from unit 0.
    glBindTexture(GL_TEXTURE_2D, texture);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// Whether the pixel text "r,g,b,a" is within 2 of (r, g, b) in every channel.
static int near(const char* pixel, int r, int g, int b)
{
    int pr = 0, pg = 0, pb = 0, pa = 0;
    // Text with fewer than four numbers counts as not near. The alpha is parsed but not compared.
    if (sscanf(pixel, "%d,%d,%d,%d", &pr, &pg, &pb, &pa) != 4)
        return 0;
    // For example, "141,63,153,255" against (140, 64, 153) differs by at most 1 in each channel,
    // so it is near.
    return abs(pr - r) <= 2 && abs(pg - g) <= 2 && abs(pb - b) <= 2;
}

static void tick(void)
{
    ++frame;
    drawScene(frame / 30.0f);
    // Frame 40 is ten frames after the red square stopped moving, so every sample sees the settled
    // scene.
    if (frame == 40) {
        char a[32], b[32], c[32], d[32], e[32], f[32];
        // (w/4, h/4) is the settled red square's centre at clip (-0.5, 0.5); (3w/4, h/4) is the
        // green square's centre.
        pixelAt(width / 4, height / 4, height, a);
        pixelAt(width * 3 / 4, height / 4, height, b);
        pixelAt(width * 37 / 100, height * 30 / 100, height, c);
        pixelAt(width / 2, height * 40 / 100, height, d);
        // The texture's halves: yellow on the left, magenta on the right.
        pixelAt(width * 43 / 100, height * 3 / 4, height, e);
        pixelAt(width * 57 / 100, height * 3 / 4, height, f);
        CHECK_LINE("gles2 canvas %dx%d", width, height);
        CHECK_LINE("gles2 red %s green %s", a, b);
        // Blending rounds by a unit either way on one GL or another: the blend's own arithmetic is
        // what is checked, within 2 of each channel.
        CHECK_LINE("gles2 blended over red near 140,64,153: %s, over the background near 38,54,153: %s",
            near(c, 140, 64, 153) ? "yes" : "no", near(d, 38, 54, 153) ? "yes" : "no");
        // The exact blended values can differ by a unit from one GL to another, so they go out
        // through plain printf.
        printf("gles2 blended over red %s, over the background %s\n", c, d);
        CHECK_LINE("gles2 texture %s %s", e, f);
        // This is the first error flag recorded by any GL call since the context was made current;
        // it is 0 when none was set.
        CHECK_LINE("gles2 error %d", (int)glGetError());
    }
}

int main(void)
{
    canvasSize(&width, &height);
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    EGLint major = 0, minor = 0;
    // On failure the program ends before any main loop is set.
    if (!eglInitialize(display, &major, &minor)) {
        CHECK_LINE("gles2 no EGL display");
        return 1;
    }
    const EGLint configAttributes[] = { EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE };
    EGLConfig config;
    EGLint configs = 0;
    eglChooseConfig(display, configAttributes, &config, 1, &configs);
    EGLSurface surface = eglCreateWindowSurface(display, config, 0, NULL);
    // Client version 2 asks for a GLES2 context.
    const EGLint contextAttributes[] = { EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE };
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, surface, surface, context)) {
        CHECK_LINE("gles2 no EGL context");
        return 1;
    }
    CHECK_LINE("gles2 egl %d.%d configs %d", major, minor, configs);

    program = linkProgram(kVertex, kFragment);
    colourUniform = glGetUniformLocation(program, "colour");
    offsetUniform = glGetUniformLocation(program, "offset");
    texProgram = linkProgram(kTexVertex, kTexFragment);

    // The square is 0.6 wide and 0.4 tall, centred on the origin.
    const float square[] = { -0.3f, -0.2f, 0.3f, -0.2f, -0.3f, 0.2f, 0.3f, 0.2f };
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof square, square, GL_STATIC_DRAW);
    // The textured quad's corners, scaled and moved down in its shader.
    const float quad[] = { -1, -1, 1, -1, -1, 1, 1, 1 };
    glGenBuffers(1, &quadBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, quadBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);

    // A 16×16 RGBA texture: columns 0..7 are (255, 220, 0) and columns 8..15 are (255, 0, 200).
    unsigned char pixels[16 * 16 * 4];
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            unsigned char* p = pixels + (y * 16 + x) * 4;
            p[0] = 255;
            p[1] = x < 8 ? 220 : 0;
            p[2] = x < 8 ? 0 : 200;
            p[3] = 255;
        }
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // The default minifying filter uses mipmaps, which this texture lacks, so without NEAREST it
    // would be incomplete and sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    // An fps of 0 follows the browser's frame rate. The final 0 lets main return while tick keeps
    // running on the static state.
    emscripten_set_main_loop(tick, 0, 0);
    return 0;
}
