// The 2D canvas against the values a browser gives: a table of small scenes, each drawn on a
// fresh 100 x 100 canvas and read back with getImageData, through direct calls and through the
// GLBatch stream. Every expected value was taken from a current browser running the same scene.

#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "rt2/iOS/VeskoNativeIOS.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/runtime/HeadlessRuntime.h"

namespace vesko {
namespace {

// `runCase(fn)` calls fn(ctx, canvas, px) on a fresh 100 x 100 2D canvas, px(x, y) giving the
// pixel's bytes as "r,g,b,a", and returns its result as a string (or the error it threw).
const char* const kPage = R"(<html><body><script>
function runCase(body) {
    var canvas = document.createElement('canvas');
    canvas.width = 100;
    canvas.height = 100;
    var ctx = canvas.getContext('2d');
    function px(x, y) {
        return Array.prototype.join.call(ctx.getImageData(x, y, 1, 1).data, ',');
    }
    try {
        return String(body(ctx, canvas, px));
    } catch (error) {
        return 'THREW ' + error;
    }
}
console.log('page ready');
</script></body></html>)";

// One row of the scene table. The test body pastes the script into a function that runCase calls
// on a new 100 x 100 canvas, converts the result to a string and passes it to closeEnough with the
// expected text. A scene that throws produces "THREW " plus the error. That text almost never has
// the expected token layout, so the scene fails and the failure message shows the error text.
struct Case {
    // Goes only into the failure message. All scenes run inside one gtest test, so this name is
    // the only thing that tells a maintainer which scene went wrong. Each name should be unique
    // and say what the scene checks.
    const char* name;
    // Statements of a JS function body taking (ctx, canvas, px). They are put between
    // "runCase(function (ctx, canvas, px) {" and "})", so braces must balance, and a value must be
    // returned or the result is "undefined". The canvas is new for each scene but the page is
    // shared. A scene that appends to document.body, or sets page-wide state, must undo it itself,
    // as the scenes here do with removeChild or canvas.remove().
    const char* script;
    // Compared token by token after splitting on every space and comma. A token that strtod reads
    // whole may differ from the actual one by up to 3. Anything else must match exactly, including
    // the empty tokens that ", " produces. For example, "rgba(255, 0, 0, 0.5)" becomes "rgba(255",
    // "", "0", "", "0", "", "0.5)". The first and last of these are words, so that alpha has no
    // tolerance at all.
    const char* expected;
};

// clang-format off
const Case kCases[] = {
    { "ClearRectInsideClip",
        R"JS(ctx.fillStyle='blue'; ctx.fillRect(0,0,100,100); ctx.rect(10,10,50,50); ctx.clip(); ctx.clearRect(10,10,50,50); return px(30,30)+' '+px(5,5)+' '+px(70,70);)JS",
        "0,0,0,0 0,0,255,255 0,0,255,255" },
    { "StarNonzero",
        R"JS(ctx.fillStyle='red'; ctx.beginPath(); for (var i = 0; i < 5; i++) { var a = -Math.PI / 2 + i * 4 * Math.PI / 5; ctx.lineTo(50 + 40 * Math.cos(a), 50 + 40 * Math.sin(a)); } ctx.closePath(); ctx.fill(); return px(50,78)+' '+px(50,50)+' '+px(50,20);)JS",
        "0,0,0,0 255,0,0,255 255,0,0,255" },
    { "StarEvenOdd",
        R"JS(ctx.fillStyle='red'; ctx.beginPath(); for (var i = 0; i < 5; i++) { var a = -Math.PI / 2 + i * 4 * Math.PI / 5; ctx.lineTo(50 + 40 * Math.cos(a), 50 + 40 * Math.sin(a)); } ctx.closePath(); ctx.fill('evenodd'); return px(50,78)+' '+px(50,50)+' '+px(50,20);)JS",
        "0,0,0,0 0,0,0,0 255,0,0,255" },
    { "DonutOppositeWinding",
        R"JS(ctx.fillStyle='red'; ctx.beginPath(); ctx.arc(50,50,40,0,Math.PI*2); ctx.moveTo(70,50); ctx.arc(50,50,20,0,Math.PI*2,true); ctx.fill(); return px(50,50)+' '+px(50,15);)JS",
        "0,0,0,0 255,0,0,255" },
    { "DonutSameWindingNonzero",
        R"JS(ctx.fillStyle='red'; ctx.beginPath(); ctx.arc(50,50,40,0,Math.PI*2); ctx.moveTo(70,50); ctx.arc(50,50,20,0,Math.PI*2); ctx.fill(); return px(50,50)+' '+px(50,15);)JS",
        "255,0,0,255 255,0,0,255" },
    { "DonutSameWindingEvenOdd",
        R"JS(ctx.fillStyle='red'; ctx.beginPath(); ctx.arc(50,50,40,0,Math.PI*2); ctx.moveTo(70,50); ctx.arc(50,50,20,0,Math.PI*2); ctx.fill('evenodd'); return px(50,50)+' '+px(50,15);)JS",
        "0,0,0,0 255,0,0,255" },
    { "FrameOfTwoRects",
        R"JS(ctx.fillStyle='lime'; ctx.beginPath(); ctx.moveTo(10,10); ctx.lineTo(90,10); ctx.lineTo(90,90); ctx.lineTo(10,90); ctx.closePath(); ctx.moveTo(30,30); ctx.lineTo(30,70); ctx.lineTo(70,70); ctx.lineTo(70,30); ctx.closePath(); ctx.fill(); return px(50,50)+' '+px(20,50);)JS",
        "0,0,0,0 0,255,0,255" },
    { "ClipEvenOdd",
        R"JS(ctx.beginPath(); for (var i = 0; i < 5; i++) { var a = -Math.PI / 2 + i * 4 * Math.PI / 5; ctx.lineTo(50 + 40 * Math.cos(a), 50 + 40 * Math.sin(a)); } ctx.closePath(); ctx.clip('evenodd'); ctx.fillStyle='blue'; ctx.fillRect(0,0,100,100); return px(50,50)+' '+px(50,20)+' '+px(50,78);)JS",
        "0,0,0,0 0,0,255,255 0,0,0,0" },
    { "DestinationOutInsideClip",
        R"JS(ctx.fillStyle='blue'; ctx.fillRect(0,0,100,100); ctx.beginPath(); ctx.arc(50,50,30,0,Math.PI*2); ctx.clip(); ctx.globalCompositeOperation='destination-out'; ctx.fillRect(0,0,100,100); return px(50,50)+' '+px(5,5);)JS",
        "0,0,0,0 0,0,255,255" },
    { "SourceAtopInsideClip",
        R"JS(ctx.fillStyle='blue'; ctx.fillRect(20,20,60,60); ctx.beginPath(); ctx.arc(50,50,40,0,Math.PI*2); ctx.clip(); ctx.globalCompositeOperation='source-atop'; ctx.fillStyle='red'; ctx.fillRect(0,0,100,100); return px(50,50)+' '+px(15,50)+' '+px(22,22);)JS",
        "255,0,0,255 0,0,0,0 255,0,0,255" },
    { "SourceInClearsOutside",
        R"JS(ctx.fillStyle='blue'; ctx.fillRect(0,0,100,100); ctx.globalCompositeOperation='source-in'; ctx.fillStyle='red'; ctx.fillRect(20,20,20,20); return px(30,30)+' '+px(70,70);)JS",
        "255,0,0,255 0,0,0,0" },
    { "DestinationInClearsOutside",
        R"JS(ctx.fillStyle='blue'; ctx.fillRect(0,0,100,100); ctx.globalCompositeOperation='destination-in'; ctx.fillStyle='red'; ctx.fillRect(20,20,20,20); return px(30,30)+' '+px(70,70);)JS",
        "0,0,255,255 0,0,0,0" },
    { "CopyClearsOutside",
        R"JS(ctx.fillStyle='blue'; ctx.fillRect(0,0,100,100); ctx.globalCompositeOperation='copy'; ctx.fillStyle='rgba(255,0,0,0.5)'; ctx.fillRect(20,20,20,20); return px(30,30)+' '+px(70,70);)JS",
        "255,0,0,128 0,0,0,0" },
    { "SourceInInsideClipKeepsOutsideClip",
        R"JS(ctx.fillStyle='blue'; ctx.fillRect(0,0,100,100); ctx.rect(0,0,50,100); ctx.clip(); ctx.globalCompositeOperation='source-in'; ctx.fillStyle='red'; ctx.fillRect(10,10,20,20); return px(20,20)+' '+px(40,60)+' '+px(80,60);)JS",
        "255,0,0,255 0,0,0,0 0,0,255,255" },
    { "Multiply",
        R"JS(ctx.fillStyle='rgb(255,128,0)'; ctx.fillRect(0,0,100,100); ctx.globalCompositeOperation='multiply'; ctx.fillStyle='rgb(128,255,255)'; ctx.fillRect(0,0,100,100); return px(50,50)+' '+ctx.globalCompositeOperation;)JS",
        "128,128,0,255 multiply" },
    { "Screen",
        R"JS(ctx.fillStyle='rgb(255,0,0)'; ctx.fillRect(0,0,100,100); ctx.globalCompositeOperation='screen'; ctx.fillStyle='rgb(0,0,255)'; ctx.fillRect(0,0,100,100); return px(50,50);)JS",
        "255,0,255,255" },
    { "UnknownCompositeIgnored",
        R"JS(ctx.globalCompositeOperation='multiply'; ctx.globalCompositeOperation='bogus'; return ctx.globalCompositeOperation;)JS",
        "multiply" },
    { "TranslucentOnePixelRect",
        R"JS(ctx.fillStyle='rgba(255,0,0,0.5)'; ctx.fillRect(10,10,1,1); ctx.fillRect(20,20,2,2); return px(10,10)+' '+px(21,21)+' '+px(11,11);)JS",
        "255,0,0,128 255,0,0,128 0,0,0,0" },
    { "NonFiniteFillRect",
        R"JS(ctx.fillStyle='red'; ctx.fillRect(NaN,0,10,10); ctx.fillRect(0,0,Infinity,10); ctx.fillRect(20,20,10,10); return px(5,5)+' '+px(25,25);)JS",
        "0,0,0,0 255,0,0,255" },
    { "NonFiniteLineTo",
        R"JS(ctx.fillStyle='red'; ctx.beginPath(); ctx.moveTo(10,10); ctx.lineTo(NaN,60); ctx.lineTo(90,10); ctx.lineTo(50,90); ctx.fill(); return px(50,30)+' '+px(12,50);)JS",
        "255,0,0,255 0,0,0,0" },
    { "NonFiniteTranslate",
        R"JS(ctx.fillStyle='red'; ctx.translate(NaN,0); ctx.scale(Infinity,1); ctx.rotate(NaN); ctx.fillRect(10,10,10,10); return px(15,15);)JS",
        "255,0,0,255" },
    { "NonFiniteClearRectAndArc",
        R"JS(ctx.fillStyle='red'; ctx.fillRect(0,0,100,100); ctx.clearRect(NaN,0,50,50); ctx.beginPath(); ctx.arc(50,50,NaN,0,7); ctx.fillStyle='blue'; ctx.fill(); return px(10,10)+' '+px(50,50);)JS",
        "255,0,0,255 255,0,0,255" },
    { "InvalidGlobalAlphaIgnored",
        R"JS(ctx.globalAlpha=0.5; ctx.globalAlpha=NaN; ctx.globalAlpha=-1; ctx.globalAlpha=2; ctx.globalAlpha=Infinity; var a=ctx.globalAlpha; ctx.fillStyle='red'; ctx.fillRect(0,0,10,10); return a+' '+px(5,5);)JS",
        "0.5 255,0,0,128" },
    { "InvalidLineWidthIgnored",
        R"JS(ctx.lineWidth=4; ctx.lineWidth=0; ctx.lineWidth=-2; ctx.lineWidth=NaN; ctx.lineWidth=Infinity; return String(ctx.lineWidth);)JS",
        "4" },
    { "GetImageDataUnpremultiplied",
        R"JS(ctx.fillStyle='rgba(255,0,0,0.5)'; ctx.fillRect(0,0,10,10); ctx.fillStyle='rgba(10,100,200,0.25)'; ctx.fillRect(20,0,10,10); return px(5,5)+' '+px(25,5);)JS",
        "255,0,0,128 12,100,199,64" },
    { "PutImageDataReplacesIgnoringState",
        R"JS(ctx.fillStyle='blue'; ctx.fillRect(0,0,100,100); var d=ctx.createImageData(2,2); for (var i=0;i<16;i+=4){d.data[i]=255;d.data[i+1]=0;d.data[i+2]=0;d.data[i+3]=128;} d.data[3]=0; ctx.translate(30,30); ctx.globalAlpha=0.5; ctx.globalCompositeOperation='destination-over'; ctx.rect(50,50,10,10); ctx.clip(); ctx.putImageData(d,10,10); return px(10,10)+' '+px(11,10)+' '+px(11,11)+' '+px(40,40)+' '+px(12,12);)JS",
        "0,0,0,0 255,0,0,128 255,0,0,128 0,0,255,255 0,0,255,255" },
    { "PutImageDataRoundTrip",
        R"JS(var d=ctx.createImageData(4,1); var v=[255,0,0,255, 10,20,30,40, 200,100,50,128, 255,255,255,1]; for (var i=0;i<16;i++) d.data[i]=v[i]; ctx.putImageData(d,0,0); return Array.prototype.join.call(ctx.getImageData(0,0,4,1).data, ',');)JS",
        "255,0,0,255,13,19,32,40,199,100,50,128,255,255,255,1" },
    { "PutImageDataDirty",
        R"JS(ctx.fillStyle='blue'; ctx.fillRect(0,0,100,100); var d=ctx.createImageData(4,4); ctx.putImageData(d,10,10,1,1,2,2); return px(10,10)+' '+px(11,11)+' '+px(12,12)+' '+px(13,13);)JS",
        "0,0,255,255 0,0,0,0 0,0,0,0 0,0,255,255" },
    { "DrawImageIgnoresFillAlpha",
        R"JS(var s=document.createElement('canvas'); s.width=10; s.height=10; var sc=s.getContext('2d'); sc.fillStyle='red'; sc.fillRect(0,0,10,10); ctx.fillStyle='rgba(0,0,0,0)'; ctx.drawImage(s,0,0); ctx.globalAlpha=0.5; ctx.fillStyle='rgba(0,0,0,0.2)'; ctx.drawImage(s,20,0); return px(5,5)+' '+px(25,5);)JS",
        "255,0,0,255 255,0,0,128" },
    { "DefaultFillStyleIsBlack",
        R"JS(var f=ctx.fillStyle; ctx.fillRect(0,0,10,10); return f+' '+ctx.strokeStyle+' '+px(5,5);)JS",
        "#000000 #000000 0,0,0,255" },
    { "WidthAssignmentResets",
        R"JS(ctx.fillStyle='red'; ctx.globalAlpha=0.5; ctx.translate(10,10); ctx.save(); ctx.rect(0,0,5,5); ctx.clip(); ctx.fillRect(0,0,100,100); canvas.width=canvas.width; var s=ctx.fillStyle+' '+ctx.globalAlpha+' '+px(12,12); ctx.fillRect(0,0,10,10); return s+' '+px(5,5)+' '+px(50,50);)JS",
        "#000000 1 0,0,0,0 0,0,0,255 0,0,0,0" },
    { "NestedClipsIntersect",
        R"JS(ctx.beginPath(); ctx.rect(0,0,50,100); ctx.clip(); ctx.beginPath(); ctx.rect(25,0,50,100); ctx.clip(); ctx.fillStyle='red'; ctx.fillRect(0,0,100,100); return px(10,50)+' '+px(40,50)+' '+px(60,50);)JS",
        "0,0,0,0 255,0,0,255 0,0,0,0" },
    { "ClipSurvivesGetImageData",
        R"JS(ctx.beginPath(); ctx.rect(0,0,50,100); ctx.clip(); ctx.getImageData(0,0,1,1); ctx.fillStyle='red'; ctx.fillRect(0,0,100,100); return px(10,50)+' '+px(60,50);)JS",
        "255,0,0,255 0,0,0,0" },
    { "ClipEndsWithRestore",
        R"JS(ctx.save(); ctx.beginPath(); ctx.rect(0,0,50,100); ctx.clip(); ctx.getImageData(0,0,1,1); ctx.restore(); ctx.fillStyle='red'; ctx.fillRect(0,0,100,100); return px(10,50)+' '+px(60,50);)JS",
        "255,0,0,255 255,0,0,255" },
    { "TranslucentConcaveOverlapDarkens",
        R"JS(ctx.fillStyle='rgba(0,0,255,0.5)'; function L(x,y){ctx.beginPath(); ctx.moveTo(x,y); ctx.lineTo(x+40,y); ctx.lineTo(x+40,y+10); ctx.lineTo(x+10,y+10); ctx.lineTo(x+10,y+40); ctx.lineTo(x,y+40); ctx.closePath(); ctx.fill();} L(10,10); L(15,5); return px(20,12)+' '+px(12,30);)JS",
        "0,0,255,192 0,0,255,128" },
    { "ArcToRoundsTheCorner",
        R"JS(ctx.lineWidth=4; ctx.strokeStyle='red'; ctx.beginPath(); ctx.moveTo(10,10); ctx.arcTo(90,10,90,90,30); ctx.lineTo(90,90); ctx.stroke(); return px(81,19)+' '+px(88,12)+' '+px(30,10)+' '+px(90,70);)JS",
        "255,0,0,255 0,0,0,0 255,0,0,255 255,0,0,255" },
    { "Ellipse",
        R"JS(ctx.fillStyle='red'; ctx.beginPath(); ctx.ellipse(50,50,40,20,0,0,Math.PI*2); ctx.fill(); return px(85,50)+' '+px(50,25)+' '+px(50,35);)JS",
        "255,0,0,255 0,0,0,0 255,0,0,255" },
    { "EllipseRotated",
        R"JS(ctx.fillStyle='red'; ctx.beginPath(); ctx.ellipse(50,50,40,20,Math.PI/2,0,Math.PI*2); ctx.fill(); return px(50,85)+' '+px(85,50);)JS",
        "255,0,0,255 0,0,0,0" },
    { "StrokeRectKeepsThePath",
        R"JS(ctx.beginPath(); ctx.rect(60,60,20,20); ctx.lineWidth=4; ctx.strokeStyle='blue'; ctx.strokeRect(10,10,30,30); ctx.fillStyle='red'; ctx.fill(); return px(70,70)+' '+px(10,25)+' '+px(25,25);)JS",
        "255,0,0,255 0,0,255,255 0,0,0,0" },
    { "RoundRect",
        R"JS(ctx.fillStyle='red'; ctx.beginPath(); ctx.roundRect(10,10,80,80,20); ctx.fill(); return px(12,12)+' '+px(50,12)+' '+px(12,50)+' '+px(88,88);)JS",
        "0,0,0,0 255,0,0,255 255,0,0,255 0,0,0,0" },
    { "RoundRectRadiiList",
        R"JS(ctx.fillStyle='red'; ctx.beginPath(); ctx.roundRect(10,10,80,80,[0,30]); ctx.fill(); return px(11,11)+' '+px(88,12)+' '+px(88,88)+' '+px(12,88);)JS",
        "255,0,0,255 0,0,0,0 255,0,0,255 0,0,0,0" },
    { "IsPointInPath",
        R"JS(ctx.translate(5,0); ctx.rect(10,10,50,50); var a=ctx.isPointInPath(20,20)+' '+ctx.isPointInPath(62,20)+' '+ctx.isPointInPath(12,20); ctx.beginPath(); for (var i = 0; i < 5; i++) { var t = -Math.PI / 2 + i * 4 * Math.PI / 5; ctx.lineTo(50 + 40 * Math.cos(t), 50 + 40 * Math.sin(t)); } ctx.closePath(); return a+' '+ctx.isPointInPath(50,50)+' '+ctx.isPointInPath(50,50,'evenodd');)JS",
        "true true false true false" },
    { "IsPointInStroke",
        R"JS(ctx.lineWidth=10; ctx.beginPath(); ctx.moveTo(10,50); ctx.lineTo(90,50); return ctx.isPointInStroke(50,53)+' '+ctx.isPointInStroke(50,60);)JS",
        "true false" },
    { "GetAndResetTransform",
        R"JS(ctx.translate(10,20); ctx.scale(2,3); var t=ctx.getTransform(); var s=[t.a,t.b,t.c,t.d,t.e,t.f].join(','); ctx.resetTransform(); return s+' '+ctx.getTransform().e+' '+ctx.getTransform().isIdentity;)JS",
        "2,0,0,3,10,20 0 true" },
    { "SetTransformWithMatrix",
        R"JS(ctx.setTransform({a:1,b:0,c:0,d:1,e:30,f:30}); ctx.fillStyle='red'; ctx.fillRect(0,0,10,10); ctx.setTransform(); ctx.fillRect(0,0,5,5); return px(35,35)+' '+px(2,2)+' '+px(15,15);)JS",
        "255,0,0,255 255,0,0,255 0,0,0,0" },
    { "Path2DFromSvg",
        R"JS(ctx.fillStyle='red'; var p=new Path2D('M10 10 h80 v80 h-80 Z M30 30 h40 v40 h-40 Z'); ctx.fill(p,'evenodd'); return px(50,50)+' '+px(20,20);)JS",
        "0,0,0,0 255,0,0,255" },
    { "Path2DLeavesTheCurrentPath",
        R"JS(ctx.fillStyle='red'; ctx.beginPath(); ctx.rect(0,0,10,10); ctx.fill(new Path2D('M50 50 h10 v10 h-10z')); ctx.fillStyle='blue'; ctx.fill(); return px(5,5)+' '+px(55,55);)JS",
        "0,0,255,255 255,0,0,255" },
    { "Path2DSvgArcAndCurves",
        R"JS(ctx.fillStyle='red'; ctx.fill(new Path2D('M20 50 A30 30 0 0 1 80 50 Z')); ctx.fill(new Path2D('m10 90 q 10 -20 20 0 t 20 0 z')); return px(50,30)+' '+px(50,70)+' '+px(20,85);)JS",
        "255,0,0,255 0,0,0,0 255,0,0,255" },
    { "Path2DStrokeAndClip",
        R"JS(var p=new Path2D(); p.rect(20,20,60,60); ctx.lineWidth=6; ctx.strokeStyle='blue'; ctx.stroke(p); var c=new Path2D(); c.arc(50,50,10,0,Math.PI*2); ctx.clip(c); ctx.fillStyle='red'; ctx.fillRect(0,0,100,100); return px(20,50)+' '+px(50,50)+' '+px(30,50)+' '+ctx.isPointInPath(p,50,50)+' '+ctx.isPointInStroke(p,20,50);)JS",
        "0,0,255,255 255,0,0,255 0,0,0,0 true true" },
    { "Path2DAddPath",
        R"JS(var a=new Path2D(); a.rect(0,0,10,10); var b=new Path2D(a); b.addPath(a,{a:1,b:0,c:0,d:1,e:50,f:50}); ctx.fillStyle='red'; ctx.fill(b); return px(5,5)+' '+px(55,55)+' '+px(30,30);)JS",
        "255,0,0,255 255,0,0,255 0,0,0,0" },
    // More calls than one function call takes as arguments, added to another path and to itself.
    { "Path2DAddPathOfManyCalls",
        R"JS(var a=new Path2D(); for (var i=0;i<40000;i++) a.moveTo(i%100,0); a.rect(0,0,10,10); var b=new Path2D(); b.addPath(a,{a:1,b:0,c:0,d:1,e:50,f:50}); b.addPath(b); ctx.fillStyle='red'; ctx.fill(b); return px(55,55)+' '+px(5,5);)JS",
        "255,0,0,255 0,0,0,0" },
    { "Interfaces",
        R"JS(var img=new Image(); return [ctx instanceof CanvasRenderingContext2D, canvas instanceof HTMLCanvasElement, ctx.getImageData(0,0,1,1) instanceof ImageData, ctx.createLinearGradient(0,0,1,1) instanceof CanvasGradient, img instanceof HTMLImageElement, typeof WebGLRenderingContext, typeof Path2D, typeof FontFace, typeof document.fonts.add].join(' ');)JS",
        "true true true true true function function function function" },
    { "NegativeRadiusThrows",
        R"JS(var r=[]; try { ctx.arc(0,0,-1,0,1); r.push('drawn'); } catch (e) { r.push(e.name); } try { ctx.arcTo(0,0,1,1,-1); r.push('drawn'); } catch (e) { r.push(e.name); } try { ctx.ellipse(0,0,-1,1,0,0,1); r.push('drawn'); } catch (e) { r.push(e.name); } return r.join(' ');)JS",
        "IndexSizeError IndexSizeError IndexSizeError" },
    { "EveryColourName",
        R"JS(var names = 'aliceblue antiquewhite aqua aquamarine azure beige bisque black blanchedalmond blue blueviolet brown burlywood cadetblue chartreuse chocolate coral cornflowerblue cornsilk crimson cyan darkblue darkcyan darkgoldenrod darkgray darkgreen darkgrey darkkhaki darkmagenta darkolivegreen darkorange darkorchid darkred darksalmon darkseagreen darkslateblue darkslategray darkslategrey darkturquoise darkviolet deeppink deepskyblue dimgray dimgrey dodgerblue firebrick floralwhite forestgreen fuchsia gainsboro ghostwhite gold goldenrod gray green greenyellow grey honeydew hotpink indianred indigo ivory khaki lavender lavenderblush lawngreen lemonchiffon lightblue lightcoral lightcyan lightgoldenrodyellow lightgray lightgreen lightgrey lightpink lightsalmon lightseagreen lightskyblue lightslategray lightslategrey lightsteelblue lightyellow lime limegreen linen magenta maroon mediumaquamarine mediumblue mediumorchid mediumpurple mediumseagreen mediumslateblue mediumspringgreen mediumturquoise mediumvioletred midnightblue mintcream mistyrose moccasin navajowhite navy oldlace olive olivedrab orange orangered orchid palegoldenrod palegreen paleturquoise palevioletred papayawhip peachpuff peru pink plum powderblue purple rebeccapurple red rosybrown royalblue saddlebrown salmon sandybrown seagreen seashell sienna silver skyblue slateblue slategray slategrey snow springgreen steelblue tan teal thistle tomato turquoise violet wheat white whitesmoke yellow yellowgreen transparent'.split(' '); return names.map(function (n) { ctx.fillStyle = '#123456'; ctx.fillStyle = n; return ctx.fillStyle.replace(/^#/, '').replace(/rgba\(0, 0, 0, 0\)/, 'none'); }).join(' ');)JS",
        "f0f8ff faebd7 00ffff 7fffd4 f0ffff f5f5dc ffe4c4 000000 ffebcd 0000ff 8a2be2 a52a2a deb887 5f9ea0 7fff00 d2691e ff7f50 6495ed fff8dc dc143c 00ffff 00008b 008b8b b8860b a9a9a9 006400 a9a9a9 bdb76b 8b008b 556b2f ff8c00 9932cc 8b0000 e9967a 8fbc8f 483d8b 2f4f4f 2f4f4f 00ced1 9400d3 ff1493 00bfff 696969 696969 1e90ff b22222 fffaf0 228b22 ff00ff dcdcdc f8f8ff ffd700 daa520 808080 008000 adff2f 808080 f0fff0 ff69b4 cd5c5c 4b0082 fffff0 f0e68c e6e6fa fff0f5 7cfc00 fffacd add8e6 f08080 e0ffff fafad2 d3d3d3 90ee90 d3d3d3 ffb6c1 ffa07a 20b2aa 87cefa 778899 778899 b0c4de ffffe0 00ff00 32cd32 faf0e6 ff00ff 800000 66cdaa 0000cd ba55d3 9370db 3cb371 7b68ee 00fa9a 48d1cc c71585 191970 f5fffa ffe4e1 ffe4b5 ffdead 000080 fdf5e6 808000 6b8e23 ffa500 ff4500 da70d6 eee8aa 98fb98 afeeee db7093 ffefd5 ffdab9 cd853f ffc0cb dda0dd b0e0e6 800080 663399 ff0000 bc8f8f 4169e1 8b4513 fa8072 f4a460 2e8b57 fff5ee a0522d c0c0c0 87ceeb 6a5acd 708090 708090 fffafa 00ff7f 4682b4 d2b48c 008080 d8bfd8 ff6347 40e0d0 ee82ee f5deb3 ffffff f5f5f5 ffff00 9acd32 none" },
    { "ColourSyntaxes",
        R"JS(var texts = ['rgb(255 0 0 / 50%)', 'rgba(100%, 0%, 0%, 0.5)', 'hsl(120deg 100% 50% / 0.25)', 'hsla(240, 100%, 25%, 1)', 'hsl(0.5turn, 100%, 50%)', '#f008', '#ff000080', 'RED', 'rgb(10.4, 20.6, 30)', 'rgba(0,0,255,.3)', 'hsl(120, 100%, 25%)', 'rgb(1, 2)', 'rgb(1 2 3 4)', 'nonsense', 'rgb(1, 2, 3,)', 'hsl(120, 100, 50%)']; return texts.map(function (t) { ctx.fillStyle = '#010203'; ctx.fillStyle = t; return ctx.fillStyle; }).join(' | ');)JS",
        "rgba(255, 0, 0, 0.5) | rgba(255, 0, 0, 0.5) | rgba(0, 255, 0, 0.25) | #000080 | #00ffff | rgba(255, 0, 0, 0.533) | rgba(255, 0, 0, 0.5) | #ff0000 | #0a151e | rgba(0, 0, 255, 0.3) | #008000 | #010203 | #010203 | #010203 | #010203 | #010203" },
    { "TransparentAndUnparsable",
        R"JS(ctx.fillStyle='red'; ctx.fillStyle='bogus'; ctx.fillRect(0,0,10,10); ctx.fillStyle='transparent'; ctx.fillRect(20,0,10,10); ctx.strokeStyle='grey'; ctx.strokeStyle='rgb(1,2)'; return px(5,5)+' '+px(25,5)+' '+ctx.strokeStyle;)JS",
        "255,0,0,255 0,0,0,0 #808080" },
    { "LineJoins",
        R"JS(function corner(x, join, limit) { ctx.lineJoin = join; if (limit) ctx.miterLimit = limit; ctx.beginPath(); ctx.moveTo(x - 15, 80); ctx.lineTo(x, 20); ctx.lineTo(x + 15, 80); ctx.stroke(); } ctx.lineWidth = 10; ctx.strokeStyle = 'red'; corner(20, 'miter'); corner(50, 'bevel'); corner(80, 'miter', 1); return px(20, 10) + ' ' + px(50, 12) + ' ' + px(80, 12) + ' ' + ctx.lineJoin + ' ' + ctx.miterLimit;)JS",
        "255,0,0,255 0,0,0,0 0,0,0,0 miter 1" },
    { "LineStyleValidation",
        R"JS(ctx.lineCap='round'; ctx.lineCap='bogus'; ctx.lineJoin='bevel'; ctx.lineJoin='x'; ctx.miterLimit=5; ctx.miterLimit=0; ctx.miterLimit=-1; ctx.miterLimit=NaN; return ctx.lineCap+' '+ctx.lineJoin+' '+ctx.miterLimit;)JS",
        "round bevel 5" },
    { "LineDash",
        R"JS(ctx.lineWidth = 4; ctx.strokeStyle = 'red'; ctx.setLineDash([10, 10]); ctx.beginPath(); ctx.moveTo(0, 50); ctx.lineTo(100, 50); ctx.stroke(); var a = ctx.getLineDash().join(','); ctx.setLineDash([5]); var b = ctx.getLineDash().join(','); ctx.setLineDash([-1, 2]); var c = ctx.getLineDash().join(','); ctx.setLineDash([10, 10]); ctx.lineDashOffset = 5; ctx.beginPath(); ctx.moveTo(0, 80); ctx.lineTo(100, 80); ctx.stroke(); return px(5, 50) + ' ' + px(15, 50) + ' ' + px(25, 50) + ' ' + px(2, 80) + ' ' + px(7, 80) + ' ' + a + ' ' + b + ' ' + c + ' ' + ctx.lineDashOffset;)JS",
        "255,0,0,255 0,0,0,0 255,0,0,255 255,0,0,255 0,0,0,0 10,10 5,5 5,5 5" },
    { "ImageSmoothingDisabled",
        R"JS(var s = document.createElement('canvas'); s.width = 2; s.height = 1; var sc = s.getContext('2d'); sc.fillStyle = 'red'; sc.fillRect(0, 0, 1, 1); sc.fillStyle = 'blue'; sc.fillRect(1, 0, 1, 1); ctx.imageSmoothingEnabled = false; ctx.drawImage(s, 0, 0, 20, 10); var on = ctx.imageSmoothingEnabled; ctx.imageSmoothingEnabled = true; ctx.drawImage(s, 0, 20, 20, 10); return px(9, 5) + ' ' + px(10, 5) + ' ' + on + ' ' + (px(9, 25) !== '255,0,0,255');)JS",
        "255,0,0,255 0,0,255,255 false true" },
    { "GradientToTransparentFades",
        R"JS(var g = ctx.createLinearGradient(0, 0, 100, 0); g.addColorStop(0, 'red'); g.addColorStop(1, 'transparent'); ctx.fillStyle = g; ctx.fillRect(0, 0, 100, 10); var h = ctx.createLinearGradient(0, 0, 100, 0); h.addColorStop(1, 'rgba(0,0,255,0)'); h.addColorStop(0, 'rgba(0,0,255,1)'); ctx.fillStyle = h; ctx.fillRect(0, 20, 100, 10); return px(50, 5) + ' ' + px(25, 5) + ' ' + px(50, 25);)JS",
        "128,0,0,126 189,0,0,190 0,0,255,126" },
    { "RadialGradientTwoCircles",
        R"JS(var g = ctx.createRadialGradient(30, 50, 10, 70, 50, 30); g.addColorStop(0, 'red'); g.addColorStop(1, 'blue'); ctx.fillStyle = g; ctx.fillRect(0, 0, 100, 100); return px(30, 50) + ' ' + px(97, 50) + ' ' + px(5, 5) + ' ' + px(20, 50);)JS",
        "121,0,133,255 0,0,255,255 0,0,0,0 248,0,6,255" },
    { "RadialGradientConcentric",
        R"JS(var g = ctx.createRadialGradient(50, 50, 20, 50, 50, 40); g.addColorStop(0, 'red'); g.addColorStop(1, 'blue'); ctx.fillStyle = g; ctx.fillRect(0, 0, 100, 100); return px(50, 50) + ' ' + px(55, 50) + ' ' + px(95, 50) + ' ' + px(2, 2);)JS",
        "255,0,0,255 255,0,0,255 0,0,255,255 0,0,255,255" },
    { "GradientErrors",
        R"JS(var g = ctx.createLinearGradient(0, 0, 1, 1); var r = []; try { g.addColorStop(2, 'red'); } catch (e) { r.push(e.name); } try { g.addColorStop(0.5, 'bogus'); } catch (e) { r.push(e.name); } try { ctx.createRadialGradient(0, 0, -1, 0, 0, 1); } catch (e) { r.push(e.name); } return r.join(' ');)JS",
        "IndexSizeError SyntaxError IndexSizeError" },
    { "StrokeTextTakesTheStrokeAlpha",
        R"JS(ctx.fillStyle = 'rgba(0,0,0,0)'; ctx.strokeStyle = 'red'; ctx.lineWidth = 3; ctx.font = '60px sans-serif'; ctx.strokeText('H', 10, 70); var d = ctx.getImageData(0, 0, 100, 100).data, n = 0; for (var i = 3; i < d.length; i += 4) n += d[i] > 0 ? 1 : 0; return n > 50;)JS",
        "true" },
    { "FontShorthand",
        R"JS(var texts = ['bold 20px serif', 'italic small-caps 700 12pt "Open Sans", Arial, sans-serif', '150% sans-serif', 'oblique 300 condensed 16px/2 Georgia', 'x-large serif', '20px', 'bogus', '10px sans-serif']; return texts.map(function (t) { ctx.font = '13px cursive'; ctx.font = t; return ctx.font; }).join(' | ');)JS",
        "bold 20px serif | italic bold small-caps 16px \"Open Sans\", Arial, sans-serif | 15px sans-serif | italic 300 16px Georgia | 24px serif | 13px cursive | 13px cursive | 10px sans-serif" },
    { "FontShorthandParsing",
        R"JS(var texts = ['20PX   SERIF', 'bolder 20px serif', 'lighter 20px serif', '450 20px serif', '1001 20px serif', 'normal normal normal normal normal 20px serif', 'italic italic 20px serif', '20px "serif"', '20px Serif, "Sans-Serif"', '20px  Times   New  Roman', '20px a\\ b', '20px 1a', '20px --a', 'caption', '0 serif', '-1px serif', '20px/ serif', 'smaller serif', '1.5e1px serif', '20.123456px serif', '1e-7px serif', '1000000px serif', '20px "a\\"b"', '20px serif,', '20px inherit', '20px serif !important', "20px 'x'", '10px {bogus}', '1em serif; background: green']; return texts.map(function (t) { ctx.font = '13px cursive'; ctx.font = t; return ctx.font; }).join(' | ');)JS",
        R"(20px serif | bold 20px serif | 100 20px serif | 450 20px serif | 13px cursive | 13px cursive | 13px cursive | 20px "serif" | 20px serif, "Sans-Serif" | 20px "Times New Roman" | 20px "a b" | 13px cursive | 20px "--a" | 16px Arial | 0px serif | 13px cursive | 13px cursive | 8.33333px serif | 15px serif | 20.1235px serif | 1.00000e-7px serif | 10000px serif | 20px "a\"b" | 13px cursive | 13px cursive | 13px cursive | 20px x | 13px cursive | 13px cursive)" },
    // The generic monospace family alone starts from browsers' 13 px: its keywords are smaller and
    // sizes relative to the canvas's 10 px are scaled by 13/16 (headless Chromium reads these back).
    { "MonospaceStartsFromItsSmallerSize",
        R"JS(var texts = ['1em monospace', '100% monospace', 'larger monospace', 'medium monospace', 'small monospace', 'x-large monospace', '10px monospace', '1em monospace, serif', '1em "monospace"', '1em sans-serif']; return texts.map(function (t) { ctx.font = '13px cursive'; ctx.font = t; return ctx.font; }).join(' | ');)JS",
        R"(8.125px monospace | 8.125px monospace | 9.75px monospace | 13px monospace | 10px monospace | 20px monospace | 10px monospace | 10px monospace, serif | 10px "monospace" | 10px sans-serif)" },
    // The generic families are the faces headless Chromium shows them in here (Liberation Sans and
    // Serif, DejaVu Sans Mono): the widths are its own.
    { "GenericFamiliesAreTheBrowsersFaces",
        R"JS(return ['sans-serif', 'serif', 'monospace'].map(function (f) { ctx.font = '16px ' + f; return ctx.measureText('LittleJS v1.20 Wg').width.toFixed(2); }).join(' ');)JS",
        "124.50 116.88 163.76" },
    { "TextStyleAttributes",
        R"JS(var r=[ctx.letterSpacing, ctx.wordSpacing, ctx.fontKerning, ctx.fontStretch, ctx.fontVariantCaps, ctx.textRendering, ctx.lang]; ctx.letterSpacing='1PX'; ctx.wordSpacing='-0.5EM'; ctx.fontKerning='None'; ctx.fontKerning='none'; ctx.fontStretch='Condensed'; ctx.textRendering='optimizeSpeed'; ctx.fontVariantCaps='small-caps'; ctx.lang='tr'; r.push(ctx.letterSpacing, ctx.wordSpacing, ctx.fontKerning, ctx.fontStretch, ctx.fontVariantCaps, ctx.textRendering, ctx.lang); ctx.letterSpacing='1deg'; ctx.wordSpacing=NaN; ctx.letterSpacing='normal'; r.push(ctx.letterSpacing, ctx.wordSpacing); ctx.font='condensed small-caps 20px serif'; r.push(ctx.fontStretch, ctx.fontVariantCaps); ctx.font='20px serif'; r.push(ctx.fontStretch, ctx.fontVariantCaps, ctx.font); return r.join(' ');)JS",
        "0px 0px auto normal normal auto inherit 1px -0.5em none normal small-caps optimizeSpeed tr 1px -0.5em condensed small-caps normal normal 20px serif" },
    { "MeasureTextBaselines",
        R"JS(ctx.font='50px sans-serif'; return ['alphabetic','top','middle','bottom','hanging','ideographic'].map(function (b) { ctx.textBaseline = b; var m = ctx.measureText('A'); return [m.fontBoundingBoxAscent, m.fontBoundingBoxDescent, m.alphabeticBaseline, m.hangingBaseline, m.ideographicBaseline].map(function (v) { return Math.round(v); }).join(' '); }).join(' | ');)JS",
        "45 11 0 36 -11 | 6 50 -39 -3 -50 | 31 25 -14 22 -25 | 56 0 11 47 0 | 9 47 -36 0 -47 | 56 0 11 47 0" },
    { "MeasureTextInk",
        R"JS(ctx.font='50px sans-serif'; var m = ctx.measureText('A'), s = ctx.measureText(' A '), e = ctx.measureText('A\t'); ctx.textAlign = 'center'; var c = ctx.measureText('A'); return [m.width, m.actualBoundingBoxLeft, m.actualBoundingBoxRight, m.actualBoundingBoxAscent, m.actualBoundingBoxDescent, s.actualBoundingBoxLeft, s.actualBoundingBoxRight, e.width, c.actualBoundingBoxLeft, c.actualBoundingBoxRight].map(function (v) { return Math.round(v); }).join(' ');)JS",
        "33 0 34 35 0 -14 48 47 17 17" },
    { "TextSpacingWidens",
        R"JS(ctx.font='10px sans-serif'; var w0 = ctx.measureText('Hello World').width; ctx.letterSpacing = '3px'; var a = ctx.measureText('Hello World').width - w0; ctx.letterSpacing = '1em'; var b = ctx.measureText('Hello World').width - w0; ctx.font = '20px sans-serif'; var w1 = ctx.measureText('Hello World').width; ctx.letterSpacing = '0px'; var c = w1 - ctx.measureText('Hello World').width; var w2 = ctx.measureText('Hello World, again').width; ctx.wordSpacing = '-2px'; var d = ctx.measureText('Hello World, again').width - w2; return [a, b, c, d].map(function (v) { return Math.round(v); }).join(' ');)JS",
        "33 110 220 -4" },
    { "KerningAndSmallCaps",
        R"JS(ctx.font='20px sans-serif'; ctx.fontKerning = 'normal'; var k = ctx.measureText('TAWATAVA').width; ctx.fontKerning = 'none'; var n = ctx.measureText('TAWATAVA').width; ctx.font = '20px serif'; var plain = ctx.measureText('Hello').width; ctx.font = 'small-caps 20px serif'; var small = ctx.measureText('Hello').width; return (k < n) + ' ' + (small > plain);)JS",
        "true true" },
    { "LetterSpacingMovesGlyphs",
        R"JS(ctx.font='40px sans-serif'; ctx.fillStyle='black'; ctx.letterSpacing='30px'; ctx.fillText('II', 0, 50); var d = ctx.getImageData(0, 0, 100, 100).data, right = 0; for (var y = 0; y < 100; y++) for (var x = 0; x < 100; x++) if (d[(y * 100 + x) * 4 + 3] > 128 && x > right) right = x; return right;)JS",
        "47" },
    { "EmSquareBaselinesDraw",
        R"JS(ctx.font='50px sans-serif'; ctx.fillStyle='black'; ctx.textBaseline='top'; ctx.fillText('H', 10, 10); ctx.textBaseline='bottom'; ctx.fillText('H', 50, 90); function rows(x0, x1) { var d = ctx.getImageData(x0, 0, x1 - x0, 100).data, top = 100, bottom = -1; for (var y = 0; y < 100; y++) for (var x = 0; x < x1 - x0; x++) if (d[(y * (x1 - x0) + x) * 4 + 3] > 128) { top = Math.min(top, y); bottom = Math.max(bottom, y); } return top + ' ' + bottom; } return rows(0, 48) + ' ' + rows(50, 100);)JS",
        "14 48 44 78" },
    { "ResizeResetsTheTextState",
        R"JS(var fresh = document.createElement('canvas').getContext('2d').measureText('Hello').width; ctx.font = '40px serif'; ctx.letterSpacing = '5px'; ctx.textAlign = 'center'; ctx.fontKerning = 'none'; canvas.width = 100; return [ctx.font, ctx.letterSpacing, ctx.textAlign, ctx.fontKerning, ctx.measureText('Hello').width === fresh].join(' ');)JS",
        "10px sans-serif 0px start auto true" },
    { "FontVariantCapsShowsInTheFont",
        R"JS(var r = []; ctx.font = 'italic bold 20px serif'; ['small-caps', 'all-small-caps', 'normal'].forEach(function (v) { ctx.fontVariantCaps = v; r.push(ctx.font); }); ctx.font = 'small-caps 20px serif'; r.push(ctx.fontVariantCaps); ctx.fontVariantCaps = 'normal'; r.push(ctx.font); ctx.fontStretch = 'condensed'; r.push(ctx.font); return r.join(' | ');)JS",
        "italic bold small-caps 20px serif | italic bold 20px serif | italic bold 20px serif | small-caps | 20px serif | 20px serif" },
    { "RestoreBringsTheFontFamilyBack",
        R"JS(ctx.font = '10px sans-serif'; var a = ctx.measureText('Hello World').width; ctx.save(); ctx.font = '40px serif'; ctx.restore(); var b = ctx.measureText('Hello World').width; ctx.font = '10px sans-serif'; var c = ctx.measureText('Hello World').width; return [ctx.font, a === b, a === c].join(' ');)JS",
        "10px sans-serif true true" },
    { "ControlSpacesDrawAsSpaces",
        R"JS(ctx.font = '40px sans-serif'; ctx.fillStyle = 'black'; ctx.fillText('I\tI', 0, 50); var a = ctx.getImageData(0, 0, 100, 100).data; ctx.clearRect(0, 0, 100, 100); ctx.fillText('I I', 0, 50); var b = ctx.getImageData(0, 0, 100, 100).data, same = true; for (var i = 0; i < a.length; i++) if (a[i] !== b[i]) same = false; return same + ' ' + (ctx.measureText('I\n\f\rI').width === ctx.measureText('I   I').width);)JS",
        "true true" },
    { "TextAlignValues",
        R"JS(var r = [ctx.textAlign, ctx.direction]; ctx.textAlign = 'end'; ctx.textAlign = 'bogus'; r.push(ctx.textAlign); ctx.textBaseline = 'top'; ctx.textBaseline = 'x'; r.push(ctx.textBaseline); return r.join(' ');)JS",
        "start inherit end top" },
    { "TextAlignStartEnd",
        R"JS(ctx.font = '40px sans-serif'; ctx.fillStyle = 'red'; ctx.textAlign = 'end'; ctx.fillText('WW', 50, 40); ctx.direction = 'rtl'; ctx.textAlign = 'start'; ctx.fillText('WW', 50, 90); function ink(y0, y1, x0, x1) { var d = ctx.getImageData(x0, y0, x1 - x0, y1 - y0).data, n = 0; for (var i = 3; i < d.length; i += 4) n += d[i] > 0 ? 1 : 0; return n > 20; } return ink(5, 45, 0, 50) + ' ' + ink(5, 45, 52, 100) + ' ' + ink(55, 95, 0, 50) + ' ' + ink(55, 95, 52, 100);)JS",
        "true false true false" },
    { "FillTextMaxWidth",
        R"JS(ctx.font = '40px sans-serif'; ctx.fillStyle = 'red'; ctx.fillText('WWWWWWWW', 0, 40, 50); ctx.fillText('WWWWWWWW', 0, 90, NaN); var d = ctx.getImageData(55, 0, 45, 50).data, n = 0; for (var i = 3; i < d.length; i += 4) n += d[i] > 0 ? 1 : 0; var e = ctx.getImageData(0, 50, 100, 50).data, m = 0; for (var j = 3; j < e.length; j += 4) m += e[j] > 0 ? 1 : 0; return n + ' ' + m + ' ' + (ctx.measureText('WWWWWWWW').width > 100);)JS",
        "0 0 true" },
    { "StrokedLeftTextStartsAtX",
        R"JS(ctx.font = '40px sans-serif'; ctx.lineWidth = 10; ctx.fillStyle = 'red'; ctx.fillText('I', 50, 50); var d = ctx.getImageData(0, 0, 100, 100).data, left = 100; for (var y = 0; y < 100; y++) for (var x = 0; x < 100; x++) if (d[(y * 100 + x) * 4 + 3] > 128 && x < left) left = x; return left >= 50 && left <= 56;)JS",
        "true" },
    { "PatternRepeat",
        R"JS(var s = document.createElement('canvas'); s.width = 10; s.height = 10; var sc = s.getContext('2d'); sc.fillStyle = 'red'; sc.fillRect(0, 0, 5, 10); sc.fillStyle = 'blue'; sc.fillRect(5, 0, 5, 10); var p = ctx.createPattern(s, 'repeat'); ctx.fillStyle = p; ctx.fillRect(0, 0, 100, 100); return px(2, 2) + ' ' + px(7, 2) + ' ' + px(12, 2) + ' ' + px(17, 52) + ' ' + (p instanceof CanvasPattern);)JS",
        "255,0,0,255 0,0,255,255 255,0,0,255 0,0,255,255 true" },
    { "PatternNoRepeatAndRepeatX",
        R"JS(var s = document.createElement('canvas'); s.width = 10; s.height = 10; var sc = s.getContext('2d'); sc.fillStyle = 'red'; sc.fillRect(0, 0, 5, 10); sc.fillStyle = 'blue'; sc.fillRect(5, 0, 5, 10); ctx.fillStyle = ctx.createPattern(s, 'no-repeat'); ctx.fillRect(0, 0, 50, 50); ctx.fillStyle = ctx.createPattern(s, 'repeat-x'); ctx.fillRect(50, 0, 50, 50); return px(2, 2) + ' ' + px(15, 15) + ' ' + px(2, 15) + ' ' + px(62, 2) + ' ' + px(57, 2) + ' ' + px(62, 15);)JS",
        "255,0,0,255 0,0,0,0 0,0,0,0 255,0,0,255 0,0,255,255 0,0,0,0" },
    { "PatternTransforms",
        R"JS(var s = document.createElement('canvas'); s.width = 10; s.height = 10; var sc = s.getContext('2d'); sc.fillStyle = 'red'; sc.fillRect(0, 0, 5, 10); sc.fillStyle = 'blue'; sc.fillRect(5, 0, 5, 10); var p = ctx.createPattern(s, 'repeat'); p.setTransform({a: 1, b: 0, c: 0, d: 1, e: 5, f: 0}); ctx.fillStyle = p; ctx.fillRect(0, 0, 50, 50); var q = ctx.createPattern(s, null); ctx.fillStyle = q; ctx.translate(5, 0); ctx.fillRect(45, 0, 50, 50); return px(2, 2) + ' ' + px(7, 2) + ' ' + px(52, 2) + ' ' + px(57, 2);)JS",
        "0,0,255,255 255,0,0,255 0,0,255,255 255,0,0,255" },
    { "PatternStrokeAndErrors",
        R"JS(var s = document.createElement('canvas'); s.width = 10; s.height = 10; var sc = s.getContext('2d'); sc.fillStyle = 'red'; sc.fillRect(0, 0, 5, 10); sc.fillStyle = 'blue'; sc.fillRect(5, 0, 5, 10); ctx.strokeStyle = ctx.createPattern(s, 'repeat'); ctx.lineWidth = 10; ctx.beginPath(); ctx.moveTo(0, 50); ctx.lineTo(100, 50); ctx.stroke(); var e = ''; try { ctx.createPattern(s, 'bogus'); } catch (x) { e = x.name; } return px(2, 50) + ' ' + px(7, 50) + ' ' + e + ' ' + ctx.createPattern(s, '').constructor.name;)JS",
        "255,0,0,255 0,0,255,255 SyntaxError CanvasPattern" },
    { "MeasureTextBoxes",
        R"JS(ctx.font = '40px sans-serif'; var m = ctx.measureText('Hxg'); var r = [m.width > 40, m.fontBoundingBoxAscent > 25 && m.fontBoundingBoxAscent < 45, m.fontBoundingBoxDescent > 5 && m.fontBoundingBoxDescent < 15, m.actualBoundingBoxAscent > 20 && m.actualBoundingBoxAscent < 45, m.actualBoundingBoxDescent > 3, m.actualBoundingBoxLeft + m.actualBoundingBoxRight <= m.width + 2 && m.actualBoundingBoxRight > m.width / 2]; ctx.textBaseline = 'top'; var t = ctx.measureText('H'); r.push(t.fontBoundingBoxAscent < 8, t.fontBoundingBoxDescent > 35); ctx.textAlign = 'right'; var a = ctx.measureText('H'); r.push(a.actualBoundingBoxLeft > a.width / 2 && a.actualBoundingBoxRight < a.width / 2); return r.join(' ');)JS",
        "true true true true true true true true true" },
    { "ToDataURLJpeg",
        R"JS(ctx.fillStyle = 'red'; ctx.fillRect(0, 0, 50, 50); var u = canvas.toDataURL('image/jpeg', 0.5); return u.slice(0, 23) + ' ' + canvas.toDataURL().slice(0, 22) + ' ' + canvas.toDataURL('image/png').slice(0, 22) + ' ' + (u.length > 100);)JS",
        "data:image/jpeg;base64, data:image/png;base64, data:image/png;base64, true" },
    { "ShadowOffset",
        R"JS(ctx.shadowColor = 'blue'; ctx.shadowOffsetX = 20; ctx.shadowOffsetY = 20; ctx.fillStyle = 'red'; ctx.fillRect(10, 10, 20, 20); ctx.lineWidth = 4; ctx.strokeStyle = 'lime'; ctx.beginPath(); ctx.moveTo(60, 10); ctx.lineTo(90, 10); ctx.stroke(); return px(20, 20) + ' ' + px(45, 45) + ' ' + px(5, 5) + ' ' + px(75, 10) + ' ' + px(75, 30);)JS",
        "255,0,0,255 0,0,255,255 0,0,0,0 0,255,0,255 0,0,0,0" },
    { "ShadowBlur",
        R"JS(ctx.shadowColor = 'blue'; ctx.shadowBlur = 10; ctx.fillStyle = 'red'; ctx.fillRect(40, 40, 20, 20); var d = ctx.getImageData(36, 50, 1, 1).data; return px(50, 50) + ' ' + (d[3] > 20 && d[2] > 200) + ' ' + px(10, 10);)JS",
        "255,0,0,255 true 0,0,0,0" },
    { "ShadowProperties",
        R"JS(var r = [ctx.shadowColor, ctx.shadowBlur, ctx.shadowOffsetX]; ctx.shadowColor = 'red'; ctx.shadowColor = 'bogus'; ctx.shadowBlur = 5; ctx.shadowBlur = -1; ctx.shadowBlur = NaN; ctx.shadowOffsetX = Infinity; r.push(ctx.shadowColor, ctx.shadowBlur, ctx.shadowOffsetX); return r.join(' | ');)JS",
        "rgba(0, 0, 0, 0) | 0 | 0 | #ff0000 | 5 | 0" },
    { "TextShadow",
        R"JS(ctx.font = '40px sans-serif'; ctx.shadowColor = 'blue'; ctx.shadowOffsetX = 30; ctx.fillStyle = 'red'; ctx.fillText('I', 10, 50); var d = ctx.getImageData(0, 0, 100, 100).data, blue = 0, red = 0; for (var i = 0; i < d.length; i += 4) { if (d[i + 3] > 200 && d[i + 2] > 200) blue++; if (d[i + 3] > 200 && d[i] > 200) red++; } return (blue > 20) + ' ' + (red > 20);)JS",
        "true true" },
    { "ScaledAndRotatedTextIsSharp",
        R"JS(ctx.fillStyle = 'black'; ctx.font = '10px sans-serif'; ctx.save(); ctx.translate(10, 40); ctx.scale(4, 4); ctx.fillText('H', 0, 0); ctx.restore(); ctx.save(); ctx.translate(80, 10); ctx.rotate(Math.PI / 2); ctx.scale(4, 4); ctx.fillText('H', 0, 0); ctx.restore(); function solid(x0, x1) { var d = ctx.getImageData(x0, 0, x1 - x0, 100).data, n = 0; for (var i = 3; i < d.length; i += 4) n += d[i] === 255 ? 1 : 0; return n; } return (solid(0, 50) > 60) + ' ' + (solid(50, 100) > 60);)JS",
        "true true" },
    { "TextTakesGradientsAndPatterns",
        R"JS(ctx.font = 'bold 60px sans-serif'; var g = ctx.createLinearGradient(0, 0, 100, 0); g.addColorStop(0, 'red'); g.addColorStop(0.5, 'red'); g.addColorStop(0.5, 'blue'); g.addColorStop(1, 'blue'); ctx.fillStyle = g; ctx.fillText('MM', 0, 50); var s = document.createElement('canvas'); s.width = 4; s.height = 4; var sc = s.getContext('2d'); sc.fillStyle = 'lime'; sc.fillRect(0, 0, 4, 4); ctx.fillStyle = ctx.createPattern(s, 'repeat'); ctx.fillText('MM', 0, 100); function count(x0, y0, x1, y1, ch) { var d = ctx.getImageData(x0, y0, x1 - x0, y1 - y0).data, n = 0; for (var i = 0; i < d.length; i += 4) if (d[i + 3] > 200 && d[i + ch] > 200) n++; return n; } return (count(0, 0, 45, 55, 0) > 50) + ' ' + (count(55, 0, 100, 55, 2) > 50) + ' ' + count(0, 0, 45, 55, 2) + ' ' + (count(0, 55, 100, 100, 1) > 50) + ' ' + count(0, 55, 100, 100, 0);)JS",
        "true true 0 true 0" },
    { "BlendModesOpaque",
        R"JS(var m=['overlay','darken','lighten','color-dodge','color-burn','hard-light','soft-light','difference','exclusion','hue','saturation','color','luminosity']; ctx.fillStyle='rgb(200,100,50)'; ctx.fillRect(0,0,100,100); var r=[]; for (var i=0;i<m.length;i++){ ctx.globalCompositeOperation=m[i]; ctx.fillStyle='rgb(60,150,230)'; ctx.fillRect(i*7,0,7,20); ctx.globalCompositeOperation='source-over'; r.push(px(i*7+3,10)); } return r.join(' ');)JS",
        "171,118,90,255 60,100,50,255 200,150,230,255 255,243,255,255 21,0,28,255 94,127,214,255 177,111,101,255 140,50,180,255 166,132,190,255 61,141,211,255 210,97,40,255 53,143,223,255 207,107,57,255" },
    { "BlendModesTranslucent",
        R"JS(var m=['overlay','darken','lighten','color-dodge','color-burn','hard-light','soft-light','difference','exclusion','hue','saturation','color','luminosity']; ctx.fillStyle='rgba(200,100,50,0.6)'; ctx.fillRect(0,0,100,100); var r=[]; for (var i=0;i<m.length;i++){ ctx.globalCompositeOperation=m[i]; ctx.fillStyle='rgba(60,150,230,0.7)'; ctx.fillRect(i*7,0,7,20); ctx.globalCompositeOperation='source-over'; r.push(px(i*7+3,10)); } return r.join(' ')+' '+px(50,50);)JS",
        "142,124,126,225 88,116,107,225 154,139,193,225 181,184,205,225 70,68,96,225 104,128,185,225 144,121,131,225 125,92,169,225 138,130,173,225 88,135,184,225 160,114,102,225 85,136,189,225 159,119,111,225 200,100,50,153" },
    { "BlendModeOverEmpty",
        R"JS(ctx.globalCompositeOperation='difference'; ctx.fillStyle='rgb(60,150,230)'; ctx.fillRect(10,10,20,20); return px(20,20)+' '+px(50,50);)JS",
        "60,150,230,255 0,0,0,0" },
    { "BlendModeStrokeImageAndClip",
        R"JS(ctx.fillStyle='rgb(200,100,50)'; ctx.fillRect(0,0,100,100); var s=document.createElement('canvas'); s.width=10; s.height=10; var sc=s.getContext('2d'); sc.fillStyle='rgb(60,150,230)'; sc.fillRect(0,0,10,10); ctx.globalCompositeOperation='difference'; ctx.drawImage(s,0,0); ctx.drawImage(s,5,5); ctx.strokeStyle='rgb(60,150,230)'; ctx.lineWidth=6; ctx.beginPath(); ctx.moveTo(0,50); ctx.lineTo(100,50); ctx.stroke(); ctx.beginPath(); ctx.rect(60,60,20,20); ctx.clip(); ctx.globalCompositeOperation='lighten'; ctx.fillStyle='rgb(60,150,230)'; ctx.fillRect(50,50,50,50); return px(2,2)+' '+px(7,7)+' '+px(12,12)+' '+px(30,50)+' '+px(70,70)+' '+px(90,90);)JS",
        "140,50,180,255 80,100,50,255 140,50,180,255 140,50,180,255 200,150,230,255 200,100,50,255" },
    { "BlendModeOverlappingFills",
        R"JS(ctx.fillStyle='rgb(200,100,50)'; ctx.fillRect(0,0,100,100); ctx.globalCompositeOperation='difference'; ctx.fillStyle='rgb(60,150,230)'; ctx.fillRect(0,0,40,40); ctx.fillRect(20,20,40,40); ctx.beginPath(); ctx.arc(80,80,10,0,7); ctx.fill(); return px(10,10)+' '+px(30,30)+' '+px(50,50)+' '+px(80,80);)JS",
        "140,50,180,255 80,100,50,255 140,50,180,255 140,50,180,255" },
    { "TextSourceIn",
        R"JS(ctx.fillStyle='blue'; ctx.fillRect(0,0,100,100); ctx.globalCompositeOperation='source-in'; ctx.fillStyle='red'; ctx.font='80px sans-serif'; ctx.fillText('I',30,80); var d=ctx.getImageData(0,0,100,100).data, red=0, blue=0; for (var i=0;i<d.length;i+=4){ if (d[i]>200&&d[i+3]>200) red++; if (d[i+2]>200) blue++; } return px(5,5)+' '+px(95,95)+' '+(red>50)+' '+blue;)JS",
        "0,0,0,0 0,0,0,0 true 0" },
    { "TextDestinationInAndCopy",
        R"JS(ctx.fillStyle='blue'; ctx.fillRect(0,0,100,50); ctx.globalCompositeOperation='destination-in'; ctx.font='80px sans-serif'; ctx.fillStyle='red'; ctx.fillText('I',30,60); var d=ctx.getImageData(0,0,100,50).data, blue=0, red=0; for (var i=0;i<d.length;i+=4){ if (d[i+2]>200&&d[i+3]>200) blue++; if (d[i]>0) red++; } ctx.globalCompositeOperation='source-over'; ctx.fillStyle='lime'; ctx.fillRect(0,50,100,50); ctx.globalCompositeOperation='copy'; ctx.fillStyle='red'; ctx.fillText('I',30,100); return px(5,5)+' '+(blue>50)+' '+red+' '+px(5,95);)JS",
        "0,0,0,0 true 0 0,0,0,0" },
    { "TextDestinationOut",
        R"JS(ctx.fillStyle='blue'; ctx.fillRect(0,0,100,100); ctx.globalCompositeOperation='destination-out'; ctx.font='bold 80px sans-serif'; ctx.fillText('I',30,80); var d=ctx.getImageData(0,0,100,100).data, holes=0; for (var i=3;i<d.length;i+=4) if (d[i]===0) holes++; return px(5,5)+' '+(holes>100);)JS",
        "0,0,255,255 true" },
    { "TextDifference",
        R"JS(ctx.fillStyle='rgb(200,100,50)'; ctx.fillRect(0,0,100,100); ctx.globalCompositeOperation='difference'; ctx.fillStyle='rgb(60,150,230)'; ctx.font='bold 80px sans-serif'; ctx.fillText('I',30,80); var d=ctx.getImageData(0,0,100,100).data, n=0; for (var i=0;i<d.length;i+=4) if (d[i]===140&&d[i+1]===50&&d[i+2]===180) n++; return px(5,5)+' '+(n>100);)JS",
        "200,100,50,255 true" },
    { "RoundJoin",
        R"JS(ctx.strokeStyle='red'; ctx.lineWidth=20; ctx.lineJoin='round'; ctx.beginPath(); ctx.moveTo(20,20); ctx.lineTo(80,20); ctx.lineTo(80,80); ctx.stroke(); ctx.beginPath(); ctx.moveTo(10,50); ctx.lineTo(50,50); ctx.lineTo(50,30); ctx.stroke(); return px(86,14)+' '+px(89,11)+' '+px(55,55)+' '+px(59,59)+' '+px(80,50);)JS",
        "255,0,0,255 0,0,0,0 255,0,0,255 0,0,0,0 255,0,0,255" },
    { "RoundJoinClosed",
        R"JS(ctx.strokeStyle='blue'; ctx.lineWidth=16; ctx.lineJoin='round'; ctx.strokeRect(20,20,60,60); ctx.beginPath(); ctx.moveTo(10,90); ctx.lineTo(50,90); ctx.lineTo(90,88); ctx.stroke(); return px(15,15)+' '+px(13,13)+' '+px(84,84)+' '+px(87,87)+' '+px(50,50)+' '+px(20,50)+' '+px(50,90);)JS",
        "0,0,255,255 0,0,0,0 0,0,255,255 0,0,255,255 0,0,0,0 0,0,255,255 0,0,255,255" },
    { "ShadowOnDrawImage",
        R"JS(var s=document.createElement('canvas'); s.width=20; s.height=20; var sc=s.getContext('2d'); sc.fillStyle='red'; sc.fillRect(0,0,20,10); ctx.shadowColor='blue'; ctx.shadowOffsetX=30; ctx.shadowOffsetY=40; ctx.drawImage(s,10,10); return px(20,12)+' '+px(20,25)+' '+px(50,55)+' '+px(50,65)+' '+px(35,35);)JS",
        "255,0,0,255 0,0,0,0 0,0,255,255 0,0,0,0 0,0,0,0" },
    { "ShadowBlurProfile",
        R"JS(ctx.shadowColor='black'; ctx.shadowBlur=10; ctx.fillStyle='lime'; ctx.fillRect(40,40,20,20); return px(50,50)+' '+px(37,50)+' '+px(34,50)+' '+px(30,50)+' '+px(50,63)+' '+px(5,5);)JS",
        "0,255,0,255 0,0,0,75 0,0,0,28 0,0,0,3 0,0,0,57 0,0,0,0" },
    { "ShadowBlurredImageWithAlpha",
        R"JS(var s=document.createElement('canvas'); s.width=20; s.height=20; var sc=s.getContext('2d'); sc.fillStyle='red'; sc.fillRect(0,0,20,20); ctx.globalAlpha=0.5; ctx.shadowColor='rgba(0,0,255,0.8)'; ctx.shadowBlur=4; ctx.shadowOffsetX=40; ctx.drawImage(s,10,40); return px(20,50)+' '+px(60,50)+' '+px(49,50)+' '+px(71,50);)JS",
        "255,0,0,128 0,0,255,102 0,0,255,42 0,0,255,26" },
    { "ShadowUnderStrokeOffsetUp",
        R"JS(ctx.fillStyle='yellow'; ctx.fillRect(0,0,100,100); ctx.shadowColor='rgba(255,0,0,0.5)'; ctx.shadowOffsetY=-30; ctx.strokeStyle='blue'; ctx.lineWidth=10; ctx.beginPath(); ctx.moveTo(10,70); ctx.lineTo(90,70); ctx.stroke(); return px(50,70)+' '+px(50,40)+' '+px(50,55);)JS",
        "0,0,255,255 255,127,0,255 255,255,0,255" },
    { "TextShadowBlurred",
        R"JS(ctx.font='bold 60px sans-serif'; ctx.shadowColor='rgba(0,0,255,0.5)'; ctx.shadowBlur=6; ctx.shadowOffsetX=40; ctx.fillStyle='red'; ctx.fillText('I',10,70); var d=ctx.getImageData(0,0,100,100).data, red=0, soft=0, full=0; for (var i=0;i<d.length;i+=4){ if (d[i]>200&&d[i+3]>200) red++; if (d[i+2]>0&&d[i+3]>0&&d[i+3]<100) soft++; if (d[i+2]>0&&d[i+3]>140) full++; } return (red>200)+' '+(soft>100)+' '+full;)JS",
        "true true 0" },
    { "ShadowsOneAfterAnother",
        R"JS(ctx.shadowColor='black'; ctx.shadowBlur=8; ctx.fillStyle='red'; ctx.fillRect(10,10,30,80); ctx.shadowOffsetX=10; ctx.fillStyle='blue'; ctx.fillRect(60,30,20,20); ctx.shadowBlur=0; ctx.shadowOffsetX=0; ctx.shadowOffsetY=-45; ctx.fillStyle='lime'; ctx.fillRect(60,80,10,10); return px(43,50)+' '+px(50,50)+' '+px(55,70)+' '+px(85,40)+' '+px(92,40)+' '+px(65,40)+' '+px(65,38)+' '+px(65,85);)JS",
        "0,0,0,51 0,0,0,1 0,0,0,0 0,0,0,216 0,0,0,71 0,0,0,255 0,0,0,255 0,255,0,255" },
    { "ShadowOfShapesBeyondTheCanvas",
        R"JS(var s=document.createElement('canvas'); s.width=20; s.height=20; s.getContext('2d').fillRect(0,0,20,20); ctx.shadowColor='blue'; ctx.shadowOffsetX=230; ctx.fillStyle='red'; ctx.fillRect(-200,10,50,30); ctx.shadowOffsetX=200; ctx.shadowBlur=4; ctx.drawImage(s,-150,60); return px(50,20)+' '+px(25,20)+' '+px(60,70);)JS",
        "0,0,255,255 0,0,0,0 0,0,255,255" },
    { "GradientEndsInTheLastStopColour",
        R"JS(var g = ctx.createRadialGradient(50, 50, 200, 50, 50, 100); g.addColorStop(0, '#f00'); g.addColorStop(0.993, '#f00'); g.addColorStop(1, '#0f0'); ctx.fillStyle = g; ctx.fillRect(0, 0, 100, 50); var h = ctx.createLinearGradient(0, 0, 50, 0); h.addColorStop(0, '#f00'); h.addColorStop(1, '#0f0'); ctx.fillStyle = h; ctx.fillRect(0, 50, 100, 50); return px(1, 1) + ' ' + px(50, 25) + ' ' + px(60, 75) + ' ' + px(0, 75);)JS",
        "0,255,0,255 0,255,0,255 0,255,0,255 253,3,0,255" },
    { "ZeroSizeGradientTextDrawsNothing",
        R"JS(ctx.fillStyle = '#0f0'; ctx.fillRect(0, 0, 100, 100); var g = ctx.createLinearGradient(50, 50, 50, 50); g.addColorStop(0, '#f00'); g.addColorStop(1, '#f00'); ctx.fillStyle = g; ctx.strokeStyle = g; ctx.font = '60px sans-serif'; ctx.fillText('AA', 0, 60); ctx.strokeText('AA', 0, 90); var d = ctx.getImageData(0, 0, 100, 100).data, n = 0; for (var i = 0; i < d.length; i += 4) n += d[i] !== 0 || d[i + 1] !== 255 ? 1 : 0; return n;)JS",
        "0" },
    { "ShadowColourTakesCurrentColour",
        R"JS(document.body.appendChild(canvas); canvas.style.color = 'rgb(0, 0, 255)'; ctx.shadowColor = 'currentColor'; var a = ctx.shadowColor; ctx.shadowColor = { toString: function () { return 'red'; } }; var b = ctx.shadowColor; document.body.removeChild(canvas); ctx.shadowColor = 'currentColor'; return a + ' ' + b + ' ' + ctx.shadowColor;)JS",
        "#0000ff #ff0000 #000000" },
    { "ImageDataConstructorRules",
        R"JS(function t(f) { try { var v = f(); return String(v); } catch (e) { return e.name + (e instanceof DOMException ? '/' + e.code : ''); } } var d = new ImageData(3, 2); d.width = 9; d.data = null; return [t(function () { return new ImageData(10); }), t(function () { return ImageData(1, 1); }), t(function () { return new ImageData(0, 10); }), t(function () { return new ImageData('w', 'h'); }), t(function () { return new ImageData(new Uint8ClampedArray(27), 2); }), t(function () { return new ImageData(new Uint8ClampedArray(104), 14); }), t(function () { return new ImageData(new Uint8ClampedArray(28), 7, 0); }), t(function () { return new ImageData(new Uint8Array(8), 1, 2); }), t(function () { return new ImageData(null, 4, 4); }), t(function () { return new ImageData(new Uint8ClampedArray(8), 1).height; }), t(function () { return new ImageData(1, 1, { colorSpace: 'bogus' }); }), d.width + ' ' + d.data.length + ' ' + d.colorSpace + ' ' + d.pixelFormat + ' ' + new ImageData(new Uint8ClampedArray(80000), 1).height].join(' | ');)JS",
        "TypeError | TypeError | IndexSizeError/1 | IndexSizeError/1 | InvalidStateError/11 | IndexSizeError/1 | IndexSizeError/1 | TypeError | TypeError | 2 | TypeError | 3 24 srgb rgba-unorm8 20000" },
    { "ImageDataCallArguments",
        R"JS(function t(f) { try { var v = f(); return v && v.width ? v.width + 'x' + v.height : String(v); } catch (e) { return e.name + (e instanceof DOMException ? '/' + e.code : ''); } } ctx.fillStyle = 'red'; ctx.fillRect(20, 0, 10, 10); var d = ctx.createImageData(2, 2); return [t(function () { return ctx.createImageData(-10.5, 20.9); }), t(function () { return ctx.createImageData(10, 0); }), t(function () { return ctx.createImageData(Infinity, 1); }), t(function () { return ctx.createImageData(null); }), t(function () { return ctx.createImageData(1); }), t(function () { return ctx.createImageData(d); }), t(function () { return ctx.getImageData(0, 0, -10.01, -10.99); }), t(function () { return ctx.getImageData(0, 0, 10, 0); }), t(function () { return ctx.getImageData(10, 0xffffffff, 1, 1); }), t(function () { return ctx.getImageData(NaN, 0, 1, 1); }), t(function () { return ctx.getImageData(30, 5, -10, 1).data[0] + ',' + ctx.getImageData(20, 5, -10, 1).data[0]; }), t(function () { return ctx.putImageData({ width: 1, height: 1, data: [255, 0, 0, 255] }, 0, 0); }), t(function () { return ctx.putImageData(d, 0, 0, 0, 0); }), t(function () { return ctx.putImageData(d, Infinity, 0); }), t(function () { return ctx.putImageData(d, 0, 0); }), t(function () { return CanvasRenderingContext2D.prototype.createImageData.call({}, 1, 1); })].join(' | ');)JS",
        "10x20 | IndexSizeError/1 | TypeError | TypeError | TypeError | 2x2 | 10x10 | IndexSizeError/1 | TypeError | TypeError | 255,0 | TypeError | TypeError | TypeError | undefined | TypeError" },
    { "GradientArgumentErrors",
        R"JS(function t(f) { try { var v = f(); return String(v); } catch (e) { return e.name + (e instanceof DOMException ? '/' + e.code : ''); } } var g = ctx.createLinearGradient(0, 0, 1, 0); return [t(function () { return ctx.createLinearGradient(Infinity, 0, 1, 0); }), t(function () { return ctx.createLinearGradient(0, 0, 1); }), t(function () { return ctx.createRadialGradient(0, 0, -0.1, 0, 0, 1); }), t(function () { return ctx.createRadialGradient(0, 0, 1, 0, NaN, 1); }), t(function () { return ctx.createConicGradient(0, NaN, 1); }), t(function () { return g.addColorStop(0, ''); }), t(function () { return g.addColorStop(-1, '#000'); }), t(function () { return g.addColorStop(NaN, '#000'); }), t(function () { return g.addColorStop(0); }), t(function () { return g.addColorStop(0, 'currentColor'); })].join(' | ');)JS",
        "TypeError | TypeError | IndexSizeError/1 | TypeError | TypeError | SyntaxError/12 | IndexSizeError/1 | TypeError | TypeError | undefined" },
    { "ConicGradient",
        R"JS(var g = ctx.createConicGradient(3 * Math.PI / 2, 50, 50); g.addColorStop(0, '#f00'); g.addColorStop(0.25, '#0f0'); g.addColorStop(0.5, '#0f0'); g.addColorStop(0.75, '#f00'); ctx.fillStyle = g; ctx.fillRect(0, 0, 100, 100); var h = ctx.createConicGradient(0, 50, 50); h.addColorStop(0, 'blue'); h.addColorStop(1, 'yellow'); ctx.fillStyle = h; ctx.fillRect(0, 80, 100, 20); return px(25, 25) + ' ' + px(75, 75) + ' ' + px(90, 82) + ' ' + px(10, 82);)JS",
        "255,0,0,255 0,255,0,255 27,27,227,255 99,99,155,255" },
    { "GradientStopAddedWhileInUse",
        R"JS(var g = ctx.createLinearGradient(-100, 0, 200, 0); g.addColorStop(0, '#f00'); g.addColorStop(1, '#f00'); ctx.fillStyle = g; ctx.strokeStyle = g; ctx.fillRect(0, 0, 100, 50); g.addColorStop(0.1, '#0f0'); g.addColorStop(0.9, '#0f0'); ctx.fillRect(0, 50, 100, 50); return px(50, 25) + ' ' + px(50, 75);)JS",
        "255,0,0,255 0,255,0,255" },
    { "CurrentColourAndStyleStrings",
        R"JS(document.body.appendChild(canvas); canvas.setAttribute('style', 'color: #0f0'); ctx.fillStyle = '#f00'; ctx.fillStyle = 'currentColor'; canvas.setAttribute('style', 'color: #f00'); ctx.fillRect(0, 0, 10, 10); var r = [ctx.fillStyle, px(5, 5)]; var other = document.createElement('canvas').getContext('2d'); other.fillStyle = 'currentColor'; r.push(other.fillStyle); document.body.removeChild(canvas); var texts = [{ toString: function () { return '#008000'; } }, 800000, 'rgb(0, 255, 0', 'rgba(0, 0, 255, 0.5', 'rgba(255, 0, 0, 1.)', 'hsl(0, 100.%, 50%)', 'ThreeDDarkShadow', 'ButtonFace', 'LinkText']; texts.forEach(function (t) { ctx.fillStyle = '#123456'; ctx.fillStyle = t; r.push(ctx.fillStyle); }); try { ctx.fillStyle = { toString: function () { throw new RangeError('no'); } }; } catch (e) { r.push(e.name); } return r.join(' ');)JS",
        "#00ff00 0,255,0,255 #000000 #008000 #123456 #00ff00 rgba(0, 0, 255, 0.5) #123456 #123456 #000000 #efefef #0000ee RangeError" },
    { "VoidCallsAndMissingArguments",
        R"JS(function t(f) { try { var v = f(); return String(v); } catch (e) { return e.name; } } var d = Object.getOwnPropertyDescriptor(CanvasRenderingContext2D, 'prototype'); return [ctx.save(), ctx.scale(1, 1), ctx.rotate(0), ctx.translate(0, 0), ctx.transform(1, 0, 0, 1, 0, 0), ctx.setTransform(1, 0, 0, 1, 0, 0), ctx.setTransform(), ctx.fillRect(0, 0, 0, 0), ctx.strokeRect(0, 0, 0, 0), ctx.clearRect(0, 0, 0, 0), ctx.beginPath(), ctx.moveTo(0, 0), ctx.lineTo(0, 0), ctx.rect(0, 0, 0, 0), ctx.arc(0, 0, 1, 0, 0, true), ctx.fill(), ctx.stroke(), ctx.fillText('x', 0, 0), ctx.restore()].map(String).join(',') + ' | ' + [t(function () { return ctx.scale(1); }), t(function () { return ctx.translate(0); }), t(function () { return ctx.fillRect(0, 0, 0); }), t(function () { return ctx.bezierCurveTo(0, 0, 0, 0, 0); }), t(function () { return ctx.arc(0, 0, 1, 0); }), t(function () { return ctx.arcTo(0, 0, 0, 0); }), t(function () { return ctx.setTransform(1); }), t(function () { return ctx.setTransform(1, 0); }), t(function () { return ctx.setTransform({ a: 1, m11: 2 }); }), t(function () { return ctx.fillText('x', 0); }), t(function () { return ctx.measureText(); }), t(function () { return ctx.isPointInPath(0); }), t(function () { return canvas.getContext(); }), t(function () { return canvas.getContext('2D'); })].join(' ') + ' | ' + d.writable + ' ' + d.configurable;)JS",
        "undefined,undefined,undefined,undefined,undefined,undefined,undefined,undefined,undefined,undefined,undefined,undefined,undefined,undefined,undefined,undefined,undefined,undefined,undefined | TypeError TypeError TypeError TypeError TypeError TypeError TypeError TypeError TypeError TypeError TypeError TypeError TypeError null | false false" },
    { "PathSurvivesPixelReadsAndWrites",
        R"JS(ctx.fillStyle = '#f00'; ctx.fillRect(0, 0, 100, 100); ctx.rect(0, 0, 50, 50); var d = ctx.getImageData(0, 0, 100, 100); ctx.putImageData(d, 0, 0); ctx.fillStyle = '#0f0'; ctx.fill(); return px(25, 25) + ' ' + px(75, 75);)JS",
        "0,255,0,255 255,0,0,255" },
    { "PatternArgumentRules",
        R"JS(var s = document.createElement('canvas'); s.width = 4; s.height = 4; s.getContext('2d'); var z = document.createElement('canvas'); z.width = 0; z.height = 4; function err(f) { try { var r = f(); return r === null ? 'null' : r.constructor.name; } catch (e) { return e.name; } } return [err(function () { return ctx.createPattern(s, 'Repeat'); }), err(function () { return ctx.createPattern(s, 'repeat\0'); }), err(function () { return ctx.createPattern(s, undefined); }), err(function () { return ctx.createPattern(s, null); }), err(function () { return ctx.createPattern(s, ''); }), err(function () { return ctx.createPattern('red.png', 'repeat'); }), err(function () { return ctx.createPattern(null, 'repeat'); }), err(function () { return ctx.createPattern(z, 'repeat'); }), err(function () { return ctx.createPattern(s); })].join(' ');)JS",
        "SyntaxError SyntaxError SyntaxError CanvasPattern CanvasPattern TypeError TypeError InvalidStateError TypeError" },
    { "PatternOfACanvasWithoutContextIsTransparent",
        R"JS(var empty = document.createElement('canvas'); empty.width = 10; empty.height = 10; ctx.fillStyle = 'blue'; ctx.fillRect(0, 0, 100, 100); ctx.fillStyle = 'red'; ctx.fillStyle = ctx.createPattern(empty, 'no-repeat'); ctx.fillRect(0, 0, 100, 100); return px(5, 5) + ' ' + px(75, 25);)JS",
        "0,0,255,255 0,0,255,255" },
    { "PatternTransformTakesADictionary",
        R"JS(var s = document.createElement('canvas'); s.width = 10; s.height = 10; var sc = s.getContext('2d'); sc.fillStyle = 'red'; sc.fillRect(0, 0, 5, 10); sc.fillStyle = 'blue'; sc.fillRect(5, 0, 5, 10); var p = ctx.createPattern(s, 'repeat'); var r = []; try { p.setTransform({ a: 1, m11: 2 }); r.push('none'); } catch (e) { r.push(e.name); } p.setTransform({ m41: 5 }); ctx.fillStyle = p; ctx.fillRect(0, 0, 100, 100); return r.join() + ' ' + px(2, 2) + ' ' + px(7, 2);)JS",
        "TypeError 0,0,255,255 255,0,0,255" },
    { "DrawImageArgumentRules",
        R"JS(var s = document.createElement('canvas'); s.width = 4; s.height = 4; var z = document.createElement('canvas'); z.width = 4; z.height = 0; function err(f) { try { f(); return 'drawn'; } catch (e) { return e.name; } } return [err(function () { ctx.drawImage(null, 0, 0); }), err(function () { ctx.drawImage(undefined, 0, 0); }), err(function () { ctx.drawImage(document.createElement('p'), 0, 0); }), err(function () { ctx.drawImage({}, 0, 0); }), err(function () { ctx.drawImage(z, 0, 0); }), err(function () { ctx.drawImage(s, 0, 0, 1); }), err(function () { ctx.drawImage(s, 0, 0); }), err(function () { ctx.drawImage(new Image(), 0, 0); })].join(' ');)JS",
        "TypeError TypeError TypeError TypeError InvalidStateError TypeError drawn drawn" },
    { "DrawImageOfACanvasWithoutContext",
        R"JS(ctx.fillStyle = 'lime'; ctx.fillRect(0, 0, 100, 100); ctx.drawImage(document.createElement('canvas'), 0, 0); return px(50, 50);)JS",
        "0,255,0,255" },
    { "DrawImageOffTheCanvasStillComposites",
        R"JS(var s = document.createElement('canvas'); s.width = 10; s.height = 10; s.getContext('2d').fillRect(0, 0, 10, 10); ctx.fillStyle = 'lime'; ctx.fillRect(0, 0, 100, 100); ctx.globalCompositeOperation = 'copy'; ctx.drawImage(s, 0, 200); var a = px(50, 50); ctx.globalCompositeOperation = 'source-over'; ctx.fillRect(0, 0, 100, 100); ctx.globalCompositeOperation = 'source-in'; ctx.drawImage(s, -50, 0); var b = px(50, 50); ctx.globalCompositeOperation = 'source-over'; ctx.fillRect(0, 0, 100, 100); ctx.drawImage(s, -50, 0); return a + ' ' + b + ' ' + px(50, 50);)JS",
        "0,0,0,0 0,0,0,0 0,255,0,255" },
    { "CompositeClear",
        R"JS(ctx.fillStyle='blue'; ctx.fillRect(0,0,100,100); ctx.globalCompositeOperation='clear'; var op=ctx.globalCompositeOperation; ctx.fillStyle='rgba(255,0,0,0.25)'; ctx.globalAlpha=0.5; ctx.fillRect(20,20,20,20); ctx.beginPath(); ctx.arc(70,70,10,0,7); ctx.fill(); return op+' '+px(30,30)+' '+px(70,70)+' '+px(5,5);)JS",
        "clear 0,0,0,0 0,0,0,0 0,0,255,255" },
    { "CopyOffCanvasShapeStillClears",
        R"JS(ctx.fillStyle='blue'; ctx.fillRect(0,0,100,100); ctx.globalCompositeOperation='copy'; ctx.fillStyle='red'; ctx.translate(0,50); ctx.fillRect(0,60,100,50); return px(50,50)+' '+px(5,5);)JS",
        "0,0,0,0 0,0,0,0" },
    { "OpenPathBackAtItsStartKeepsItsCaps",
        R"JS(ctx.strokeStyle='red'; ctx.lineWidth=20; ctx.lineCap='square'; ctx.lineJoin='bevel'; ctx.beginPath(); ctx.moveTo(30,30); ctx.lineTo(70,30); ctx.lineTo(70,70); ctx.lineTo(30,70); ctx.lineTo(30,30); ctx.stroke(); ctx.fillStyle='blue'; ctx.fill(); return px(22,22)+' '+px(78,22)+' '+px(50,50);)JS",
        "255,0,0,255 0,0,0,0 0,0,255,255" },
    { "ALineAfterCloseStartsAtTheSubpathStart",
        R"JS(ctx.strokeStyle='red'; ctx.lineWidth=10; ctx.lineCap='round'; ctx.beginPath(); ctx.rect(20,20,60,60); ctx.lineTo(50,50); ctx.stroke(); ctx.beginPath(); ctx.moveTo(10,90); ctx.lineTo(30,90); ctx.closePath(); ctx.lineTo(10,95); ctx.lineWidth=2; ctx.stroke(); return px(35,35)+' '+px(50,50)+' '+px(60,60)+' '+px(10,93);)JS",
        "255,0,0,255 255,0,0,255 0,0,0,0 255,0,0,255" },
    { "FillingALineDrawsNothing",
        R"JS(ctx.fillStyle='red'; ctx.lineWidth=20; ctx.beginPath(); ctx.moveTo(10,20); ctx.lineTo(90,30); ctx.fill(); return px(50,25);)JS",
        "0,0,0,0" },
    { "CurvesWithoutASubpathStartAtTheirControlPoint",
        R"JS(ctx.strokeStyle='red'; ctx.lineWidth=10; ctx.beginPath(); ctx.bezierCurveTo(10,20,90,20,90,20); ctx.stroke(); ctx.beginPath(); ctx.quadraticCurveTo(10,60,90,60); ctx.stroke(); return px(50,20)+' '+px(12,60)+' '+px(50,60);)JS",
        "255,0,0,255 255,0,0,255 255,0,0,255" },
    { "StrokesStretchWithTheTransform",
        R"JS(ctx.strokeStyle='red'; ctx.lineWidth=4; ctx.save(); ctx.scale(5,1); ctx.beginPath(); ctx.moveTo(5,10); ctx.lineTo(5,40); ctx.stroke(); ctx.restore(); ctx.save(); ctx.translate(50,70); ctx.transform(1,0,1,1,0,0); ctx.lineWidth=10; ctx.beginPath(); ctx.moveTo(-20,0); ctx.lineTo(20,0); ctx.stroke(); ctx.restore(); return px(16,25)+' '+px(34,25)+' '+px(38,25)+' '+px(25,5)+' '+px(50,70)+' '+px(50,73)+' '+px(50,77)+' '+px(46,73);)JS",
        "255,0,0,255 255,0,0,255 0,0,0,0 0,0,0,0 255,0,0,255 255,0,0,255 0,0,0,0 255,0,0,255" },
    { "ArcAnglesWrapWithinOneTurn",
        R"JS(ctx.fillStyle='red'; ctx.beginPath(); ctx.moveTo(50,50); ctx.arc(50,50,40,(1024-1)*Math.PI,(512+1/2)*Math.PI,false); ctx.fill(); ctx.fillStyle='blue'; ctx.beginPath(); ctx.arc(50,50,10,0,-2*Math.PI,false); ctx.fill(); return px(30,60)+' '+px(70,40)+' '+px(30,40)+' '+px(50,50);)JS",
        "0,0,0,0 255,0,0,255 255,0,0,255 0,0,255,255" },
    { "ArcArgumentRules",
        R"JS(var r=[]; function t(f){ try { f(); r.push('ok'); } catch (e) { r.push(e.name+':'+e.code+':'+(e instanceof DOMException)); } } t(function(){ctx.arc(0,0,-1,0,1);}); t(function(){ctx.arc(Infinity,0,-1,0,1);}); t(function(){ctx.arcTo(0,0,10,10,-1);}); t(function(){ctx.arcTo(0,0,NaN,10,-1);}); t(function(){ctx.ellipse(10,10,-2,5,0,0,1);}); t(function(){ctx.ellipse(10,10,-2,5,NaN,0,1);}); t(function(){new Path2D().arc(0,0,-1,0,1);}); return r.join(' ');)JS",
        "IndexSizeError:1:true ok IndexSizeError:1:true ok IndexSizeError:1:true ok IndexSizeError:1:true" },
    { "RoundRectRadiiRules",
        R"JS(var r=[]; function t(f){ try { f(); r.push('ok'); } catch (e) { r.push(e.name); } } t(function(){ctx.roundRect(0,0,10,10,[]);}); t(function(){ctx.roundRect(0,0,10,10,[1,2,3,4,5]);}); t(function(){ctx.roundRect(0,0,10,10,[-1]);}); t(function(){ctx.roundRect(0,0,10,10,{x:1,y:-1});}); t(function(){ctx.roundRect(NaN,0,10,10,[-1]);}); t(function(){ctx.roundRect(0,0,10,10,[NaN,-1]);}); t(function(){ctx.roundRect(0,0,10,10,BigInt(0));}); t(function(){ctx.roundRect(0,0,10,10,[{x:BigInt(0)}]);}); t(function(){ctx.roundRect(0,0,10,10,[undefined,{}]);}); t(function(){new Path2D().roundRect(0,0,10,10,[]);}); return r.join(' ');)JS",
        "RangeError RangeError RangeError RangeError ok ok TypeError TypeError ok RangeError" },
    { "RoundRectEllipticalCorners",
        R"JS(ctx.fillStyle='red'; ctx.beginPath(); ctx.roundRect(0,0,100,50,[{x:40,y:20}]); ctx.fill(); return px(20,1)+' '+px(41,1)+' '+px(1,10)+' '+px(1,21)+' '+px(98,39)+' '+px(79,48);)JS",
        "0,0,0,0 255,0,0,255 0,0,0,0 255,0,0,255 0,0,0,0 0,0,0,0" },
    { "RoundRectNegativeSizesTurnTheOtherWay",
        R"JS(ctx.fillStyle='red'; ctx.beginPath(); ctx.roundRect(0,0,50,50,[0]); ctx.roundRect(100,50,-50,-50,[0]); ctx.roundRect(0,25,100,-25,[0]); ctx.roundRect(100,25,-100,25,[0]); ctx.fill(); return px(25,12)+' '+px(75,12)+' '+px(25,37)+' '+px(75,37);)JS",
        "0,0,0,0 0,0,0,0 0,0,0,0 0,0,0,0" },
    { "FillRuleArgumentRules",
        R"JS(var r=[]; function t(f){ try { r.push(String(f())); } catch (e) { r.push(e.name); } } var p=new Path2D(); p.rect(0,0,100,100); t(function(){return ctx.isPointInPath(50,50,'gazonk');}); t(function(){return ctx.isPointInPath(p,50,50,'gazonk');}); t(function(){return ctx.isPointInPath(null,50,50);}); t(function(){return ctx.isPointInPath(undefined,50,50,undefined);}); t(function(){return ctx.isPointInPath(p,50,50);}); t(function(){ctx.fill('bogus');}); t(function(){ctx.clip(p,'bogus');}); t(function(){return ctx.isPointInStroke({},1,1);}); return r.join(' ');)JS",
        "TypeError TypeError TypeError TypeError true TypeError TypeError TypeError" },
    { "PointsOnTheOutlineAreInside",
        R"JS(ctx.rect(0,0,20,20); return [ctx.isPointInPath(0,0), ctx.isPointInPath(20,0), ctx.isPointInPath(20,20), ctx.isPointInPath(10,20), ctx.isPointInPath(20.01,10), ctx.isPointInPath(10,-0.01)].join(' ');)JS",
        "true true true true false false" },
    { "PointInStrokeSeesDashesCapsAndTransforms",
        R"JS(ctx.lineWidth=10; ctx.setLineDash([20,20]); ctx.beginPath(); ctx.moveTo(10,50); ctx.lineTo(90,50); var a=[ctx.isPointInStroke(15,53), ctx.isPointInStroke(40,50), ctx.isPointInStroke(55,50)]; ctx.setLineDash([]); ctx.lineCap='square'; a.push(ctx.isPointInStroke(7,50), ctx.isPointInStroke(93,48)); ctx.lineCap='butt'; a.push(ctx.isPointInStroke(7,50)); ctx.scale(1,3); ctx.beginPath(); ctx.moveTo(10,10); ctx.lineTo(90,10); a.push(ctx.isPointInStroke(50,44), ctx.isPointInStroke(50,47)); return a.join(' ');)JS",
        "true false true true true false true false" },
    { "ShadowsTakeTheOperation",
        R"JS(ctx.fillStyle='red'; ctx.fillRect(0,0,100,50); ctx.globalCompositeOperation='xor'; ctx.shadowColor='red'; ctx.shadowOffsetX=100; ctx.fillStyle='lime'; ctx.fillRect(-100,0,200,50); return px(50,25);)JS",
        "0,255,0,255" },
    { "ShadowsTakeTheAlphaOfGradients",
        R"JS(var g=ctx.createLinearGradient(0,0,100,0); g.addColorStop(0,'rgba(255,0,0,0.5)'); g.addColorStop(1,'rgba(255,0,0,0.5)'); ctx.fillStyle='red'; ctx.fillRect(0,0,100,50); ctx.shadowOffsetY=50; ctx.shadowColor='blue'; ctx.fillStyle=g; ctx.fillRect(0,-50,100,50); var h=ctx.createLinearGradient(0,0,100,0); h.addColorStop(0,'rgba(0,0,0,0)'); h.addColorStop(1,'rgba(0,0,0,0)'); ctx.fillStyle=h; ctx.fillRect(0,0,100,50); return px(50,25)+' '+px(50,75);)JS",
        "127,0,128,255 0,0,0,0" },
    { "WideArcsStayOnTheirSide",
        R"JS(ctx.strokeStyle='red'; ctx.lineWidth=50; ctx.beginPath(); ctx.arc(50,50,50,0,Math.PI,false); ctx.stroke(); ctx.lineWidth=60; ctx.beginPath(); ctx.arc(80,20,10,0,Math.PI/2,false); ctx.stroke(); return px(20,47)+' '+px(80,47)+' '+px(50,60)+' '+px(50,90)+' '+px(88,28)+' '+px(70,10)+' '+px(88,12)+' '+px(72,28);)JS",
        "0,0,0,0 255,0,0,255 0,0,0,0 255,0,0,255 255,0,0,255 255,0,0,255 0,0,0,0 0,0,0,0" },
    { "LineWidthTakesNumbers",
        R"JS(var r=[]; ctx.lineWidth=1.5; ctx.lineWidth=true; r.push(ctx.lineWidth); ctx.lineWidth='3'; r.push(ctx.lineWidth); ctx.lineWidth='4px'; r.push(ctx.lineWidth); ctx.lineWidth=false; r.push(ctx.lineWidth); return r.join(' ');)JS",
        "1 3 3 3" },
    { "RectsRunClockwise",
        R"JS(ctx.strokeStyle='red'; ctx.lineWidth=2; ctx.setLineDash([30,10]); ctx.strokeRect(10,10,80,80); ctx.setLineDash([]); ctx.fillStyle='blue'; ctx.beginPath(); ctx.rect(20,20,60,60); ctx.arc(50,50,10,0,2*Math.PI,true); ctx.fill(); ctx.beginPath(); ctx.rect(0,95,10,5); ctx.rect(10,100,-10,-5); ctx.fill(); return px(20,10)+' '+px(45,10)+' '+px(90,30)+' '+px(10,85)+' '+px(10,55)+' '+px(50,50)+' '+px(30,30)+' '+px(5,97);)JS",
        "255,0,0,255 0,0,0,0 255,0,0,255 255,0,0,255 0,0,0,0 0,0,0,0 0,0,255,255 0,0,255,255" },
    { "ARingDrawnAsOnePathShowsNoSeam",
        R"JS(ctx.fillStyle='lime'; ctx.fillRect(0,0,100,100); ctx.fillStyle='red'; ctx.beginPath(); ctx.arc(50,50,40,0.7,0.7+2*Math.PI); ctx.arc(50,50,15,0.7+2*Math.PI,0.7,true); ctx.fill(); ctx.beginPath(); ctx.moveTo(5,5); ctx.lineTo(25,5); ctx.lineTo(25,25); ctx.lineTo(5,25); ctx.lineTo(5,5); ctx.lineTo(10,12); ctx.lineTo(10,18); ctx.lineTo(20,18); ctx.lineTo(20,12); ctx.lineTo(10,12); ctx.lineTo(5,5); ctx.fill(); var d=ctx.getImageData(0,0,100,100).data, leak=0; for (var t=17;t<38;t+=0.5){ var x=Math.floor(50+t*Math.cos(0.7)), y=Math.floor(50+t*Math.sin(0.7)); leak=Math.max(leak,d[(y*100+x)*4+1]); } for (var u=0.1;u<0.9;u+=0.05){ var x2=Math.floor(5+5*u), y2=Math.floor(5+7*u); leak=Math.max(leak,d[(y2*100+x2)*4+1]); } return leak+' '+px(50,50)+' '+px(50,20)+' '+px(15,15)+' '+px(7,20);)JS",
        "2 0,255,0,255 255,0,0,255 0,255,0,255 255,0,0,255" },
    { "StrokesWiderThanTheirArcStayInTheSweep",
        R"JS(ctx.strokeStyle='red'; ctx.lineWidth=200; ctx.beginPath(); ctx.arc(100,50,25,0,-Math.PI/2,true); ctx.stroke(); ctx.beginPath(); ctx.arc(0,0,25,0,-Math.PI/2,true); ctx.stroke(); ctx.lineWidth=60; ctx.beginPath(); ctx.arc(50,80,8,Math.PI,1.5*Math.PI,false); ctx.stroke(); return px(1,1)+' '+px(3,3)+' '+px(50,25)+' '+px(98,48)+' '+px(53,83)+' '+px(45,75)+' '+px(55,75);)JS",
        "0,0,0,0 0,0,0,0 0,0,0,0 0,0,0,0 255,0,0,255 255,0,0,255 255,0,0,255" },
    { "ShadowColorTakesCurrentColorWhenSet",
        R"JS(var r=[]; ctx.shadowColor='currentColor'; r.push(ctx.shadowColor); document.body.appendChild(canvas); canvas.style.color='#0f0'; ctx.shadowColor='currentColor'; canvas.style.color='#f00'; r.push(ctx.shadowColor); ctx.shadowOffsetX=50; ctx.fillStyle='red'; ctx.fillRect(0,0,10,10); canvas.remove(); return r.join(' ')+' '+px(55,5);)JS",
        "#000000 #00ff00 0,255,0,255" },
    { "PatternKeepsTheCanvasAsItWas",
        R"JS(var s = document.createElement('canvas'); s.width = 10; s.height = 10; var sc = s.getContext('2d'); sc.fillStyle = 'lime'; sc.fillRect(0, 0, 10, 10); var p = ctx.createPattern(s, 'repeat'); sc.fillStyle = 'red'; sc.fillRect(0, 0, 10, 10); var q = ctx.createPattern(s, 'repeat'); var r = ctx.createPattern(s, 'repeat'); sc.fillStyle = 'blue'; sc.fillRect(0, 0, 5, 5); ctx.fillStyle = p; ctx.fillRect(0, 0, 50, 50); ctx.fillStyle = q; ctx.fillRect(50, 0, 50, 50); ctx.fillStyle = r; ctx.fillRect(0, 50, 50, 50); ctx.fillStyle = ctx.createPattern(s, 'repeat'); ctx.fillRect(50, 50, 50, 50); return px(2, 2) + ' ' + px(52, 2) + ' ' + px(2, 52) + ' ' + px(52, 52) + ' ' + px(57, 57);)JS",
        "0,255,0,255 255,0,0,255 255,0,0,255 0,0,255,255 255,0,0,255" },
    { "ResetClearsPixelsStateStackAndPath",
        R"JS(ctx.fillStyle='red'; ctx.fillRect(0,0,100,100); ctx.lineWidth=5; ctx.translate(10,10); ctx.save(); ctx.rect(0,0,50,50); ctx.reset(); ctx.fill(); var r=[px(20,20), ctx.fillStyle, ctx.lineWidth, ctx.getTransform().e]; ctx.restore(); r.push(ctx.getTransform().e); return r.join(' ');)JS",
        "0,0,0,0 #000000 1 0 0" },
    { "SizeReflectsTheAttributes",
        R"JS(var r=[]; canvas.setAttribute('width',' +40.5px'); r.push(canvas.width); canvas.setAttribute('height','junk'); r.push(canvas.height); canvas.width=200-Math.pow(2,32); r.push(canvas.getAttribute('width')); canvas.removeAttribute('width'); r.push(canvas.width); canvas.width=2147483647; r.push(canvas.width); canvas.width='0x10'; r.push(canvas.width, canvas.getAttribute('height')); ctx.fillStyle='red'; canvas.setAttribute('height', canvas.getAttribute('height')); r.push(ctx.fillStyle); return r.join(' ');)JS",
        "40 150 200 300 2147483647 16 junk #000000" },
    { "FocusRingOnlyForAFocusedFallbackChild",
        R"JS(document.body.appendChild(canvas); var b=document.createElement('button'); canvas.appendChild(b); var o=document.createElement('button'); document.body.appendChild(o); ctx.rect(10,10,80,80); ctx.drawFocusIfNeeded(b); var r=[px(10,50)]; b.focus(); r.push(document.activeElement===b); ctx.drawFocusIfNeeded(b); r.push(ctx.getImageData(10,50,1,1).data[3]>0); ctx.clearRect(0,0,100,100); o.focus(); ctx.drawFocusIfNeeded(o); r.push(px(10,50)); ctx.fill(); r.push(px(50,50)); canvas.remove(); o.remove(); return r.join(' ');)JS",
        "0,0,0,0 true true 0,0,0,0 0,0,0,255" },
    { "OffscreenContextHasAnInterfaceOfItsOwn",
        R"JS(var c=new OffscreenCanvas(10,10).getContext('2d'); return [Object.getPrototypeOf(c)===OffscreenCanvasRenderingContext2D.prototype, c instanceof CanvasRenderingContext2D, Object.getPrototypeOf(OffscreenCanvasRenderingContext2D.prototype)===Object.prototype, typeof OffscreenCanvasRenderingContext2D.prototype.fillRect, typeof OffscreenCanvasRenderingContext2D.prototype.drawFocusIfNeeded, typeof c.reset, typeof c.drawFocusIfNeeded].join(' ');)JS",
        "true false true function undefined function undefined" },
    { "ComputedSizeIsTheCanvasSizeUnlessStyled",
        R"JS(document.body.appendChild(canvas); canvas.width=120; var w=getComputedStyle(canvas).width+' '+getComputedStyle(canvas).height; canvas.style.width='50px'; w+=' '+getComputedStyle(canvas).width; canvas.remove(); return w;)JS",
        "120px 100px 50px" },
    { "AttributesSetWithANamespace",
        R"JS(canvas.setAttributeNS(null,'title','t'); canvas.setAttributeNS('http://www.w3.org/1999/xlink','xlink:role','x'); return [canvas.getAttribute('title'), canvas.getAttributeNS(null,'title'), canvas.getAttribute('xlink:role'), canvas.hasAttributeNS('http://www.w3.org/1999/xlink','role')].join(' ');)JS",
        "t t x true" },
};
// clang-format on

// Numbers may differ by the rounding of premultiplied storage; words must match exactly.
bool closeEnough(const std::string& actual, const std::string& expected)
{
    // Splits at each single space or comma and keeps the empty pieces between adjacent separators.
    // The spacing and punctuation of actual and expected must therefore line up exactly; only
    // numeric values get slack. Example: "255,0,0,128 0,0,0,0" gives 8 tokens, while "a | b" gives
    // "a", "|", "b".
    auto split = [](const std::string& text) {
        std::vector<std::string> parts;
        // Holds the characters read since the last separator. It is cleared after each push so the
        // next token starts empty.
        std::string part;
        for (char c : text) {
            // Both separators count the same. A pixel's "r,g,b,a" and a space-joined list of
            // results flatten into one sequence, so a result matches only if it has the expected
            // number of values in the same order.
            if (c == ' ' || c == ',') {
                // Pushed even when empty. A ", " pair or two spaces in a row therefore adds an
                // empty token, and the other string must have one at the same place.
                parts.push_back(part);
                part.clear();
            } else {
                part += c;
            }
        }
        // The last token has no separator after it, so it is pushed here. An empty input still
        // yields one empty token, so "" matches "". Text ending in a separator ends in an empty
        // token.
        parts.push_back(part);
        return parts;
    };
    // Both sides are split the same way, so the two token lists can be paired up by position.
    const auto a = split(actual), e = split(expected);
    // A differing count fails before any value is looked at. Example: a scene expected to return
    // three pixels (12 tokens) that returns only two (8 tokens) fails even if those eight values
    // agree.
    if (a.size() != e.size())
        return false;
    // The tokens are paired by position. The first mismatch ends the comparison with false.
    for (size_t i = 0; i < a.size(); ++i) {
        // strtod sets these end pointers to just past the last character it converted. The check
        // below uses them to tell whether the whole token was a number.
        char* endA = nullptr;
        char* endE = nullptr;
        // strtod reads a leading number. For "0.5)" it reads 0.5 and stops at ')'; for "true" it
        // reads nothing and leaves the end pointer at the start.
        const double x = std::strtod(a[i].c_str(), &endA);
        const double y = std::strtod(e[i].c_str(), &endE);
        // A token counts as numeric only when strtod consumed all of it. "8.125px" and "0.5)" stop
        // early and so are compared as words. The emptiness checks matter because strtod on ""
        // converts nothing yet leaves the end pointer on the terminating zero. Without them, an
        // empty token would read as 0 and would match "3" within the tolerance.
        const bool numbers = !a[i].empty() && !e[i].empty() && *endA == 0 && *endE == 0;
        // The tolerance is an absolute 3, whatever the scale of the number. Expected 126 accepts
        // anything from 123 to 129, and expected 124.50 accepts 121.50 to 127.50. Counts and
        // widths get the same slack as colour bytes. An all-digit hex colour such as "000000" also
        // counts as a number, so "000003" would pass. A number against a word, such as "0" against
        // "none", is compared as text and fails.
        if (numbers ? std::abs(x - y) > 3 : a[i] != e[i])
            return false;
    }
    // Every token pair matched, either within the numeric tolerance or exactly as text.
    return true;
}

// The bool parameter decides whether the runtime runs with GLBatch on. gtest builds a new fixture
// for each parameter value, so each instance gets its own log capture and its own server, started
// in SetUp.
class Canvas2DStandardTest : public ::testing::TestWithParam<bool> {
protected:
    // Runs before each test body. If the server cannot start, the fatal assertion here stops gtest
    // from running the body.
    void SetUp() override
    {
        // Registers the single page before the server starts. The handler ignores the request and
        // always answers with kPage.
        m_server.routes().Get("/standard.html", [](const httplib::Request&, httplib::Response& response) {
            // Served as text/html so the runtime loads it as a document and runs its script, which
            // defines runCase and logs "page ready".
            response.set_content(kPage, "text/html");
        });
        ASSERT_TRUE(m_server.start());
    }

    // The test body asks this capture whether the page has logged "page ready". This is how it
    // knows the page script, and runCase with it, has run.
    test::LogCapture m_log;
    // Serves kPage; its url() gives the address the runtime starts from.
    test::LocalHttpServer m_server;
};

// Loads the page once, then evaluates every scene in turn, each on its own new canvas. EXPECT_TRUE
// rather than ASSERT lets one failing scene report without hiding the ones after it.
TEST_P(Canvas2DStandardTest, ScenesGiveTheBrowsersPixels)
{
    // A local, so each parameter value gets a new runtime, which is destroyed before the fixture's
    // server and log capture.
    test::HeadlessRuntime runtime;
    // Set before start, so the page is loaded with the chosen drawing path. Every scene in this
    // instance then runs on that path: true gives the GLBatch stream, false the direct calls.
    runtime.host().config().enableGLBatch = GetParam();
    // Loads the served page. The page's script and its console.log become visible only as the
    // runtime is stepped below.
    runtime.start(m_server.url("/standard.html"));
    // Steps the runtime until the page's last script line has logged "page ready". Only then is
    // runCase defined, so evaluating a scene any earlier could not call it.
    ASSERT_TRUE(test::pumpUntil([&] { return m_log.contains("page ready"); }, [&] { runtime.step(); }));
    // Checks that the page really sees the chosen path through vesko_native.nativeGLBatch. Without
    // this check, both instances could quietly exercise the same path while seeming to cover both.
    ASSERT_EQ(runtime.evaluate("String(vesko_native.nativeGLBatch)"), GetParam() ? "true" : "false");
    // Runs in table order in the same page. Scenes share only what lives outside their own canvas,
    // such as document.body and focus, which is why the scenes that touch those undo their
    // changes.
    for (const Case& scene : kCases) {
        // Builds the call text by wrapping the scene's statements in a function literal. For
        // example, "return px(5,5);" becomes "runCase(function (ctx, canvas, px) {return
        // px(5,5);})", which on a blank canvas yields "0,0,0,0".
        const std::string actual
            = runtime.evaluate(std::string("runCase(function (ctx, canvas, px) {") + scene.script + "})");
        // The message names the scene and quotes both strings in full, so the differing token can
        // be found without rerunning.
        EXPECT_TRUE(closeEnough(actual, scene.expected))
            << scene.name << ": got \"" << actual << "\", a browser gives \"" << scene.expected << "\"";
    }
}

// ::testing::Bool() gives false and then true. The lambda turns these into the suffixes "Direct"
// and "GLBatch", so the two runs appear as
// DirectAndBatched/Canvas2DStandardTest.ScenesGiveTheBrowsersPixels/Direct and .../GLBatch.
INSTANTIATE_TEST_SUITE_P(DirectAndBatched, Canvas2DStandardTest, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "GLBatch" : "Direct"; });

} // namespace
} // namespace vesko
