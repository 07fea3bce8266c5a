// Filtered drawing and translucent pictures against the bytes a browser reads back: blurs that
// reach past a canvas's edges, a drop shadow's blur length, and a picture's translucent pixels
// drawn as they are. Each scene runs on a fresh 100 x 100 canvas, through direct calls and through
// the GLBatch stream; every expected value was taken from headless Chromium running the same scene.

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "rt2/iOS/VeskoNativeIOS.h"
#include "tests/rt2/script/bindings/canvas2d/PageAnswers.h"

namespace vesko {
namespace {

// `picture` is a 2 x 2 PNG of translucent pixels: (0,101,240,204) (120,220,68,192) on its top
// row, (255,153,100,128) (52,255,52,128) below. `runCase(fn)` calls fn(ctx, px, alpha) on a
// fresh canvas, px(x, y) giving a pixel's bytes as "r,g,b,a" and alpha(x, y) its alpha.
const char* const kPage = R"(<html><body><script>
var picture = new Image();
picture.onload = function () { console.log('page ready'); };
picture.src = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAG0lEQVR4nGNgSP1wpuKOywGG/zNTGkz+mzQAAFAiCN3qn2E/AAAAAElFTkSuQmCC';
function runCase(body) {
    var canvas = document.createElement('canvas');
    canvas.width = 100;
    canvas.height = 100;
    var ctx = canvas.getContext('2d');
    function px(x, y) {
        return Array.prototype.join.call(ctx.getImageData(x, y, 1, 1).data, ',');
    }
    function alpha(x, y) {
        return ctx.getImageData(x, y, 1, 1).data[3];
    }
    try {
        return String(body(ctx, px, alpha));
    } catch (error) {
        return 'THREW ' + error;
    }
}
</script></body></html>)";

struct Case {
    const char* name;
    const char* script;
    const char* expected;
    // How far each number may be from the browser's.
    int tolerance;
};

// clang-format off
const Case kCases[] = {
    // Premultiplied to the nearest step: one step darker, the pictures of a page would not
    // match what a browser shows.
    { "TranslucentPictureKeepsItsColours",
        R"JS(ctx.drawImage(picture,0,0); var r=[px(0,0),px(1,0),px(0,1),px(1,1)]; ctx.imageSmoothingEnabled=false; ctx.drawImage(picture,10,10,20,20); r.push(px(15,15),px(25,15)); return r.join(' ');)JS",
        "0,101,240,204 120,220,68,192 255,153,100,128 52,255,52,128 0,101,240,204 120,220,68,192", 0 },
    // A drop shadow's blur length is its standard deviation (shadowBlur is twice it).
    { "DropShadowBlurLengthIsItsDeviation",
        R"JS(ctx.filter='drop-shadow(10px 10px 4px red)'; ctx.fillRect(20,20,40,40); return [62,66,70,74,78].map(function(x){return alpha(x,50);}).join(' ')+' '+px(70,50);)JS",
        "246 202 116 37 4 255,0,0,116", 2 },
    { "DropShadowBlurAsShadowBlurOfTwiceIt",
        R"JS(ctx.filter='drop-shadow(0 50px 3px blue)'; ctx.fillRect(10,10,30,20); ctx.filter='none'; ctx.shadowColor='blue'; ctx.shadowBlur=6; ctx.shadowOffsetY=50; ctx.fillRect(60,10,30,20); var p=ctx.getImageData(0,50,100,40).data, d=0; for (var i=0;i<p.length;i+=4) if ((i/4)%100<50) d=Math.max(d,Math.abs(p[i+3]-p[i+203])); return d;)JS",
        "0", 1 },
    // What lies past the canvas's edge is transparent, and a blur spreads into it and back:
    // the edge of a filled canvas keeps half its alpha, a corner a quarter.
    { "BlurSpreadsPastTheCanvasEdges",
        R"JS(ctx.filter='blur(10px)'; ctx.fillRect(0,0,100,100); return [0,3,10,50].map(function(x){return alpha(x,50);}).join(' ')+' '+alpha(0,0);)JS",
        "133 162 219 255 69", 1 },
    // A filtered drawing under a clip comes out as the same drawing filtered on a larger
    // canvas and then drawn through the clip.
    { "BlurredDrawingAsOnALargerCanvas",
        R"JS(ctx.beginPath(); ctx.rect(15,15,70,70); ctx.clip(); ctx.filter='blur(12px)'; ctx.fillStyle='blue'; ctx.fillRect(10,10,80,80); var o=new OffscreenCanvas(200,200); var c2=o.getContext('2d'); c2.filter='blur(12px)'; c2.fillStyle='blue'; c2.fillRect(10,10,80,80); var c=document.createElement('canvas'); c.width=100; c.height=100; var other=c.getContext('2d'); other.beginPath(); other.rect(15,15,70,70); other.clip(); other.drawImage(o,0,0); var a=ctx.getImageData(0,0,100,100).data, b=other.getImageData(0,0,100,100).data, n=0; for (var i=0;i<a.length;i++) if (a[i]!==b[i]) n++; return n+' '+alpha(16,16)+' '+alpha(50,16)+' '+alpha(50,50);)JS",
        "0 127 180 255", 0 },
    // The same with the filter on a layer, which the standard draws as the drawing call above.
    { "BlurredLayerAsOnALargerCanvas",
        R"JS(ctx.beginPath(); ctx.rect(15,15,70,70); ctx.clip(); ctx.filter='blur(12px)'; ctx.beginLayer(); ctx.fillStyle='blue'; ctx.fillRect(10,10,80,80); ctx.endLayer(); return alpha(16,16)+' '+alpha(50,16)+' '+alpha(50,50);)JS",
        "127 180 255", 0 },
};
// clang-format on

class Canvas2DFilterPixelsTest : public ::testing::TestWithParam<bool> { };

TEST_P(Canvas2DFilterPixelsTest, ScenesGiveTheBrowsersPixels)
{
    test::expectBrowsersAnswers(
        kPage, "ctx, px, alpha", GetParam(), kCases, [](const Case& scene) { return scene.tolerance; });
}

INSTANTIATE_TEST_SUITE_P(DirectAndBatched, Canvas2DFilterPixelsTest, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "GLBatch" : "Direct"; });

} // namespace
} // namespace vesko
