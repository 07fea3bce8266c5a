// How long canvases, their contexts and their GL resources live in a whole runtime: throwaway
// canvases that a page drops are released once the collector finds them, and the runtime shuts
// down cleanly with canvases of every kind still alive.

#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <string>

#include "platform/gl/EAGLLayer.h"
#include "platform/gl/GLApi.h"
#include "rt2/core/gl/GLContext.h"
#include "rt2/iOS/VeskoNativePlayer_ios.h"
#include "rt2/iOS/iOSNativeContext.h"
#include "rt2/script/ScriptWrappers.h"
#include "tests/support/LogCapture.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/runtime/HeadlessRuntime.h"

namespace {

// The game's own canvas in the document, drawn every frame, and throwaway canvases made the
// ways engines make them: WebGL probes (with a texture and a buffer of their own), 2D canvases
// to measure text or pre-render a sprite, and canvases that got no context at all.
constexpr const char* kPage = R"(<html><body><script>
var stage = document.createElement('canvas');
document.body.appendChild(stage);
stage.width = 64; stage.height = 64;
var gl = stage.getContext('webgl');
(function frame() { gl.clearColor(0, 0, 1, 1); gl.clear(gl.COLOR_BUFFER_BIT); requestAnimationFrame(frame); })();
function churn(count) {
    for (var i = 0; i < count; i++) {
        var probe = document.createElement('canvas');
        var pgl = probe.getContext('webgl');
        pgl.getParameter(pgl.MAX_TEXTURE_SIZE);
        var texture = pgl.createTexture();
        pgl.bindTexture(pgl.TEXTURE_2D, texture);
        pgl.texImage2D(pgl.TEXTURE_2D, 0, pgl.RGBA, 64, 64, 0, pgl.RGBA, pgl.UNSIGNED_BYTE, null);
        pgl.bindBuffer(pgl.ARRAY_BUFFER, pgl.createBuffer());
        pgl.bufferData(pgl.ARRAY_BUFFER, 4096, pgl.STATIC_DRAW);
        var sprite = document.createElement('canvas');
        sprite.width = 32; sprite.height = 32;
        var c2d = sprite.getContext('2d');
        c2d.fillStyle = 'red';
        c2d.fillRect(0, 0, 32, 32);
        c2d.measureText('score');
        document.createElement('canvas').width = 8;
    }
    return 'done';
}
</script></body></html>)";

class CanvasLifetimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_server.routes().Get("/index.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kPage, "text/html");
        });
        ASSERT_TRUE(m_server.start());
        m_runtime.start(m_server.url("/index.html"));
        ASSERT_TRUE(m_runtime.stepUntilReport("@onState", R"({"state":"running"})"));
        m_runtime.step(2);
    }

    // Lets the wrappers of recent hand-overs go (they live five presented frames), collects
    // every unreachable wrapper and lets the frame start release their objects.
    void collect()
    {
        m_runtime.step(6);
        m_runtime.collectGarbage();
        m_runtime.step(2);
    }

    vesko::GLContext& mainGL() const { return *m_runtime.context()->mainGLContext(); }

    // GL textures alive in the runtime's share group.
    int liveTextures()
    {
        VeskoNativePlayer_ios::EAGLScope scope(*m_runtime.player());
        mainGL().makeCurrent();
        int live = 0;
        for (GLuint name = 1; name < 2048; ++name)
            live += platform::glApi.isTexture(name) ? 1 : 0;
        return live;
    }

    vesko::test::LocalHttpServer m_server;
    vesko::test::HeadlessRuntime m_runtime;
};

// About five seconds under the sanitizers: a dozen WebGL contexts, each with a GL context of its
// own, and full collections of a heap that holds the built-in scripts.
TEST_F(CanvasLifetimeTest, DroppedCanvasesAreReleasedWithTheirContexts)
{
    ASSERT_EQ(m_runtime.evaluate("churn(1)"), "done");
    collect();
    const int children = mainGL().childCount();
    const int textures = liveTextures();
    const size_t bound = vesko::ScriptWrapperRegistry::boundCount();

    constexpr int kRounds = 1;
    constexpr int kPerRound = 10;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_EQ(m_runtime.evaluate("churn(" + std::to_string(kPerRound) + ")"), "done");
        collect();
    }
    // The collector scans the stack conservatively: a stray word may keep one canvas alive, never
    // a round's worth of them.
    EXPECT_LE(mainGL().childCount(), children + 1) << "WebGL contexts of dropped canvases are kept";
    EXPECT_LE(liveTextures(), textures + 2) << "textures of dropped canvases are kept";
    EXPECT_LE(vesko::ScriptWrapperRegistry::boundCount(), bound + 8) << "dropped objects stay bound";

    // The page's own canvas still draws (shown filling the screen's width, in its middle).
    m_runtime.step(2);
    const platform::EAGLFrame& frame = m_runtime.layer().lastFrame();
    EXPECT_EQ(frame.pixel(frame.width / 2, frame.height / 2), 0x0000FFFFu);
}

// A canvas that the page keeps keeps its context through every collection, and so does one in
// the document that the page no longer holds.
TEST_F(CanvasLifetimeTest, KeptCanvasesKeepTheirContexts)
{
    m_runtime.evaluate(
        "var kept = document.createElement('canvas').getContext('2d');"
        "kept.fillStyle = 'lime'; kept.fillRect(0, 0, 4, 4);"
        "(function () { var c = document.createElement('canvas');"
        "  document.body.appendChild(c); c.id = 'inDoc'; c.getContext('webgl').clearColor(1, 0, 0, 1);"
        "  c.getContext('webgl').marker = 7; })();");
    collect();
    collect();
    EXPECT_EQ(m_runtime.evaluate("Array.prototype.join.call(kept.getImageData(1, 1, 1, 1).data, ',')"),
        "0,255,0,255");
    EXPECT_EQ(m_runtime.evaluate("kept.canvas.getContext('2d') === kept"), "true");
    EXPECT_EQ(m_runtime.evaluate("document.getElementById('inDoc').getContext('webgl').marker"), "7");
}

// Shutting down with canvases of every kind alive: a WebGL probe, the page's canvas that took the
// screen over, 2D canvases in and out of the document, a dropped canvas still uncollected, and a
// game's only canvas that never joined the document (the main canvas, held by the runtime to the
// end). Every child GL context goes before the screen's, and no context outlives it.
TEST(CanvasShutdownTest, ChildContextsGoFirst)
{
    struct Case {
        const char* name;
        const char* script;
    };
    const Case cases[] = {
        { "every kind", R"(var stage = document.createElement('canvas'); document.body.appendChild(stage);
            var gl = stage.getContext('webgl');
            var probe = document.createElement('canvas').getContext('webgl');
            var sprite = document.createElement('canvas').getContext('2d'); sprite.fillRect(0, 0, 1, 1);
            var label = document.createElement('canvas'); document.body.appendChild(label);
            label.getContext('2d').fillRect(0, 0, 1, 1);
            document.createElement('canvas').getContext('webgl').clear(gl.COLOR_BUFFER_BIT);
            (function frame() { gl.clear(gl.COLOR_BUFFER_BIT); requestAnimationFrame(frame); })();)" },
        { "only WebGL canvas outside the document",
            R"(var gl = document.createElement('canvas').getContext('webgl');
            (function frame() { gl.clear(gl.COLOR_BUFFER_BIT); requestAnimationFrame(frame); })();)" },
        { "only 2D canvas outside the document",
            R"(var c2d = document.createElement('canvas').getContext('2d');
            (function frame() { c2d.fillRect(0, 0, 8, 8); requestAnimationFrame(frame); })();)" },
    };
    vesko::test::LocalHttpServer server;
    auto pathOf = [&](const Case& c) { return "/page" + std::to_string(&c - cases) + ".html"; };
    for (const Case& c : cases) {
        const std::string html = std::string("<html><body><script>") + c.script + "</script></body></html>";
        server.routes().Get(pathOf(c), [html](const httplib::Request&, httplib::Response& response) {
            response.set_content(html, "text/html");
        });
    }
    ASSERT_TRUE(server.start());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vesko::test::LogCapture log;
        {
            vesko::test::HeadlessRuntime runtime;
            runtime.start(server.url(pathOf(c)));
            ASSERT_TRUE(runtime.stepUntilReport("@onState", R"({"state":"running"})"));
            runtime.step(3);
            runtime.destroy();
        }
        for (const std::string& line : log.lines()) {
            EXPECT_EQ(line.find("child contexts"), std::string::npos) << line;
            EXPECT_EQ(line.find("outlived"), std::string::npos) << line;
        }
    }
}

} // namespace
