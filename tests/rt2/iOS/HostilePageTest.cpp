// A whole runtime against a page written to break it: every WebGL and vesko_native function fed
// values a careless or hostile page would pass, calls whose arguments change state while they
// are read, and paths that try to leave the game's files. Each call ends in a script error or a
// refusal; the runtime keeps running (under ASan, any over-read or use after free fails here).

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "platform/foundation/Paths.h"
#include "rt2/core/FileUtils.h"
#include "rt2/core/Url.h"
#include "rt2/core/runtime/NativeContext.h"
#include "rt2/graphics/ImageCodec.h"
#include "rt2/net/CachePath.h"
#include "tests/support/LogCapture.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/runtime/HeadlessRuntime.h"

namespace {

// Values no function expects; each call is made with each of them in every position, and with
// a few whole argument lists.
constexpr const char* kJunk = R"JS(
function detached(view) {
    var buffer = new ArrayBuffer(64);
    var result = view ? new Float32Array(buffer) : buffer;
    buffer.transfer();
    return result;
}
var junk = [undefined, null, NaN, -1, -2147483649, 2147483648, 4294967296, 1e308, -Infinity, 0.5, "",
    99999999, detached(false), detached(true),
    "x/../../etc/passwd", "/etc/passwd", {}, [], [1, 2, 3], function () {}, true, Symbol ? 0 : 0,
    new Float32Array(3), new Uint8Array(0), new ArrayBuffer(7), new DataView(new ArrayBuffer(4)),
    { valueOf: function () { return 2147483647; } }, { toString: function () { throw new Error("no"); } }];
function hammer(target, names) {
    var calls = 0, threw = 0;
    names.forEach(function (name) {
        var f = target[name];
        if (typeof f !== "function")
            return;
        var lists = [[]];
        junk.forEach(function (value) {
            lists.push([value]);
            lists.push([value, value, value, value, value, value, value, value, value, value]);
            lists.push([3553, 0, value, 4, 4, 0, 6408, 5121, new Uint8Array(64)]);
        });
        lists.forEach(function (args) {
            calls++;
            try { f.apply(target, args); } catch (e) { threw++; }
        });
    });
    return calls + ":" + threw;
}
function functionNames(object) {
    var names = [];
    for (var key in object)
        names.push(key);
    Object.getOwnPropertyNames(Object.getPrototypeOf(object) || {}).forEach(function (key) {
        if (names.indexOf(key) < 0)
            names.push(key);
    });
    return names.filter(function (name) {
        try { return typeof object[name] === "function"; } catch (e) { return false; }
    });
}
)JS";

// Gives each test a fresh local server and runtime whose page has a 64x64 canvas with a WebGL
// context in the global `gl`, and the `junk`, `hammer` and `functionNames` helpers defined in that
// page's global scope.
class HostilePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only this one route is served; the page's script makes the context and logs once.
        m_server.routes().Get("/index.html", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html><body><canvas id='stage' width='64' height='64'></canvas>"
                                 "<script>var gl = document.getElementById('stage').getContext('webgl');"
                                 "console.log('ready');</script></body></html>",
                "text/html");
        });
        ASSERT_TRUE(m_server.start());
        // The runtime loads the page over HTTP from the server, so the server must be up first.
        m_runtime.start(m_server.url("/index.html"));
        // Frames are stepped until the runtime reports a state change; the two extra frames come
        // before the page's globals are read.
        ASSERT_TRUE(m_runtime.stepUntilReport("@onState"));
        m_runtime.step(2);
        ASSERT_EQ(m_runtime.evaluate("typeof gl"), "object");
        // The helpers and a final expression run as one script: the completion value "ready" comes
        // back only if the helper definitions ran to the end without throwing.
        ASSERT_EQ(m_runtime.evaluate(std::string(kJunk) + "'ready'"), "ready");
    }

    // The runtime still runs scripts and presents frames.
    void expectAlive()
    {
        // evaluate answers with the completion value as text, so "42" shows the script engine
        // still runs after the hostile calls; the two steps present frames.
        EXPECT_EQ(m_runtime.evaluate("6 * 7"), "42");
        m_runtime.step(2);
    }

    vesko::test::LocalHttpServer m_server;
    // Members are destroyed in reverse order, so the runtime goes before the server it loads from.
    vesko::test::HeadlessRuntime m_runtime;
};

TEST_F(HostilePageTest, EveryWebGLFunctionTakesJunk)
{
    vesko::test::LogCapture log;
    // All of WebGL 1.0's functions are there to be called.
    EXPECT_GE(std::stoi(m_runtime.evaluate("functionNames(gl).length")), 130);
    // hammer answers "calls:threw". With 28 junk values, each function gets 1 + 3 × 28 = 85
    // argument lists, so 130 functions make 11050 calls.
    const std::string result = m_runtime.evaluate("hammer(gl, functionNames(gl))");
    // An empty answer means no value came back, which is taken as the helper's own script failing
    // rather than one of the calls it catches.
    ASSERT_NE(result, "") << "the hammering itself threw";
    // std::stoi stops at the colon, so only the call count is compared.
    EXPECT_GT(std::stoi(result), 1000) << result;
    // Refusals are reported, and read back once.
    EXPECT_NE(m_runtime.evaluate("gl.getError()"), "0");
    expectAlive();
}

TEST_F(HostilePageTest, The2DCanvasRefusesSizesAndNumbersOutOfRange)
{
    // A small 2D context on a detached canvas, drawn once so its read-backs have pixels behind
    // them.
    m_runtime.evaluate(
        "var c2d = document.createElement('canvas').getContext('2d'); c2d.fillRect(0, 0, 8, 8);");
    // Pixel buffers larger than any canvas are refused before they are allocated.
    EXPECT_EQ(m_runtime.evaluate("try { c2d.getImageData(0, 0, 99999999, 4); 'made' } catch (e) { e.name }"),
        "RangeError");
    // A width one past 16384 is refused as well, not only the absurd size above.
    EXPECT_EQ(m_runtime.evaluate("try { c2d.createImageData(16385, 1); 'made' } catch (e) { e.name }"),
        "RangeError");
    // A sane read still works: 2 × 2 pixels at four bytes each give 16.
    EXPECT_EQ(m_runtime.evaluate("c2d.getImageData(0, 0, 2, 2).data.length"), "16");
    // Operation numbers at the ends of the int range name no operation (no overflow on the way).
    for (const char* operation : { "-2147483648", "2147483647", "0", "-1" }) {
        // What these calls return is not checked; what counts is that the composite value and the
        // draw after it leave the runtime alive.
        m_runtime.evaluate(
            std::string("c2d.nativeSetComposite(") + operation + "); c2d.fillRect(0, 0, 1, 1);");
    }
    expectAlive();
}

TEST_F(HostilePageTest, ArgumentsThatChangeStateWhileTheyAreRead)
{
    // Only four checks are logged; the bufferSubData and readPixels calls near the end record
    // nothing, and they pass as long as the runtime survives them.
    const char* script = R"JS(
var log = [];
function check(name, value) { log.push(name + "=" + value); }
var program = gl.createProgram();
function shader(type, source) { var s = gl.createShader(type); gl.shaderSource(s, source); gl.compileShader(s); return s; }
gl.attachShader(program, shader(gl.VERTEX_SHADER, "attribute vec4 p; void main() { gl_Position = p; }"));
gl.attachShader(program, shader(gl.FRAGMENT_SHADER, "void main() { gl_FragColor = vec4(1.0); }"));
gl.bindAttribLocation(program, 0, "p");
gl.linkProgram(program);
gl.useProgram(program);

// The buffer goes away while the offset is being read.
var buffer = gl.createBuffer();
gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(16), gl.STATIC_DRAW);
gl.vertexAttribPointer(0, 4, gl.FLOAT, false, 0, { valueOf: function () { gl.deleteBuffer(buffer); return 0; } });
gl.enableVertexAttribArray(0);
gl.drawArrays(gl.POINTS, 0, 3);
check("drawAfterDelete", gl.getError() !== gl.NO_ERROR);

// The attribute points far into a buffer that is then deleted: a client pointer to GL.
var b2 = gl.createBuffer();
gl.bindBuffer(gl.ARRAY_BUFFER, b2);
gl.bufferData(gl.ARRAY_BUFFER, 64, gl.STATIC_DRAW);
gl.vertexAttribPointer(0, 4, gl.FLOAT, false, 0, 0x41414140);
gl.deleteBuffer(b2);
gl.drawArrays(gl.POINTS, 0, 3);
check("clientPointer", gl.getError() === gl.INVALID_OPERATION);

// A texture deleted while the offset of its upload is read, and a huge offset.
var texture = gl.createTexture();
gl.bindTexture(gl.TEXTURE_2D, texture);
gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 4, 4, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
gl.texSubImage2D(gl.TEXTURE_2D, 0, { valueOf: function () { gl.deleteTexture(texture); return 0; } }, 0, 4, 4,
    gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(64));
gl.getError();
var t2 = gl.createTexture();
gl.bindTexture(gl.TEXTURE_2D, t2);
gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 4, 4, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
gl.texSubImage2D(gl.TEXTURE_2D, 0, 2147483646, 0, 4, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(16));
check("hugeOffset", gl.getError() === gl.INVALID_VALUE);

// The view's buffer is replaced by a bigger call's side effect: the bytes are read after the
// other arguments.
var data = new Uint8Array(16);
gl.bufferSubData(gl.ARRAY_BUFFER, { valueOf: function () { data = null; return 0; } }, data);
// Indices beyond every vertex.
var indices = gl.createBuffer();
gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, indices);
gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, new Uint16Array([0, 1, 65535]), gl.STATIC_DRAW);
var b3 = gl.createBuffer();
gl.bindBuffer(gl.ARRAY_BUFFER, b3);
gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(8), gl.STATIC_DRAW);
gl.vertexAttribPointer(0, 4, gl.FLOAT, false, 0, 0);
gl.drawElements(gl.POINTS, 3, gl.UNSIGNED_SHORT, 0);
check("indexRange", gl.getError() === gl.INVALID_OPERATION);
// The canvas shrinks under a read-back.
var canvas = document.getElementById("stage");
var pixels = new Uint8Array(64 * 64 * 4);
gl.readPixels(0, 0, { valueOf: function () { canvas.width = 1; return 64; } }, 64, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
log.join(",");
)JS";
    // The expected text follows the order in which check was called in the script.
    EXPECT_EQ(m_runtime.evaluate(script),
        "drawAfterDelete=true,clientPointer=true,hugeOffset=true,indexRange=true");
    expectAlive();
}

TEST_F(HostilePageTest, EveryNativeFunctionTakesJunk)
{
    vesko::test::LogCapture log;
    // At least 100 functions, each hammered with 85 argument lists, comes to 8500 or more calls.
    EXPECT_GE(std::stoi(m_runtime.evaluate("functionNames(vesko_native).length")), 100);
    // reload would leave this page; the rest take whatever comes.
    const std::string result = m_runtime.evaluate(
        "hammer(vesko_native, functionNames(vesko_native).filter(function (n) { return n !== 'reload'; }))");
    ASSERT_NE(result, "") << "the hammering itself threw";
    EXPECT_GT(std::stoi(result), 1000) << result;
    // A number the JSON reader once crashed on, on its way to the host.
    const std::string number = "0." + std::string(800, '9') + "e-406";
    // The JSON is built in C++ and placed between single quotes in the script. The completion
    // 'sent' shows the call returned instead of throwing.
    EXPECT_EQ(m_runtime.evaluate("vesko_native.sendInfoToPlugin('{\"n\":" + number + "}'); 'sent'"), "sent");
    EXPECT_EQ(m_runtime.evaluate("vesko_native.sendInfoToPlugin('[\"\\\\ude00\"]'); 'sent'"), "sent");
    expectAlive();
}

TEST_F(HostilePageTest, EveryDomFunctionTakesJunk)
{
    // Failed hammers would give NaN from parseInt and poison the total, so an empty or non-numeric
    // answer fails below.
    vesko::test::LogCapture log;
    // Live nodes join the junk: every tree function also gets the body, canvases in and out of
    // the document, and a node of the tree as the parent of its own ancestors.
    const std::string result = m_runtime.evaluate(R"JS(
        var stage = document.getElementById('stage');
        var free = document.createElement('canvas');
        var div = document.createElement('div');
        stage.getContext('2d');
        junk.push(document.body, stage, free, div, document.getElementsByTagName('html')[0]);
        var targets = [free, div, stage, document, document.body];
        var total = 0;
        targets.forEach(function (target) {
            total += parseInt(hammer(target, functionNames(target)), 10);
        });
        total;
    )JS");
    ASSERT_NE(result, "") << "the hammering itself threw";
    // The total adds the call counts of all five targets; parseInt stops at the colon in each
    // "calls:threw".
    EXPECT_GT(std::stoi(result), 1000) << result;
    // The tree still answers.
    EXPECT_EQ(m_runtime.evaluate("document.createElement('canvas') instanceof HTMLCanvasElement"), "true");
    EXPECT_EQ(m_runtime.evaluate("typeof document.getElementsByTagName('canvas').length"), "number");
    expectAlive();
}

TEST_F(HostilePageTest, PathsOutsideTheGamesFilesReadAsMissing)
{
    // A real image and a real package outside every root of the game, the same image in the app's
    // Documents (no folder of this page's), and inside the page's own part of the cache.
    const std::vector<uint8_t> pixels(16, 0xAB);
    // The encoder writes the byte count of the PNG here; 16 bytes of pixels are 2 × 2 pixels at
    // four bytes each.
    size_t size = 0;
    unsigned char* png = vesko::encode_png_to_memory(false, pixels.data(), 2, 2, &size);
    ASSERT_NE(png, nullptr);
    // The process id keeps runs that share a temp folder from writing over each other's files.
    const std::string outside = std::filesystem::temp_directory_path().string() + "/vesko-outside-"
        + std::to_string(getpid()) + ".png";
    ASSERT_TRUE(platform::Paths::makeDirectories(platform::Paths::documents()));
    const std::string documents = platform::Paths::documents() + "/inside.png";
    // Built from the server URL the page would fetch, so this path is the one the page's own
    // cached file would have.
    const std::string own = vesko::NativeContext::workDirectory()
        + vesko::urlToCachePath(vesko::Url(m_server.url("/inside.png")));
    // fopen below does not create folders, so both target folders are made first.
    ASSERT_TRUE(platform::Paths::makeDirectories(std::filesystem::path(own).parent_path().string()));
    const std::string inside = own;
    // The same bytes are written to each place, so any difference in the results below comes from
    // the path alone.
    for (const std::string& path : { outside, inside, documents }) {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr) << path;
        std::fwrite(png, 1, size, file);
        std::fclose(file);
    }
    // The encoder's buffer is released only after all three copies are written.
    free(png);
    const std::string package = std::filesystem::temp_directory_path().string() + "/vesko-outside-"
        + std::to_string(getpid()) + ".zip";
    // A zip from the fuzz corpus serves as a real package that lies outside the game's roots.
    std::filesystem::copy_file(VESKO_SOURCE_DIR "/tests/fuzz/zip/corpus/stored.zip", package,
        std::filesystem::copy_options::overwrite_existing);

    // Ten ".." steps before an absolute path try to climb out of whatever folder the path is
    // resolved against.
    const std::string escape = "../../../../../../../../../.." + outside;
    // Five image loads report through onload or onerror; `results.archive` is filled at once from
    // the three loadArchive answers. That makes six keys in all.
    m_runtime.evaluate("var results = {};"
                       "function load(tag, path) { var i = new vesko_native.Image();"
                       "  i.onload = function () { results[tag] = 'load'; };"
                       "  i.onerror = function () { results[tag] = 'error'; }; i.loadByPath(path); }"
                       "load('outside', '"
        + outside + "'); load('escape', '" + escape + "'); load('missing', '/no/such/file.png');"
        + "load('inside', '" + inside + "');" + "load('documents', '" + documents + "');"
        + "results.archive = [vesko_native.loadArchive('" + package + "'), vesko_native.loadArchive('../../"
        + package.substr(1) + "'), vesko_native.loadArchive('/proc/self/fd/0')].join();");
    // Image callbacks arrive over later frames, so stepping stops once all six keys are there, or
    // after 500 frames.
    for (int i = 0; i < 500 && m_runtime.evaluate("Object.keys(results).length") != "6"; ++i)
        m_runtime.step(1);
    // Only the copy in the page's own part of the cache loads; Documents is refused like the temp
    // folder, and each archive answer is false.
    EXPECT_EQ(m_runtime.evaluate("[results.outside, results.escape, results.missing, results.inside,"
                                 " results.documents, results.archive].join(' ')"),
        "error error error load error false,false,false");
    // None of the three archives was taken in as the game's package, since index.html is not found
    // in one.
    EXPECT_FALSE(vesko::FileUtils::getInstance().isFileInPackage("index.html"));
    std::remove(outside.c_str());
    std::remove(documents.c_str());
    std::remove(package.c_str());
    // The refused loads leave the runtime able to run scripts and present frames.
    expectAlive();
}

} // namespace
