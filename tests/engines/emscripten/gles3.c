// WebGL 2 through html5.h's context calls and GLES3: a vertex array object, instanced squares
// whose colours come from a uniform block, an integer texture read with texelFetch, and a
// framebuffer of two colour attachments drawn at once; pixels read back and printed.
#include <GLES3/gl3.h>
#include <string.h>

#include "common.h"

// frame counts ticks; width and height are the canvas size from canvasSize().
static int width, height, frame;
// Two targets are the colour attachments of framebuffer. ubo holds the Palette block. intTexture
// holds one brightness level per instance.
static GLuint program, blitProgram, vao, framebuffer, targets[2], ubo, intTexture;

// gl_InstanceID is passed flat, so every fragment of a square sees its own instance index.
static const char* kVertex = "#version 300 es\n"
                             "layout(location = 0) in vec2 position;\n"
                             "layout(location = 1) in vec2 offset;\n"
                             "flat out int instance;\n"
                             "void main() { instance = gl_InstanceID;\n"
                             "  gl_Position = vec4(position * 0.2 + offset, 0.0, 1.0); }\n";
// For instance 1, level 204 gives 0.8 · (0.2, 1, 0.2) = (0.16, 0.8, 0.16) in colour. second is
// then (0.84, 0.2, 0.84), the inverse with alpha 1.
static const char* kFragment = "#version 300 es\n"
                               "precision highp float;\n"
                               "precision highp usampler2D;\n"
                               "layout(std140) uniform Palette { vec4 colours[4]; };\n"
                               "uniform usampler2D levels;\n"
                               "flat in int instance;\n"
                               "layout(location = 0) out vec4 colour;\n"
                               "layout(location = 1) out vec4 second;\n"
                               "void main() {\n"
                               "  uint level = texelFetch(levels, ivec2(instance, 0), 0).r;\n"
                               "  colour = vec4(colours[instance].rgb * (float(level) / 255.0), 1.0);\n"
                               "  second = vec4(1.0) - colour; second.a = 1.0; }\n";
// The shared -1..1 square is halved and moved by shift, so each attachment fills half of the
// canvas.
static const char* kBlitVertex = "#version 300 es\n"
                                 "layout(location = 0) in vec2 position;\n"
                                 "uniform vec2 shift;\n"
                                 "out vec2 uv;\n"
                                 "void main() { uv = position * 0.5 + 0.5;\n"
                                 "  gl_Position = vec4(position * 0.5 + shift, 0.0, 1.0); }\n";
static const char* kBlitFragment = "#version 300 es\n"
                                   "precision mediump float;\n"
                                   "uniform sampler2D image;\n"
                                   "in vec2 uv;\n"
                                   "out vec4 colour;\n"
                                   "void main() { colour = texture(image, uv); }\n";

static void tick(void)
{
    ++frame;
    // The scene into both attachments of the framebuffer.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // The viewport matches the 256×256 storage of both attachments.
    glViewport(0, 0, 256, 256);
    const GLenum buffers[] = { GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1 };
    // This maps fragment outputs 0 and 1 to the two attachments, so one draw fills both.
    glDrawBuffers(2, buffers);
    const float clear[] = { 0.05f, 0.05f, 0.1f, 1 };
    // glClearBufferfv clears one draw buffer by its index, so both are cleared to the same colour.
    glClearBufferfv(GL_COLOR, 0, clear);
    glClearBufferfv(GL_COLOR, 1, clear);
    glUseProgram(program);
    glBindVertexArray(vao);
    // Unit 0 is the unit the levels sampler was set to in main.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, intTexture);
    // Four vertices and four instances: attribute 1 has divisor 1, so each instance takes the next
    // offset pair.
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, 4);
    glBindVertexArray(0);

    // Each attachment shown on half of the canvas.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glClearColor(0.15f, 0.15f, 0.15f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(blitProgram);
    glBindVertexArray(vao);
    // The location is looked up again every frame.
    GLint shift = glGetUniformLocation(blitProgram, "shift");
    for (int i = 0; i < 2; ++i) {
        glBindTexture(GL_TEXTURE_2D, targets[i]);
        // For i = 0 the picture covers clip y 0..1, the upper half; for i = 1 it covers y -1..0,
        // the lower half.
        glUniform2f(shift, 0, i == 0 ? 0.5f : -0.5f);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    glBindVertexArray(0);

    if (frame == 40) {
        char a[32], b[32], c[32], d[32], e[32];
        // The four instances sit at the corners of the upper picture; their inverse below.
        pixelAt(width * 3 / 8, height / 8, height, a);
        pixelAt(width * 5 / 8, height / 8, height, b);
        pixelAt(width * 3 / 8, height * 3 / 8, height, c);
        pixelAt(width * 5 / 8, height * 3 / 8, height, d);
        // This point sits in the lower picture at the same spot within it as a, so it reads the
        // inverse of instance 0.
        pixelAt(width * 3 / 8, height * 5 / 8, height, e);
        // Each browser names its GL after the version.
        CHECK_LINE("gles3 version %.14s", (const char*)glGetString(GL_VERSION));
        CHECK_LINE("gles3 instances %s %s %s %s", a, b, c, d);
        CHECK_LINE("gles3 second attachment %s", e);
        CHECK_LINE("gles3 error %d", (int)glGetError());
    }
}

int main(void)
{
    canvasSize(&width, &height);
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    // Major version 2 asks for WebGL 2, which the GLES3 calls need.
    attributes.majorVersion = 2;
    attributes.antialias = 0;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context("#canvas", &attributes);
    // A handle of 0 or below is a failure code, and it is printed.
    if (context <= 0) {
        CHECK_LINE("gles3 no WebGL 2 context (%d)", (int)context);
        return 1;
    }
    emscripten_webgl_make_context_current(context);

    program = linkProgram(kVertex, kFragment);
    blitProgram = linkProgram(kBlitVertex, kBlitFragment);
    // glUniform1i acts on the program in use, so each program is made current before its sampler
    // is set.
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "levels"), 0);
    glUseProgram(blitProgram);
    glUniform1i(glGetUniformLocation(blitProgram, "image"), 0);

    // Under std140 an array of vec4 has a 16-byte stride, so 16 floats fill colours[0..3] exactly:
    // red, green, blue and yellow.
    const float palette[16] = { 1, 0.2f, 0.2f, 1, 0.2f, 1, 0.2f, 1, 0.2f, 0.4f, 1, 1, 1, 1, 0.2f, 1 };
    glGenBuffers(1, &ubo);
    glBindBuffer(GL_UNIFORM_BUFFER, ubo);
    glBufferData(GL_UNIFORM_BUFFER, sizeof palette, palette, GL_STATIC_DRAW);
    // The block and the buffer meet at binding point 3.
    glUniformBlockBinding(program, glGetUniformBlockIndex(program, "Palette"), 3);
    glBindBufferBase(GL_UNIFORM_BUFFER, 3, ubo);

    const float square[] = { -1, -1, 1, -1, -1, 1, 1, 1 };
    // Instance order is top left, top right, bottom left, bottom right.
    const float offsets[] = { -0.5f, 0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, -0.5f };
    GLuint buffers[2];
    glGenBuffers(2, buffers);
    glGenVertexArrays(1, &vao);
    // While vao is bound it records the attribute enables, pointers and divisor set below.
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, sizeof square, square, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, 0);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ARRAY_BUFFER, sizeof offsets, offsets, GL_STATIC_DRAW);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, 0);
    glVertexAttribDivisor(1, 1);
    glBindVertexArray(0);

    // The levels scale instances 0..3 by 1.0, 0.8, 0.6 and 0.4.
    const unsigned char levels[4] = { 255, 204, 153, 102 };
    glGenTextures(1, &intTexture);
    glBindTexture(GL_TEXTURE_2D, intTexture);
    // Rows of single-byte texels are read with no padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Integer textures cannot be filtered linearly, so the NEAREST filters below are needed for
    // the texture to be complete.
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_R8UI, 4, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 1, GL_RED_INTEGER, GL_UNSIGNED_BYTE, levels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenTextures(2, targets);
    for (int i = 0; i < 2; ++i) {
        glBindTexture(GL_TEXTURE_2D, targets[i]);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 256, 256);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // Target i goes to attachment i, matching the order given to glDrawBuffers.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, targets[i], 0);
    }
    // Prints 1 when the framebuffer with both attachments is complete, 0 otherwise.
    CHECK_LINE(
        "gles3 framebuffer complete %d", glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    emscripten_set_main_loop(tick, 0, 0);
    return 0;
}
