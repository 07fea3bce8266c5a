/*
 * Tests for GLState, a mirror of GL context state that its static wrappers update as they forward
 * each call to GL. Under the GLTest fixture the screen context's mirror is current. Wrappers
 * record into whichever mirror is current, and makeCurrent(true) or applyDifferences moves GL from
 * one mirror's values to another's. GLCallRecorder captures the GL calls issued, and the mirror
 * checks compare GL against a mirror afterwards. The tests also cover clearing bindings on delete,
 * draw counting and fencing, info-log and active-info queries, and GL_CHECK logging.
 */
#include "rt2/graphics/gl/GLState.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <vector>

#include "rt2/core/gl/GLContext.h"
#include "rt2/graphics/gl/GLCheck.h"
#include "tests/support/LogCapture.h"
#include "tests/support/gl/GLCallRecorder.h"
#include "tests/support/gl/GLMirrorCheck.h"
#include "tests/support/gl/GLTest.h"

namespace vesko {
namespace {

using test::glCall;
using test::GLCallRecorder;
using test::MirrorCheck;

// linkProgram binds a_position to location 0, and InfoLogsAndActiveInfo looks up u_offset and
// a_position by name, so renaming these breaks those checks.
const char* const kVertexSource = "attribute vec4 a_position; attribute vec2 a_coord; varying vec2 v_coord; "
                                  "uniform vec4 u_offset; void main() { gl_Position = a_position + u_offset; "
                                  "v_coord = a_coord; }";
// The varying v_coord must match the vertex shader's for the link to succeed; the sampler uniform
// is named texture.
const char* const kFragmentSource
    = "precision mediump float; varying vec2 v_coord; uniform sampler2D texture; "
      "void main() { gl_FragColor = texture2D(texture, v_coord); }";

// Compiles through the wrappers without checking compile status, so InfoLogsAndActiveInfo can use
// it to get a shader that failed to compile and read its log.
GLuint compileShader(GLenum type, const char* source)
{
    GLuint shader = GLState::createShader(type);
    GLState::shaderSource(shader, 1, &source);
    GLState::compileShader(shader);
    return shader;
}

// Returns a program the caller must delete with GLState::deleteProgram. Link status is not checked
// here; InfoLogsAndActiveInfo checks it.
GLuint linkProgram()
{
    GLuint program = GLState::createProgram();
    GLuint vertex = compileShader(GL_VERTEX_SHADER, kVertexSource);
    GLuint fragment = compileShader(GL_FRAGMENT_SHADER, kFragmentSource);
    GLState::attachShader(program, vertex);
    GLState::attachShader(program, fragment);
    // Attribute bindings only take effect at link time, so this must come before linkProgram.
    GLState::bindAttribLocation(program, 0, "a_position");
    GLState::linkProgram(program);
    // GL defers deleting attached shaders, so the linked program stays usable after these calls.
    GLState::deleteShader(vertex);
    GLState::deleteShader(fragment);
    return program;
}

// glGetError returns one flag per call, so it loops until GL_NO_ERROR. This stops errors a test
// provokes on purpose from failing a later error check.
void drainGLErrors()
{
    while (glGetError() != GL_NO_ERROR) { }
}

using GLStateTest = test::GLTest;

// A default-constructed mirror must hold GL's initial values without any GL call.
TEST_F(GLStateTest, FreshMirrorHoldsTheGLDefaults)
{
    GLState fresh;
    fresh.initVertexAttribs();
    EXPECT_EQ(fresh.unitsInUse(), 1);
    // OpenGL ES 2.0 guarantees at least 8 vertex attributes and 8 combined texture units.
    EXPECT_GE(fresh.textureUnitCount(), 8);
    EXPECT_GE(fresh.vertexAttribCount(), 8);
    EXPECT_TRUE(fresh.isEnabled(GL_DITHER));
    EXPECT_FALSE(fresh.isEnabled(GL_BLEND));
    // isSet() false means the box was never set, so a switch to this mirror issues no glScissor or
    // glViewport, as ApplyDifferencesCallsGLForTheDifferencesOnly expects.
    EXPECT_FALSE(fresh.scissorBox().isSet());
    EXPECT_FALSE(fresh.viewportBox().isSet());

    // A new child context's set-up goes through the wrappers: its mirror matches GL.
    auto child = std::make_unique<GLContext>(&screen(), GLContext::Type::WebGL);
    // Constructing the context makes its mirror current; destroying it makes the screen's mirror
    // current again.
    EXPECT_EQ(GLState::current(), &child->state());
    EXPECT_TRUE(test::currentMirrorMatchesGL());
    EXPECT_FALSE(child->state().isEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(child->state().blendDstRGB(), static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA));
    child.reset();
    EXPECT_EQ(GLState::current(), &screen().state());
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

// Every wrapper must reach GL and leave the current mirror equal to what GL reports.
TEST_F(GLStateTest, WrappersCallGLAndRecordInTheCurrentMirror)
{
    GLState& state = screen().state();
    ASSERT_EQ(GLState::current(), &state);
    GLuint program = linkProgram();
    GLuint buffers[2] = { GLState::genBuffer(), GLState::genBuffer() };
    GLuint texture = GLState::genTexture();
    GLuint cube = GLState::genTexture();
    GLuint framebuffer = GLState::genFramebuffer();
    GLuint renderbuffer = GLState::genRenderbuffer();

    // Binding on unit 5 and then activating unit 1 leaves unitsInUse at 6 (units 0 to 5) while the
    // active unit is 1.
    GLState::activeTexture(GL_TEXTURE5);
    GLState::bindTexture(GL_TEXTURE_2D, texture);
    GLState::bindTexture(GL_TEXTURE_CUBE_MAP, cube);
    GLState::activeTexture(GL_TEXTURE1);
    GLState::bindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    GLState::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    GLState::bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    GLState::bindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    GLState::useProgram(program);
    // Even indices are disabled and odd ones enabled, so both paths are recorded across the whole
    // capability table.
    for (int i = 0; i < GLState::kCapabilityCount; ++i) {
        if (i % 2)
            GLState::enable(GLState::capabilityAt(i));
        else
            GLState::disable(GLState::capabilityAt(i));
    }
    GLState::blendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    GLState::clearColor(0.25f, 0.5f, 0.75f, 1.0f);
    GLState::colorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    GLState::cullFace(GL_FRONT_AND_BACK);
    GLState::frontFace(GL_CW);
    GLState::viewport(1, 2, 30, 40);
    GLState::scissor(3, 4, 10, 20);
    GLState::pixelStorei(GL_PACK_ALIGNMENT, 1);
    GLState::pixelStorei(GL_UNPACK_ALIGNMENT, 8);
    GLState::stencilFunc(GL_EQUAL, 3, 0x7F);
    GLState::stencilMask(0x3F);
    GLState::stencilMaskSeparate(GL_BACK, 0x0F);
    GLState::stencilOp(GL_KEEP, GL_INCR, GL_DECR);
    GLState::stencilOpSeparate(GL_FRONT, GL_ZERO, GL_REPLACE, GL_INVERT);
    GLState::enableVertexAttribArray(2);
    // buffers[0] is still bound to GL_ARRAY_BUFFER, so the pointer 4 is a byte offset into that
    // buffer.
    GLState::vertexAttribPointer(2, 3, GL_UNSIGNED_BYTE, GL_TRUE, 12, reinterpret_cast<const void*>(4));
    GLState::enableVertexAttribArray(3);
    // Attribute 3 ends disabled, which tests that disabling is recorded after enabling.
    GLState::disableVertexAttribArray(3);
    // ASSERT so that an error from any wrapper stops the test before the mirror values are
    // compared.
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    EXPECT_EQ(state.activeUnit(), 1);
    EXPECT_EQ(state.unitsInUse(), 6);
    // The unit may be given as an index (5) or as GL_TEXTURE5. A cube face target reads the cube
    // map binding. GL_TEXTURE_BINDING_2D is a query name, not a target, so it yields 0.
    EXPECT_EQ(GLState::getTextureBinding(5, GL_TEXTURE_2D), texture);
    EXPECT_EQ(GLState::getTextureBinding(GL_TEXTURE5, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z), cube);
    EXPECT_EQ(GLState::getTextureBinding(GL_TEXTURE5, GL_TEXTURE_BINDING_2D), 0u);
    // stencilMask set both faces to 0x3F, and stencilMaskSeparate then changed only the back face
    // to 0x0F.
    EXPECT_EQ(state.stencilFront().writeMask, 0x3Fu);
    EXPECT_EQ(state.stencilBack().writeMask, 0x0Fu);
    // stencilOp set KEEP, INCR, DECR on both faces, and the front-only stencilOpSeparate then
    // replaced the front values, so front fail is ZERO while back depthFail stays INCR.
    EXPECT_EQ(state.stencilFront().fail, static_cast<GLenum>(GL_ZERO));
    EXPECT_EQ(state.stencilBack().depthFail, static_cast<GLenum>(GL_INCR));
    EXPECT_TRUE(test::currentMirrorMatchesGL());

    // Values a wrapper does not record are still passed to GL.
    GLCallRecorder recorder;
    // Each call passes something the mirror does not track: a pixel-store name, a buffer target, a
    // capability and a face. The recorder shows GL still receives all four.
    GLState::pixelStorei(GL_UNPACK_SKIP_ROWS_EXT, 0);
    GLState::bindBuffer(GL_STREAM_DRAW, 7);
    GLState::enable(GL_TEXTURE_2D);
    GLState::stencilMaskSeparate(GL_NONE, 1);
    EXPECT_THAT(recorder.names(),
        ::testing::ElementsAre("glPixelStorei", "glBindBuffer", "glEnable", "glStencilMaskSeparate"));
    // GL may reject some of those arguments; the flags are cleared before the mirror check.
    drainGLErrors();
    EXPECT_TRUE(test::currentMirrorMatchesGL());

    GLState::deleteProgram(program);
}

// Wrappers never skip a call whose value is already recorded; only a switch compares values.
TEST_F(GLStateTest, WrappersCallGLEvenWhenTheValueIsAlreadyRecorded)
{
    GLCallRecorder recorder;
    GLState::disable(GL_BLEND);
    GLState::disable(GL_BLEND);
    GLState::viewport(0, 0, 64, 64);
    GLState::viewport(0, 0, 64, 64);
    EXPECT_EQ(recorder.count("glDisable"), 2u);
    EXPECT_EQ(recorder.count("glViewport"), 2u);
}

// A switch issues one call per difference and nothing else; their order is not the behaviour,
// so the calls are compared as a set and GL itself is checked against the mirror afterwards.
TEST_F(GLStateTest, ApplyDifferencesCallsGLForTheDifferencesOnly)
{
    GLuint texture = GLState::genTexture();
    GLuint arrayBuffer = GLState::genBuffer();
    // These two mirrors belong to no context. makeCurrent(false) only chooses which mirror
    // records, so each can be filled without a switch.
    GLState previous;
    previous.initVertexAttribs();
    GLState next;
    next.initVertexAttribs();

    // The wrappers below still call GL; they record into next.
    next.makeCurrent(false);
    GLState::bindBuffer(GL_ARRAY_BUFFER, arrayBuffer);
    GLState::bindFramebuffer(GL_FRAMEBUFFER, screen().getFramebuffer());
    GLState::activeTexture(GL_TEXTURE2);
    GLState::bindTexture(GL_TEXTURE_2D, texture);
    GLState::enable(GL_BLEND);
    GLState::disable(GL_DITHER);
    GLState::blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    GLState::stencilFunc(GL_EQUAL, 1, 0xFF);
    GLState::stencilMaskSeparate(GL_BACK, 0x0F);
    GLState::stencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_REPLACE);
    GLState::clearColor(1, 0, 0, 1);
    GLState::colorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    GLState::viewport(0, 0, 32, 16);
    GLState::cullFace(GL_FRONT);
    GLState::pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLState::enableVertexAttribArray(1);
    GLState::vertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    // Previous becomes current without GL calls, so the next makeCurrent(true) compares previous
    // against next.
    previous.makeCurrent(false);

    {
        GLCallRecorder recorder;
        // The list expects the element array buffer, renderbuffer and program bindings even though
        // both mirrors hold 0 for them. blendFunc was recorded with equal RGB and alpha factors
        // and comes out as glBlendFuncSeparate. stencilFunc comes out as one glStencilFuncSeparate
        // per face.
        next.makeCurrent(true);
        EXPECT_EQ(GLState::current(), &next);
        const std::vector<test::GLCall> expected = {
            glCall("glBindBuffer", GL_ARRAY_BUFFER, arrayBuffer),
            glCall("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 0),
            glCall("glBindFramebuffer", GL_FRAMEBUFFER, screen().getFramebuffer()),
            glCall("glBindRenderbuffer", GL_RENDERBUFFER, 0),
            // Units 0 and 1 have nothing bound and are skipped.
            glCall("glActiveTexture", GL_TEXTURE2),
            glCall("glBindTexture", GL_TEXTURE_2D, texture),
            glCall("glUseProgram", 0),
            glCall("glEnable", GL_BLEND),
            glCall("glDisable", GL_DITHER),
            glCall("glBlendFuncSeparate", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA,
                GL_ONE_MINUS_SRC_ALPHA),
            glCall("glStencilFuncSeparate", GL_FRONT, GL_EQUAL, 1, 0xFF),
            glCall("glStencilFuncSeparate", GL_BACK, GL_EQUAL, 1, 0xFF),
            glCall("glStencilMaskSeparate", GL_BACK, 0x0F),
            glCall("glStencilOpSeparate", GL_FRONT, GL_KEEP, GL_KEEP, GL_REPLACE),
            glCall("glClearColor", 1.0f, 0.0f, 0.0f, 1.0f),
            glCall("glColorMask", GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE),
            glCall("glViewport", 0, 0, 32, 16),
            glCall("glCullFace", GL_FRONT),
            glCall("glPixelStorei", GL_UNPACK_ALIGNMENT, 1),
            glCall("glEnableVertexAttribArray", 1),
            glCall("glVertexAttribPointer", 1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8)),
        };
        EXPECT_THAT(recorder.calls(), ::testing::UnorderedElementsAreArray(expected));
    }
    // AfterSwitch tolerates what Strict reports, as the end of this test shows with the texture
    // left on unit 2.
    EXPECT_TRUE(test::mirrorMatchesGL(next, MirrorCheck::AfterSwitch));

    {
        GLCallRecorder recorder;
        // Switching back issues previous's defaults wherever next differed.
        previous.makeCurrent(true);
        const std::vector<test::GLCall> expected = {
            glCall("glBindBuffer", GL_ARRAY_BUFFER, 0),
            glCall("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 0),
            glCall("glBindFramebuffer", GL_FRAMEBUFFER, 0),
            glCall("glBindRenderbuffer", GL_RENDERBUFFER, 0),
            // Unit 0 records nothing: no bind; the texture on unit 2 stays bound.
            glCall("glActiveTexture", GL_TEXTURE0),
            glCall("glUseProgram", 0),
            glCall("glDisable", GL_BLEND),
            glCall("glEnable", GL_DITHER),
            glCall("glBlendFuncSeparate", GL_ONE, GL_ZERO, GL_ONE, GL_ZERO),
            glCall("glStencilFuncSeparate", GL_FRONT, GL_ALWAYS, 0, 0xFFFFFFFFu),
            glCall("glStencilFuncSeparate", GL_BACK, GL_ALWAYS, 0, 0xFFFFFFFFu),
            glCall("glStencilMaskSeparate", GL_BACK, 0xFFFFFFFFu),
            glCall("glStencilOpSeparate", GL_FRONT, GL_KEEP, GL_KEEP, GL_KEEP),
            glCall("glClearColor", 0.0f, 0.0f, 0.0f, 0.0f),
            glCall("glColorMask", GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE),
            // Never-set scissor box and viewport: no call.
            glCall("glCullFace", GL_BACK),
            glCall("glPixelStorei", GL_UNPACK_ALIGNMENT, 4),
            glCall("glDisableVertexAttribArray", 1),
        };
        EXPECT_THAT(recorder.calls(), ::testing::UnorderedElementsAreArray(expected));
    }
    EXPECT_TRUE(test::mirrorMatchesGL(previous, MirrorCheck::AfterSwitch));
    // Strict compares GL against the mirror on every unit, so it finds the texture still bound on
    // unit 2 and names it in its message.
    auto strict = test::mirrorMatchesGL(previous, MirrorCheck::Strict);
    EXPECT_FALSE(strict) << "the texture left bound on unit 2 is not in the mirror";
    EXPECT_THAT(strict.message(), ::testing::HasSubstr("unit 2 2D"));

    // Restores GL to the screen mirror with real calls so later tests start from it.
    screen().state().makeCurrent(true);
    EXPECT_TRUE(test::currentMirrorMatchesGL(MirrorCheck::AfterSwitch));
}

// The switch must bind each attribute's own buffer before glVertexAttribPointer, then restore the
// array-buffer binding the mirror records.
TEST_F(GLStateTest, SwitchSetsEachPointerWithItsOwnBufferBound)
{
    // The pointers of attributes 0 and 2 were set with different buffers, and the array
    // buffer was unbound afterwards: set again with no buffer (or another) bound, GL would
    // take the offsets for client-memory addresses.
    GLuint first = GLState::genBuffer();
    GLuint second = GLState::genBuffer();
    GLState other;
    other.initVertexAttribs();
    GLState game;
    game.initVertexAttribs();
    game.makeCurrent(false);
    GLState::bindBuffer(GL_ARRAY_BUFFER, first);
    GLState::vertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void*>(0x41414140));
    GLState::enableVertexAttribArray(0);
    GLState::bindBuffer(GL_ARRAY_BUFFER, second);
    GLState::vertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 8, reinterpret_cast<const void*>(16));
    GLState::enableVertexAttribArray(2);
    // The mirror's array binding is now 0, but each attribute keeps the buffer it was set with.
    GLState::bindBuffer(GL_ARRAY_BUFFER, 0);
    // Switching away to default values and back makes the switch set both pointers again from
    // game's mirror.
    other.makeCurrent(true);
    game.makeCurrent(true);
    EXPECT_TRUE(test::mirrorMatchesGL(game, MirrorCheck::AfterSwitch));
    GLint bound = -1;
    // GL is queried directly rather than through the mirror, so a pointer set against the wrong
    // buffer would show here.
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), first);
    glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), second);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);

    // Deleting a buffer detaches it from the attributes in the mirror as GL does.
    GLState::deleteBuffer(first);
    // Only attribute 0 used the deleted buffer; attribute 2 keeps second until that buffer is
    // deleted too.
    EXPECT_EQ(game.vertexAttrib(0).buffer, 0u);
    EXPECT_TRUE(test::mirrorMatchesGL(game, MirrorCheck::AfterSwitch));
    GLState::deleteBuffer(second);
    screen().state().makeCurrent(true);
}

TEST_F(GLStateTest, SwitchBindsOnlyTexturesThatDifferAndKeepsTheActiveUnit)
{
    GLuint a = GLState::genTexture();
    GLuint b = GLState::genTexture();
    GLState previous;
    GLState next;
    // Previous has a on unit 0 2D and b on unit 3 cube, with unit 3 active. Next adds b on unit 3
    // 2D and leaves unit 1 active.
    previous.makeCurrent(false);
    GLState::bindTexture(GL_TEXTURE_2D, a);
    GLState::activeTexture(GL_TEXTURE3);
    GLState::bindTexture(GL_TEXTURE_CUBE_MAP, b);
    next.makeCurrent(false);
    GLState::bindTexture(GL_TEXTURE_2D, a);
    GLState::activeTexture(GL_TEXTURE3);
    GLState::bindTexture(GL_TEXTURE_2D, b);
    GLState::bindTexture(GL_TEXTURE_CUBE_MAP, b);
    GLState::activeTexture(GL_TEXTURE1);
    previous.makeCurrent(false);

    GLCallRecorder recorder;
    next.makeCurrent(true);
    // Only texture calls are kept, because the switch also issues other calls.
    std::vector<test::GLCall> textureCalls;
    for (const test::GLCall& call : recorder.calls()) {
        if (call.name == "glActiveTexture" || call.name == "glBindTexture")
            textureCalls.push_back(call);
    }
    // Unit 0 equals the previous state; unit 3 gains a 2D texture, so both of its targets are
    // bound again; then the wanted active unit.
    const std::vector<test::GLCall> expected = {
        glCall("glActiveTexture", GL_TEXTURE3),
        glCall("glBindTexture", GL_TEXTURE_2D, b),
        glCall("glBindTexture", GL_TEXTURE_CUBE_MAP, b),
        glCall("glActiveTexture", GL_TEXTURE1),
    };
    // Compared in order here: each glActiveTexture must precede the binds for its unit, and the
    // wanted unit must be activated last so it ends active.
    EXPECT_EQ(textureCalls, expected);
    screen().state().makeCurrent(true);
}

// GL_TEXTURE0 + textureUnitCount() is one past the last unit. For example, with 16 units
// GL_TEXTURE16 is out of range.
TEST_F(GLStateTest, ActiveTextureBeyondTheUnitCountReachesGLButIsNotRecorded)
{
    GLState& state = screen().state();
    GLCallRecorder recorder;
    const GLenum beyond = GL_TEXTURE0 + state.textureUnitCount();
    GLState::activeTexture(beyond);
    EXPECT_EQ(recorder.calls(), std::vector<test::GLCall> { glCall("glActiveTexture", beyond) });
    // The mirror keeps active unit 0 and one unit in use because the out-of-range unit is not
    // recorded.
    EXPECT_EQ(state.activeUnit(), 0);
    EXPECT_EQ(state.unitsInUse(), 1);
    // Reading the error also clears it, so the mirror check that follows starts clean.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

TEST_F(GLStateTest, DeletingBoundObjectsClearsTheirBindings)
{
    GLuint buffer = GLState::genBuffer();
    GLState::bindBuffer(GL_ARRAY_BUFFER, buffer);
    GLState::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    // A buffer bound to both targets is cleared from both.
    GLState::deleteBuffer(buffer);
    EXPECT_EQ(screen().state().arrayBuffer(), 0u);
    EXPECT_EQ(screen().state().elementArrayBuffer(), 0u);

    GLuint texture = GLState::genTexture();
    GLState::activeTexture(GL_TEXTURE2);
    GLState::bindTexture(GL_TEXTURE_2D, texture);
    GLState::activeTexture(GL_TEXTURE0);
    GLState::bindTexture(GL_TEXTURE_2D, texture);
    // Unit 0 is active at deletion, yet the binding on unit 2 is cleared too; every unit is
    // searched.
    GLState::deleteTexture(texture);
    EXPECT_EQ(GLState::getTextureBinding(2, GL_TEXTURE_2D), 0u);
    EXPECT_EQ(GLState::getTextureBinding(0, GL_TEXTURE_2D), 0u);

    GLuint framebuffer = GLState::genFramebuffer();
    GLuint renderbuffer = GLState::genRenderbuffer();
    GLState::bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    GLState::bindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    GLState::deleteFramebuffer(framebuffer);
    GLState::deleteRenderbuffer(renderbuffer);
    EXPECT_EQ(screen().state().framebuffer(), 0u);
    EXPECT_EQ(screen().state().renderbuffer(), 0u);

    // Deleting something that is not bound leaves the bindings alone.
    GLState::bindFramebuffer(GL_FRAMEBUFFER, screen().getFramebuffer());
    // A freshly generated, never-bound name leaves the framebuffer binding alone.
    GLState::deleteFramebuffer(GLState::genFramebuffer());
    EXPECT_EQ(screen().state().framebuffer(), screen().getFramebuffer());
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

TEST_F(GLStateTest, WithoutACurrentMirrorWrappersStillCallGLAndRecordNothing)
{
    // Destroying the current mirror leaves no mirror current.
    auto temporary = std::make_unique<GLState>();
    temporary->makeCurrent(false);
    temporary.reset();
    EXPECT_EQ(GLState::current(), nullptr);
    {
        GLCallRecorder recorder;
        GLState::enable(GL_BLEND);
        GLState::bindTexture(GL_TEXTURE_2D, 0);
        // With no current mirror the record functions change nothing and make no GL call.
        GLState::recordCapability(GL_CULL_FACE, true);
        GLState::recordStencilFunc(GL_FRONT, GL_NEVER, 1, 1);
        // With no mirror to read, the lookup gives 0.
        EXPECT_EQ(GLState::getTextureBinding(0, GL_TEXTURE_2D), 0u);
        EXPECT_THAT(recorder.names(), ::testing::ElementsAre("glEnable", "glBindTexture"));
    }
    // Activating the context's mirror with nothing to compare against issues all of it.
    GLState::applyDifferences(screen().state(), nullptr);
    screen().state().makeCurrent(false);
    EXPECT_FALSE(screen().state().isEnabled(GL_BLEND));
    EXPECT_TRUE(test::currentMirrorMatchesGL());
}

// Record functions update the mirror only, which lets code that changed GL directly keep the
// mirror in step.
TEST_F(GLStateTest, RecordFunctionsChangeOnlyTheMirror)
{
    GLState& state = screen().state();
    GLCallRecorder recorder;
    GLState::recordCapability(GL_STENCIL_TEST, true);
    GLState::recordCapability(GL_TEXTURE_2D, true);
    GLState::recordStencilFunc(GL_BACK, GL_LESS, 2, 0x3);
    // A face outside FRONT, BACK and FRONT_AND_BACK records nothing: back keeps LESS and front
    // keeps ALWAYS.
    GLState::recordStencilFunc(GL_FRONT_AND_BACK + 1, GL_NEVER, 9, 9);
    // FRONT_AND_BACK writes the op into both faces.
    GLState::recordStencilOp(GL_FRONT_AND_BACK, GL_ZERO, GL_INCR_WRAP, GL_DECR_WRAP);
    GLState::recordTextureBinding(GL_TEXTURE_3D_TARGET, 42);
    // Recording a cube face target does not set the cube map binding, which stays 0 below,
    // although lookups map faces to the cube map.
    GLState::recordTextureBinding(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 43);
    EXPECT_TRUE(recorder.calls().empty());
    EXPECT_TRUE(state.isEnabled(GL_STENCIL_TEST));
    EXPECT_EQ(state.stencilBack().func, static_cast<GLenum>(GL_LESS));
    EXPECT_EQ(state.stencilFront().func, static_cast<GLenum>(GL_ALWAYS));
    EXPECT_EQ(state.stencilFront().depthFail, static_cast<GLenum>(GL_INCR_WRAP));
    EXPECT_EQ(state.stencilBack().depthPass, static_cast<GLenum>(GL_DECR_WRAP));
    EXPECT_EQ(GLState::getTextureBinding(0, GL_TEXTURE_3D_TARGET), 42u);
    EXPECT_EQ(GLState::getTextureBinding(0, GL_TEXTURE_CUBE_MAP), 0u);
    EXPECT_EQ(
        GLState::cubeFaceToCubeMap(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z), static_cast<GLenum>(GL_TEXTURE_CUBE_MAP));
    // Targets that are not cube faces pass through unchanged.
    EXPECT_EQ(GLState::cubeFaceToCubeMap(GL_TEXTURE_2D), static_cast<GLenum>(GL_TEXTURE_2D));
}

TEST_F(GLStateTest, EveryDrawCallCountsOnce)
{
    // Ends the frame first so draws from earlier tests do not count.
    GLState::endFrameDrawCalls();
    ASSERT_EQ(GLState::drawCallCount(), 0u);
    // A draw with count 0 still counts.
    GLState::drawArrays(GL_TRIANGLES, 0, 0);
    GLState::drawArrays(GL_TRIANGLE_STRIP, 0, 4000);
    GLState::drawElements(GL_TRIANGLES, 0, GL_UNSIGNED_SHORT, nullptr);
    EXPECT_EQ(GLState::drawCallCount(), 3u);
    GLState::endFrameDrawCalls();
    EXPECT_EQ(GLState::drawCallCount(), 0u);
    // endFrameDrawCalls moves the current count to lastFrameDrawCallCount and starts the current
    // count at 0.
    EXPECT_EQ(GLState::lastFrameDrawCallCount(), 3u);
    GLState::drawArrays(GL_TRIANGLES, 0, 0);
    // resetDrawCalls zeroes both counts, unlike endFrameDrawCalls.
    GLState::resetDrawCalls();
    EXPECT_EQ(GLState::drawCallCount(), 0u);
    EXPECT_EQ(GLState::lastFrameDrawCallCount(), 0u) << "a new runtime starts both counts at 0";
    // Draws without a valid program may set GL errors; they are cleared so later tests see none.
    drainGLErrors();
}

// Draws that follow a uniform change set a fence every kDrawsPerFence and wait for the oldest
// once more than kFencesInFlight are unfinished; draws that share their uniforms set none, and
// uniform changes between two draws count as one.
TEST_F(GLStateTest, DrawsAfterUniformChangesAreFencedSoFewStayQueued)
{
    GLState::resetDrawCalls();
    GLCallRecorder recorder;
    // No uniform change happens before these draws, so none sets a fence however many there are.
    for (unsigned i = 0; i < 3 * GLState::kDrawsPerFence; ++i)
        GLState::drawArrays(GL_TRIANGLES, 0, 0);
    EXPECT_EQ(recorder.count("glFenceSync"), 0u);

    // For example, with kFencesInFlight = 3 the loop makes 5 * kDrawsPerFence draws, so it sets 5
    // fences and waits on and deletes the 2 oldest.
    const size_t fences = GLState::kFencesInFlight + 2;
    for (unsigned i = 0; i < fences * GLState::kDrawsPerFence; ++i) {
        // Two changes before one draw count as one, so each draw in this loop counts once toward
        // kDrawsPerFence.
        GLState::noteUniformChange();
        GLState::noteUniformChange();
        // Alternates drawArrays and drawElements so that both count toward a fence.
        if (i % 2) {
            GLState::drawArrays(GL_TRIANGLES, 0, 0);
        } else {
            GLState::drawElements(GL_TRIANGLES, 0, GL_UNSIGNED_SHORT, nullptr);
        }
        // At this point the loop is one draw short of the first fence.
        if (i + 1 == GLState::kDrawsPerFence - 1) {
            EXPECT_EQ(recorder.count("glFenceSync"), 0u) << "not before the count is reached";
        }
    }
    EXPECT_EQ(recorder.count("glFenceSync"), fences);
    EXPECT_EQ(recorder.count("glClientWaitSync"), fences - GLState::kFencesInFlight);
    EXPECT_EQ(recorder.count("glDeleteSync"), fences - GLState::kFencesInFlight);
    ASSERT_TRUE(GLState::current());
    EXPECT_EQ(GLState::current()->drawFencesInFlight(), GLState::kFencesInFlight);
    // A pending uniform change followed by a reset sets no fence on the next draw, because the
    // count starts again from 0.
    GLState::noteUniformChange();
    GLState::resetDrawCalls();
    GLState::drawArrays(GL_TRIANGLES, 0, 0);
    EXPECT_EQ(recorder.count("glFenceSync"), fences) << "a new runtime starts the count over";
    drainGLErrors();
}

TEST_F(GLStateTest, InfoLogsAndActiveInfo)
{
    // The undeclared identifier makes compilation fail, so the log must mention it.
    GLuint broken = compileShader(GL_FRAGMENT_SHADER, "void main() { gl_FragColor = undefinedThing; }");
    std::string log = GLState::getShaderInfoLog(broken);
    EXPECT_THAT(log, ::testing::HasSubstr("undefinedThing"));
    // The returned string must not contain the terminating NUL that GL writes into the log.
    EXPECT_EQ(log.find('\0'), std::string::npos);
    GLState::deleteShader(broken);

    GLuint program = linkProgram();
    GLint linked = GL_FALSE;
    GLState::getProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_EQ(linked, GL_TRUE) << GLState::getProgramInfoLog(program);
    EXPECT_EQ(GLState::getProgramInfoLog(program).find('\0'), std::string::npos);

    GLState::ActiveInfo info;
    // Index 0 may be either attribute, because GL does not fix the order of active attributes.
    ASSERT_TRUE(GLState::getActiveAttrib(program, 0, info));
    EXPECT_TRUE(info.name == "a_position" || info.name == "a_coord") << info.name;
    EXPECT_EQ(info.size, 1);
    GLState::ActiveInfo uniform;
    bool foundOffset = false;
    // The loop runs until the query fails; the failed call empties uniform.name, as checked after
    // the loop.
    for (GLuint i = 0; GLState::getActiveUniform(program, i, uniform); ++i) {
        if (uniform.name == "u_offset") {
            foundOffset = true;
            EXPECT_EQ(uniform.type, static_cast<GLenum>(GL_FLOAT_VEC4));
        }
    }
    EXPECT_TRUE(foundOffset);
    EXPECT_TRUE(uniform.name.empty()) << "a failed query empties the name";
    // Clears any error set by the out-of-range query that ended the loop.
    drainGLErrors();

    GLCallRecorder recorder;
    // Program 0 and a null pixel destination are answered without any GL call.
    EXPECT_FALSE(GLState::getActiveAttrib(0, 0, info));
    GLState::readPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_TRUE(recorder.calls().empty());
    GLState::deleteProgram(program);
}

TEST_F(GLStateTest, GLCheckNamesTheCallAndTheError)
{
    test::LogCapture log;
    GLCallRecorder recorder;
    // Each injected error is returned by glGetError before the real error state is read.
    recorder.injectError(GL_OUT_OF_MEMORY);
    recorder.injectError(GL_INVALID_VALUE);
    // GL_CHECK yields the value of the expression it wraps.
    GLuint name = GL_CHECK(GLState::genTexture());
    EXPECT_NE(name, 0u);
    GL_CHECK(GLState::deleteTexture(name));
#ifdef NDEBUG
    // Release builds make the bare call.
    EXPECT_EQ(recorder.count("glGetError"), 0u);
    EXPECT_EQ(log.count("GL error"), 0u);
#else
    // The debug log names the GL error with its hex code, the checked expression and the source
    // file.
    EXPECT_TRUE(log.contains(":ERROR:GL error GL_OUT_OF_MEMORY (0x0505) in GLState::genTexture() at "));
    EXPECT_TRUE(log.contains(":ERROR:GL error GL_INVALID_VALUE (0x0501) in GLState::genTexture() at "));
    EXPECT_TRUE(log.contains("GLStateTest.cpp"));
    // Two injected errors and the real "no error" for the first call, one for the second.
    EXPECT_EQ(recorder.count("glGetError"), 4u);
    EXPECT_EQ(log.count("GL error"), 2u);
#endif
}

} // namespace
} // namespace vesko
