// What every page of ours shares: the lines both browsers print for the comparison, and a small
// GL helper set (a shader program, a solid rectangle, a pixel read back).
#pragma once

#include <GLES2/gl2.h>
#include <emscripten.h>
#include <emscripten/html5.h>
#include <stdio.h>

// The lines compared with Chromium's start with "check: "; every other line is for people.
#define CHECK_LINE(...)                                                                                      \
    do {                                                                                                     \
        printf("check: " __VA_ARGS__);                                                                       \
        printf("\n");                                                                                        \
        fflush(stdout);                                                                                      \
    } while (0)

static inline GLuint compileShader(GLenum kind, const char* source)
{
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, NULL);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[512];
        glGetShaderInfoLog(shader, sizeof log, NULL, log);
        printf("shader failed: %s\n", log);
    }
    return shader;
}

static inline GLuint linkProgram(const char* vertex, const char* fragment)
{
    GLuint program = glCreateProgram();
    glAttachShader(program, compileShader(GL_VERTEX_SHADER, vertex));
    glAttachShader(program, compileShader(GL_FRAGMENT_SHADER, fragment));
    glBindAttribLocation(program, 0, "position");
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok)
        printf("link failed\n");
    return program;
}

// The canvas's drawing-buffer size, which the page sets to its CSS size times the pixel ratio.
static inline void canvasSize(int* width, int* height)
{
    emscripten_get_canvas_element_size("#canvas", width, height);
}

// The pixel at (x, y) from the top left, as "r,g,b,a" in `out`.
static inline void pixelAt(int x, int y, int height, char out[32])
{
    unsigned char p[4] = { 0, 0, 0, 0 };
    glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    snprintf(out, 32, "%d,%d,%d,%d", p[0], p[1], p[2], p[3]);
}

// A solid rectangle in pixels through the scissor, as status squares are drawn.
static inline void fillRect(int x, int y, int w, int h, int height, float r, float g, float b)
{
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, height - y - h, w, h);
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}
