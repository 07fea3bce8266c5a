// The DOM classes scripts see: searches, nodes, attributes, tree changes and the canvas element.
#include <GLES2/gl2.h>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

#include "rt2/core/Base64.h"
#include "rt2/graphics/ImageCodec.h"
#include "rt2/graphics/RenderingContext.h"
#include "rt2/script/ScriptWrappers.h"
#include "rt2/script/page/HTMLCanvasElement.h"
#include "tests/rt2/script/page/DomParserTestSupport.h"
#include "tests/support/LogCapture.h"

namespace vesko::test {
namespace {

// One element of each kind the tests use: two spans with classes "a" and "a b", a canvas with the
// id main, a name attribute, a comment, a custom tag and a mixed-case attribute name.
const char kPage[] = R"HTML(<!DOCTYPE html>
<html><head><meta name=viewport content="width=device-width"></head>
<body>
<div id=game class=a DATA-Mode=Play><span class=a>one</span><span class="a b">two</span></div>
<canvas id=main></canvas>
<p class=b name=n>para</p>
<!-- a comment -->
<custom-tag id=custom></custom-tag>
</body></html>
)HTML";

// Loads kPage before each test, so every test starts from a page that is already Finished.
class DomTest : public PageParserTest {
protected:
    void SetUp() override
    {
        PageParserTest::SetUp();
        // With no rendering context, toDataURL uses this encoder: width×height×4 zero bytes of
        // RGBA, so all black and transparent; for 300×150 that is 180000 bytes, encoded as a PNG
        // data URL.
        HTMLCanvasElement::setBlankImageEncoder([](int width, int height) {
            std::vector<unsigned char> pixels(size_t(width) * size_t(height) * 4, 0);
            return encode_png_data_url(pixels.data(), width, height, false, width, height);
        });
        // The page has no scripts, so it finishes inside load.
        load(kPage);
        ASSERT_EQ(delegate.documentsLoaded, 1);
    }
    void TearDown() override
    {
        // The encoder, the host and the context factories are static; resetting them keeps later
        // tests from seeing this test's hooks.
        HTMLCanvasElement::setBlankImageEncoder(nullptr);
        HTMLCanvasElement::setHost({});
        PageParserTest::TearDown();
    }
};

TEST_F(DomTest, Searches)
{
    LogCapture log;
    // '.a' matches a class attribute exactly: #game and the "one" span, not "a b". Id and tag
    // selectors are not handled by querySelectorAll and give no results. getElementsByName is case
    // sensitive. The html root is never returned. querySelector('main') yields the canvas whose id
    // is main.
    checkScript(R"JS(
        var a = document.querySelectorAll('.a');
        assertEqual(a.length, 2, 'exact class match');
        assertEqual(a[0].getAttribute('id'), 'game');
        assertEqual(a[1].innerText, 'one');
        assertEqual(document.getElementsByClassName('a b')[0].innerText, 'two');
        assertEqual(document.querySelectorAll('#game').length, 0);
        assertEqual(document.querySelectorAll('div').length, 0);
        assertEqual(document.getElementsByTagName('span').length, 2);
        assertEqual(document.getElementsByTagName('SPAN').length, 2, 'tag names ignore case');
        assertEqual(document.getElementsByTagName('html').length, 0, 'the root is never a match');
        assertEqual(document.getElementsByTagName('custom-tag')[0].getAttribute('id'), 'custom');
        assertEqual(document.getElementsByName('n')[0].innerText, 'para');
        assertEqual(document.getElementsByName('N').length, 0);
        assertEqual(document.querySelector('main') instanceof vesko_native.HTMLCanvasElement, true);
        assertEqual(document.getElementById('missing'), undefined);
        assertEqual(document.getElementsByTagName('meta')[0].content, 'width=device-width');
    )JS");
    // Each selector that is not handled is logged with its text.
    EXPECT_TRUE(log.contains("DomParser::querySelectorAll: selectors [#game] not support"));
    EXPECT_TRUE(log.contains("DomParser::querySelectorAll: selectors [div] not support"));
}

TEST_F(DomTest, ClassesByTagAndWrappersAreStable)
{
    // Asking twice for one node gives the same wrapper object. createElement picks the class from
    // the tag name, and a tag with no class of its own, such as div, gets HTMLElement. None of the
    // listed classes can be built with new: each throws the TypeError string.
    checkScript(R"JS(
        var game = document.getElementById('game');
        assertEqual(game, document.getElementById('game'), 'one wrapper per node');
        assert(game instanceof vesko_native.HTMLElement);
        assert(game instanceof vesko_native.Node);
        var kinds = [['a', 'HTMLAnchorElement'], ['video', 'HTMLVideoElement'], ['input', 'HTMLInputElement'],
                     ['textarea', 'HTMLTextAreaElement'], ['script', 'HTMLScriptElement'],
                     ['canvas', 'HTMLCanvasElement'], ['div', 'HTMLElement']];
        kinds.forEach(function (k) {
            assert(document.createElement(k[0]) instanceof vesko_native[k[1]], k[0]);
        });
        var text = game.childNodes[0].childNodes[0];
        assert(text instanceof vesko_native.Text);
        assertEqual(text.nodeValue, 'one');
        assertEqual(game.nodeValue, null);
        assertEqual(document.getElementsByTagName('html').length, 0);
        var html = document.getElementsByTagName('body')[0].parentNode;
        assertEqual(html.parentNode, null, 'the root element has no parent node');
        ['Node', 'Text', 'HTMLElement', 'HTMLCanvasElement', 'HTMLScriptElement'].forEach(function (name) {
            var thrown;
            try { new vesko_native[name](); } catch (e) { thrown = e; }
            assertEqual(thrown, 'TypeError: function is not a constructor', name);
        });
    )JS");
}

TEST_F(DomTest, ChildNodesLeaveOutWhitespaceAndComments)
{
    // Whitespace text and the comment are left out of childNodes. The id is used, or else the
    // class, so the paragraph shows as 'b': game, main, b, custom.
    checkScript(R"JS(
        var body = document.getElementsByTagName('body')[0];
        var names = body.childNodes.map(function (n) { return n.getAttribute('id') || n.getAttribute('class'); });
        assertEqual(names.join(','), 'game,main,b,custom');
        assertEqual(body.childNodes[0].childNodes.length, 2);
    )JS");
}

TEST_F(DomTest, Attributes)
{
    // Attribute names are matched without case and stored in lower case. Setting a name that is
    // already there replaces its value, so the count stays 4: id, class, data-mode, data-level.
    // The rectangle's keys come in a fixed order.
    checkScript(R"JS(
        var game = document.getElementById('game');
        assertEqual(game.getAttribute('data-mode'), 'Play');
        assertEqual(game.getAttribute('DATA-MODE'), 'Play');
        game.setAttribute('Data-Level', '3');
        assertEqual(game.getAttribute('data-level'), '3');
        assertEqual(game.getAttribute('DATA-level'), '3');
        game.setAttribute('DATA-LEVEL', '4');
        assertEqual(game.attributes.length, 4, 'replaced, not added');
        assertEqual(game.attributes[3].nodeName, 'data-level');
        assertEqual(game.attributes[3].nodeValue, '4');
        game.removeAttribute('Data-Level');
        assertEqual(game.getAttribute('data-level'), null);
        assertEqual(game.attributes.map(function (a) { return a.nodeName; }).join(','), 'id,class,data-mode');
        var rect = game.getBoundingClientRect();
        assertEqual(Object.keys(rect).join(','), 'x,y,width,height,left,top,right,bottom');
        assertEqual(rect.right, rect.width);
    )JS");
}

TEST_F(DomTest, TreeChanges)
{
    // contains holds for the node itself and for any descendant, and is false with no argument.
    // appendChild returns undefined. insertBefore moves a node that is already in the tree, and
    // with no reference node it appends. The empty div gives the empty last entry in 'two,one,'.
    // body has no id, so the moved div's parent reads null.
    checkScript(R"JS(
        var game = document.getElementById('game');
        var spans = game.childNodes;
        assertEqual(game.contains(spans[0]), true);
        // Any descendant, and the node itself, as in browsers.
        assertEqual(document.getElementsByTagName('body')[0].contains(spans[0]), true, 'grandchild');
        assertEqual(spans[0].contains(game), false);
        assertEqual(game.contains(game), true);
        assertEqual(game.contains(), false);

        var div = document.createElement('DIV');
        div.setAttribute('id', 'made');
        assertEqual(document.getElementById('made'), undefined, 'not in the document yet');
        assertEqual(game.appendChild(div), undefined);
        assertEqual(document.getElementById('made'), div);
        assertEqual(div.parentNode, game);

        game.insertBefore(spans[1], spans[0]);
        assertEqual(game.childNodes.map(function (n) { return n.innerText; }).join(','), 'two,one,');
        game.insertBefore(spans[0]);
        assertEqual(game.childNodes[2], spans[0], 'no reference: appended');

        game.removeChild(div);
        assertEqual(document.getElementById('made'), undefined);
        assertEqual(div.parentNode, null);
        document.getElementsByTagName('body')[0].appendChild(div);
        assertEqual(document.getElementById('made').parentNode.getAttribute('id'), null);
    )JS");
}

// Nodes a page takes out and lets go are freed once their wrappers are collected; one the page
// keeps, and its children, stay whole and go back into the document.
TEST_F(DomTest, RemovedNodesNoScriptReachesAreFreed)
{
    // Node objects alive before the loop; the final bound is counted from here.
    const size_t objectsBefore = CoreObject::liveCount();
    // Each div and its text node are cut off and then lost to script, apart from the last div,
    // which the global div keeps until it is set to null. removeChild returns true once and false
    // for a node that is no longer a child. The mark set on kept's wrapper is read back after the
    // sweep.
    checkScript(R"JS(
        var body = document.getElementsByTagName('body')[0];
        for (var i = 0; i < 3000; ++i) {
            var div = document.createElement('div');
            div.appendChild(document.createTextNode('text ' + i));
            body.appendChild(div);
            assertEqual(body.removeChild(div), true, 'taken out of its parent');
        }
        var kept = document.createElement('div');
        kept.setAttribute('id', 'kept');
        kept.appendChild(document.createTextNode('kept text'));
        body.appendChild(kept);
        body.removeChild(kept);
        kept.mark = 7;
        assertEqual(body.removeChild(kept), false, 'not a child any more');
        div = null;
    )JS");
    // The wrappers handed out stay alive for a few frames after their last use.
    for (int frame = 0; frame < 6; ++frame)
        endScriptFrame();
    // The sweep frees only detached nodes the collector no longer reaches, so the collection has
    // to run first.
    collectGarbage();
    // The return value is the number of nodes freed; about 3000 divs were let go.
    const size_t freed = parser->state()->freeUnreachableDetached();
    // The collector scans the stack conservatively: a few wrappers may live on.
    EXPECT_GT(freed, 2900u);
    // Under 100 detached nodes remain, kept among them.
    EXPECT_LT(parser->state()->detachedCount(), 100u);
    EXPECT_LT(CoreObject::liveCount(), objectsBefore + 300);
    // The kept node, its wrapper property and its text child survive the sweep, and it can go back
    // into the body.
    checkScript(R"JS(
        assertEqual(kept.mark, 7);
        assertEqual(kept.getAttribute('id'), 'kept');
        assertEqual(kept._firstChild.nodeValue, 'kept text');
        body.appendChild(kept);
        assertEqual(document.getElementById('kept'), kept);
        assertEqual(kept.parentNode, body);
    )JS");
}

TEST_F(DomTest, BadTreeChangesAreRefused)
{
    // Refused without an error: a node going below itself or its own descendant, arguments that
    // are not nodes (an object, a string, the document, null) and calls whose this is not an
    // element. body is an ancestor of game, so it keeps its html parent, and game keeps its 2
    // spans.
    checkScript(R"JS(
        var game = document.getElementById('game');
        var span = game.childNodes[0];
        var body = game.parentNode;
        span.appendChild(game);
        assertEqual(game.parentNode, body, 'a node does not go below its own descendant');
        game.appendChild(game);
        assertEqual(game.parentNode, body, 'nor below itself');
        game.insertBefore(body, span);
        assertEqual(body.parentNode instanceof vesko_native.HTMLElement, true);
        game.appendChild({});
        game.appendChild('span');
        game.appendChild(document);
        game.insertBefore(null, span);
        assertEqual(game.childNodes.length, 2);
        var appendChild = game.appendChild;
        appendChild.call({}, span);
        appendChild.call(document, span);
        assertEqual(game.childNodes.length, 2);
    )JS");
}

TEST_F(DomTest, AppendedCanvasAndScriptHearOnAddToDocument)
{
    // The callback fires when the element joins the document, with this bound to the element, in
    // the order of insertion.
    checkScript(R"JS(
        var canvas = document.createElement('canvas');
        var script = document.createElement('script');
        var heard = [];
        canvas.onAddToDocument = function () { heard.push('canvas:' + (this === canvas)); };
        script.onAddToDocument = function () { heard.push('script'); };
        var body = document.getElementsByTagName('body')[0];
        body.appendChild(canvas);
        body.insertBefore(script, canvas);
        assertEqual(heard.join(','), 'canvas:true,script');
    )JS");
}

TEST_F(DomTest, FirstCanvasAddedBecomesTheMainCanvas)
{
    std::vector<HTMLCanvasElement*> offered;
    HTMLCanvasElement::Host host;
    // The host takes only the first canvas offered as the main canvas.
    host.offerMainCanvas = [&](HTMLCanvasElement* canvas, HTMLCanvasElement::MainCanvasOffer) {
        offered.push_back(canvas);
        canvas->setMainCanvas(offered.size() == 1);
        return offered.size() == 1;
    };
    std::vector<int> widths;
    // Only the main canvas passes its width to the host.
    host.setCanvasWidth = [&](int width) { widths.push_back(width); };
    HTMLCanvasElement::setHost(host);
    checkScript(R"JS(
        var body = document.getElementsByTagName('body')[0];
        var first = document.createElement('canvas');
        var second = document.createElement('canvas');
        body.appendChild(first);
        body.appendChild(second);
        first.width = 640;
        second.width = 320;
    )JS");
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_TRUE(offered[0]->isMainCanvas());
    EXPECT_TRUE(offered[0]->isAddedToDocument());
    EXPECT_FALSE(offered[1]->isMainCanvas());
    // The second canvas's width of 320 is not passed on, because it is not the main canvas.
    EXPECT_EQ(widths, (std::vector<int> { 640 }));
}

TEST_F(DomTest, CanvasSizes)
{
    LogCapture log;
    // The default size is 300×150. A negative width is ignored. A height that is not a number
    // becomes 0. A width above 16384 is kept as set but logged, and a fraction is cut off: 1024.9
    // gives 1024.
    checkScript(R"JS(
        var canvas = document.getElementById('main');
        assertEqual(canvas.width, 300);
        assertEqual(canvas.height, 150);
        canvas.width = -5;
        canvas.height = 'x';
        assertEqual(canvas.width, 300);
        assertEqual(canvas.height, 0, 'not a number reads as 0');
        // Reads back as set, as in browsers; the bitmap keeps its size.
        canvas.width = 1e9;
        assertEqual(canvas.width, 1000000000, 'too large');
        canvas.width = 1024.9;
        canvas.height = 16384;
        assertEqual(canvas.width, 1024);
        assertEqual(canvas.height, 16384);
    )JS");
    EXPECT_TRUE(log.contains("width 1000000000 is larger than 16384"));
}

TEST_F(DomTest, EmptyCanvasExportsATransparentPng)
{
    // No context exists, so the URL comes from the blank encoder set in SetUp.
    std::string url = evalText("document.getElementById('main').toDataURL()");
    const std::string prefix = "data:image/png;base64,";
    ASSERT_EQ(url.compare(0, prefix.size(), prefix), 0) << url.substr(0, 40);
    std::string png = base64Decode(url.data() + prefix.size(), url.size() - prefix.size());
    int width = 0, height = 0, components = 0;
    // Decoded to 4 components of unsigned bytes; the buffer is released with free below.
    unsigned char* pixels = decode_image_data(
        png.data(), png.size(), &width, &height, GL_UNSIGNED_BYTE, 4, false, false, &components);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 150);
    bool transparent = true;
    for (size_t i = 0; i < size_t(width) * height * 4; ++i)
        transparent = transparent && pixels[i] == 0;
    EXPECT_TRUE(transparent);
    free(pixels);

    // A size of 0 or 16384×16384 gives 'data:,' in place of a PNG.
    checkScript(R"JS(
        var canvas = document.getElementById('main');
        canvas.width = 0;
        assertEqual(canvas.toDataURL(), 'data:,', 'no pixels');
        canvas.width = 16384;
        canvas.height = 16384;
        assertEqual(canvas.toDataURL(), 'data:,', 'too large to export');
    )JS");
}

// Records each resize and returns a fixed URL. The snapshot methods abort, so any call to them
// ends the test run.
class RecordingContext : public RenderingContext {
public:
    RecordingContext(HTMLCanvasElement* canvas, Type type)
        : RenderingContext(nullptr, canvas, type)
    {
    }
    void resize(int width, int height) override { sizes.emplace_back(width, height); }
    std::string toDataURL() override { return "data:image/png;base64,context"; }
    void makeCurrent() override { }
    void copyToTexture(GLuint, GLenum, GLint, GLenum) override { }
    void copySubImage(GLuint, GLenum, GLint, GLint, GLint) override { }
    ObjectRef<WebGLTexture> getSnapshotTexture() override { std::abort(); }
    ObjectRef<WebGLTexture> presentedPicture(bool) override { std::abort(); }

    std::vector<std::pair<int, int>> sizes;
};

TEST_F(DomTest, CanvasContexts)
{
    auto* canvas = static_cast<HTMLCanvasElement*>(parser->getElementById("main"));
    ASSERT_NE(canvas, nullptr);
    // With no factory set for WebGL, getContext returns null.
    EXPECT_EQ(canvas->getContext(RenderingContext::Type::WebGL, 0), nullptr) << "no factory, no context";

    std::vector<int> attributes;
    HTMLCanvasElement::setContextFactory(
        RenderingContext::Type::WebGL, [&](HTMLCanvasElement* target, int attrs) {
            attributes.push_back(attrs);
            return new RecordingContext(target, RenderingContext::Type::WebGL);
        });
    std::vector<HTMLCanvasElement*> offered;
    HTMLCanvasElement::Host host;
    std::vector<HTMLCanvasElement::MainCanvasOffer> offerKinds;
    host.offerMainCanvas = [&](HTMLCanvasElement* offeredCanvas, HTMLCanvasElement::MainCanvasOffer kind) {
        offered.push_back(offeredCanvas);
        offerKinds.push_back(kind);
        offeredCanvas->setMainCanvas(true);
        return true;
    };
    HTMLCanvasElement::setHost(host);

    // The factory runs once, with the attributes 5. The canvas is in the document, so it is
    // offered as the main canvas with the kind InDocument.
    auto* context = static_cast<RecordingContext*>(canvas->getContext(RenderingContext::Type::WebGL, 5));
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(attributes, (std::vector<int> { 5 }));
    EXPECT_EQ(context->canvas(), canvas);
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(offered[0], canvas) << "a canvas in the document is offered";
    EXPECT_TRUE(canvas->isMainCanvas());
    EXPECT_EQ(canvas->renderingContextUser(), static_cast<GLContextUser*>(context));
    // A second WebGL request returns the same context without calling the factory again. A 2D
    // request returns null, and the WebGL context stays.
    EXPECT_EQ(canvas->getContext(RenderingContext::Type::WebGL, 0), context);
    EXPECT_EQ(canvas->getContext(RenderingContext::Type::Canvas2D, 0), nullptr);
    EXPECT_EQ(canvas->renderingContext(), context) << "the WebGL context stays";
    EXPECT_EQ(attributes.size(), 1u);

    // Setting 300, which is the width already, does not resize, and -5 is ignored. 64 resizes to
    // (64,150), then the height gives (64,32). The URL comes from the context.
    checkScript(R"JS(
        var canvas = document.getElementById('main');
        canvas.width = 300;
        canvas.width = -5;
        canvas.width = 64;
        canvas.height = 32;
        assertEqual(canvas.toDataURL(), 'data:image/png;base64,context');
    )JS");
    EXPECT_EQ(context->sizes, (std::vector<std::pair<int, int>> { { 64, 150 }, { 64, 32 } }));

    EXPECT_EQ(offerKinds[0], HTMLCanvasElement::MainCanvasOffer::InDocument);

    // A created canvas that is not in the document is offered as taken by a context request.
    auto* loose = static_cast<HTMLCanvasElement*>(parser->createElement("canvas"));
    EXPECT_NE(loose->getContext(RenderingContext::Type::WebGL, 0), nullptr);
    ASSERT_EQ(std::count(offered.begin(), offered.end(), loose), 1);
    EXPECT_EQ(offerKinds.back(), HTMLCanvasElement::MainCanvasOffer::ContextRequest);
    // Clears the static factory so later tests see no context.
    HTMLCanvasElement::setContextFactory(RenderingContext::Type::WebGL, nullptr);
}

// A canvas taken out whose wrapper is gone is still reached through its context's canvas: the
// sweep of detached nodes keeps it whole.
TEST_F(DomTest, ATakenOutCanvasWithAContextIsKept)
{
    // The canvas is made and attached in C++, so no script wrapper ever holds it.
    HTMLCanvasElement::setContextFactory(RenderingContext::Type::WebGL, [](HTMLCanvasElement* target, int) {
        return new RecordingContext(target, RenderingContext::Type::WebGL);
    });
    auto* canvas = static_cast<HTMLCanvasElement*>(parser->createElement("canvas"));
    ASSERT_NE(canvas, nullptr);
    auto* context = static_cast<RecordingContext*>(canvas->getContext(RenderingContext::Type::WebGL, 0));
    ASSERT_NE(context, nullptr);
    Node* body = parser->rootChild("body");
    ASSERT_TRUE(parser->appendChild(body, canvas));
    // A second removeChild of the same canvas fails.
    ASSERT_TRUE(parser->removeChild(body, canvas));
    EXPECT_FALSE(parser->removeChild(body, canvas)) << "not a child any more";
    // The context still points to the canvas, so the sweep leaves it whole: its node stays, and it
    // can be appended again.
    parser->state()->freeUnreachableDetached();
    EXPECT_EQ(context->canvas(), canvas);
    EXPECT_NE(canvas->node(), nullptr);
    EXPECT_TRUE(parser->appendChild(body, canvas));
    HTMLCanvasElement::setContextFactory(RenderingContext::Type::WebGL, nullptr);
}

} // namespace
} // namespace vesko::test
