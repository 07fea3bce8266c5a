/*
 * Exposes the native 2D drawing context to scripts as the class CanvasRenderingContext2D. Each
 * table function finds the native context behind `this`; without one it returns undefined.
 * Otherwise it reads its arguments by position, calls the matching context method and returns
 * undefined, a boolean, text or a small array. The table's functions go onto the constructor's
 * prototype as ordinary guarded properties rather than static class functions. installCanvas2D
 * installs the host, registers the canvas factory and adds a registry hook that registers the
 * class and its functions in each context the registry sets up. createScriptObject links a native
 * context to its wrapper.
 */
#include "rt2/script/bindings/canvas2d/Canvas2DBinding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "rt2/graphics/Image.h"
#include "rt2/graphics/canvas2d/CanvasRenderingContext2D.h"
#include "rt2/script/BindingRegistry.h"
#include "rt2/script/ScriptCallGuard.h"
#include "rt2/script/ScriptString.h"
#include "rt2/script/TypedArrayViews.h"
#include "rt2/script/ValueRef.h"
#include "rt2/script/bindings/BindingUtils.h"
#include "rt2/script/bindings/graphics/ImageBinding.h"
#include "rt2/script/page/HTMLCanvasElement.h"

namespace vesko {

namespace {

using Context2D = CanvasRenderingContext2D;

// Null when `this` is not a wrapper of this class, for example when a function is called on
// another object with call().
Context2D* thisContext(JSContextRef context, JSObjectRef object)
{
    return nativeThis<Context2D>(context, object, canvasRenderingContext2DClass());
}

// A coordinate or size as the script gave it, NaN included: the context ignores calls with
// arguments that are not finite.
float num(JSContextRef c, size_t argc, const JSValueRef argv[], size_t i)
{
    // A missing argument reads as 0, not NaN.
    return i < argc ? static_cast<float>(ValueRef(c, argv[i]).toNumber()) : 0.0f;
}

// Throws a TypeError with `message`, as a call with too few arguments does in a browser.
JSValueRef throwTypeError(JSContextRef c, JSValueRef* exception, const std::string& message)
{
    JSValueRef text = JSValueMakeString(c, ScriptString(message));
    JSObjectRef typeError = nullptr;
    // The global TypeError is looked up on each throw; if it is missing, not an object, or its
    // construction fails, the plain message string is thrown instead.
    JSValueRef constructor
        = JSObjectGetProperty(c, JSContextGetGlobalObject(c), ScriptString("TypeError"), nullptr);
    if (constructor && JSValueIsObject(c, constructor))
        typeError = JSObjectCallAsConstructor(c, JSValueToObject(c, constructor, nullptr), 1, &text, nullptr);
    if (exception)
        *exception = typeError ? static_cast<JSValueRef>(typeError) : text;
    // The return value is ignored once the exception slot is set; the engine throws what was
    // stored there.
    return JSValueMakeUndefined(c);
}

// Every function of the table has this shape: the native context of `this` (nothing happens
// without one), the arguments read by position. The functions pages call return undefined.
#define CANVAS_FUNCTION(name)                                                                                \
    JSValueRef name(JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc,                        \
        const JSValueRef argv[], [[maybe_unused]] JSValueRef* exception)

// Despite its name, this returns undefined, not null, when `this` has no native context.
#define THIS_OR_NULL                                                                                         \
    Context2D* self = thisContext(c, thisObject);                                                            \
    if (!self)                                                                                               \
        return JSValueMakeUndefined(c);

// A call with fewer arguments than the method requires throws, as in a browser.
#define NEED_ARGS(name, count)                                                                               \
    if (argc < (count))                                                                                      \
        return throwTypeError(c, exception,                                                                  \
            std::string(name ": ") + std::to_string(count) + " arguments required, but only "                \
                + std::to_string(argc) + " present");

CANVAS_FUNCTION(scale)
{
    // The count check comes before the `this` check, so scale(1) throws "scale: 2 arguments
    // required, but only 1 present" even on a non-context `this`.
    NEED_ARGS("scale", 2)
    THIS_OR_NULL
    self->scale(num(c, argc, argv, 0), num(c, argc, argv, 1));
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(rotate)
{
    NEED_ARGS("rotate", 1)
    THIS_OR_NULL
    self->rotate(num(c, argc, argv, 0));
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(translate)
{
    NEED_ARGS("translate", 2)
    THIS_OR_NULL
    self->translate(num(c, argc, argv, 0), num(c, argc, argv, 1));
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(transform)
{
    NEED_ARGS("transform", 6)
    THIS_OR_NULL
    self->transform(num(c, argc, argv, 0), num(c, argc, argv, 1), num(c, argc, argv, 2),
        num(c, argc, argv, 3), num(c, argc, argv, 4), num(c, argc, argv, 5));
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(setTransform)
{
    // No count check: missing numbers read as 0, so setTransform() passes six zeros.
    THIS_OR_NULL
    self->setTransform(num(c, argc, argv, 0), num(c, argc, argv, 1), num(c, argc, argv, 2),
        num(c, argc, argv, 3), num(c, argc, argv, 4), num(c, argc, argv, 5));
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(save)
{
    THIS_OR_NULL
    self->save();
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(restore)
{
    THIS_OR_NULL
    self->restore();
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(nativeDrawImage)
{
    THIS_OR_NULL
    Image* image = argObject<Image>(c, argc, argv, 0, imageClass());
    auto n = [&](size_t i) { return num(c, argc, argv, i); };
    // The argument count picks the overload: 3 (x, y), 5 (with size) or 9 (source and destination
    // rectangles); any other count draws nothing.
    if (argc == 3)
        self->drawImage(image, n(1), n(2));
    else if (argc == 5)
        self->drawImage(image, n(1), n(2), n(3), n(4));
    else if (argc == 9)
        self->drawImage(image, n(1), n(2), n(3), n(4), n(5), n(6), n(7), n(8));
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(nativeDrawCanvas)
{
    THIS_OR_NULL
    JSClassRef canvasClass = findScriptClass("HTMLCanvasElement");
    auto* canvas = canvasClass ? argObject<HTMLCanvasElement>(c, argc, argv, 0, canvasClass) : nullptr;
    auto n = [&](size_t i) { return num(c, argc, argv, i); };
    if (argc == 3)
        self->drawCanvas(canvas, n(1), n(2));
    else if (argc == 5)
        self->drawCanvas(canvas, n(1), n(2), n(3), n(4));
    else if (argc == 9)
        self->drawCanvas(canvas, n(1), n(2), n(3), n(4), n(5), n(6), n(7), n(8));
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(nativeSetComposite)
{
    THIS_OR_NULL
    self->setComposite(argInt(c, argc, argv, 0));
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(nativeSetGlobalAlpha)
{
    THIS_OR_NULL
    self->setGlobalAlpha(num(c, argc, argv, 0));
    return JSValueMakeUndefined(c);
}

// The colour argument: the number truncated to an unsigned 32-bit value.
uint32_t argColor(JSContextRef c, size_t argc, const JSValueRef argv[], size_t i)
{
    // argNumber has already turned NaN into 0, so only the infinities reach the next check and
    // give 0.
    const double n = std::trunc(argNumber(c, argc, argv, i));
    if (!std::isfinite(n))
        return 0;
    // Wraps modulo 2^32: -1 gives -1 + 4294967296 = 4294967295 (0xFFFFFFFF), and 4294967297 gives
    // 1.
    double wrapped = std::fmod(n, 4294967296.0);
    if (wrapped < 0)
        wrapped += 4294967296.0;
    return static_cast<uint32_t>(wrapped);
}

CANVAS_FUNCTION(nativeSetFillStyle)
{
    THIS_OR_NULL
    if (argc == 1) {
        self->setFillColor(argColor(c, argc, argv, 0));
    } else if (argc == 2) {
        // The first lambda reads the kind from argument 0; the second gets it together with a view
        // of argument 1's bytes and hands both to the context.
        convertThenBorrow<TypedArrayView>(
            c, argv[1], [&] { return std::tuple { argInt(c, argc, argv, 0) }; },
            [&](const TypedArrayView& bytes, int32_t kind) {
                self->setFillGradient(kind, static_cast<const uint8_t*>(bytes.bytes()), bytes.byteLength());
            });
    }
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(nativeSetStrokeStyle)
{
    THIS_OR_NULL
    if (argc == 1) {
        self->setStrokeColor(argColor(c, argc, argv, 0));
    } else if (argc == 2) {
        convertThenBorrow<TypedArrayView>(
            c, argv[1], [&] { return std::tuple { argInt(c, argc, argv, 0) }; },
            [&](const TypedArrayView& bytes, int32_t kind) {
                self->setStrokeGradient(kind, static_cast<const uint8_t*>(bytes.bytes()), bytes.byteLength());
            });
    }
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(nativeSetLineWidth)
{
    // NaN and the infinities reach setLineWidth as given.
    THIS_OR_NULL
    self->setLineWidth(num(c, argc, argv, 0));
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(nativeSetLineCap)
{
    THIS_OR_NULL
    self->setLineCap(argInt(c, argc, argv, 0));
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(nativeSetFontInfo)
{
    // Size as a float, then two flags; missing flags read as false.
    THIS_OR_NULL
    self->setFontInfo(num(c, argc, argv, 0), argBool(c, argc, argv, 1), argBool(c, argc, argv, 2));
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(clearRect)
{
    // Unlike fillRect, these are integers: clearRect(1.9, 2.5, 10.7, 4) clears (1, 2, 10, 4).
    THIS_OR_NULL
    self->clearRect(argInt(c, argc, argv, 0), argInt(c, argc, argv, 1), argInt(c, argc, argv, 2),
        argInt(c, argc, argv, 3));
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(beginPath)
{
    THIS_OR_NULL
    self->beginPath();
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(closePath)
{
    THIS_OR_NULL
    self->closePath();
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(clip)
{
    THIS_OR_NULL
    self->clip();
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(fill)
{
    THIS_OR_NULL
    self->fill();
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(nativeFillEvenOdd)
{
    THIS_OR_NULL
    self->fill(true);
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(nativeClipEvenOdd)
{
    THIS_OR_NULL
    self->clip(true);
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(nativeReset)
{
    THIS_OR_NULL
    self->reset();
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(nativeSetLineJoin)
{
    THIS_OR_NULL
    self->setLineJoin(argInt(c, argc, argv, 0));
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(nativeSetMiterLimit)
{
    THIS_OR_NULL
    self->setMiterLimit(num(c, argc, argv, 0));
    return JSValueMakeUndefined(c);
}

// The offset, then the dash lengths.
CANVAS_FUNCTION(nativeSetLineDash)
{
    THIS_OR_NULL
    constexpr size_t kMaxDashes = 1024;
    std::vector<float> dashes;
    // Argument 0 is the offset and arguments 1 through 1024 are dashes; later ones are dropped.
    // Example: (2, 5, 3) gives offset 2 and dashes {5, 3}; no arguments give offset 0 and no
    // dashes.
    for (size_t i = 1; i < argc && i <= kMaxDashes; ++i)
        dashes.push_back(num(c, argc, argv, i));
    self->setLineDash(std::move(dashes), num(c, argc, argv, 0));
    return JSValueMakeUndefined(c);
}

// (keepAlpha): true for the layer of one drawing call under a filter (see beginLayer).
CANVAS_FUNCTION(nativeBeginLayer)
{
    THIS_OR_NULL
    self->beginLayer(argc > 0 && JSValueToBoolean(c, argv[0]));
    return JSValueMakeUndefined(c);
}

// (filter numbers...): the layer's filter as CanvasFilterOps.h lays it out.
CANVAS_FUNCTION(nativeEndLayer)
{
    THIS_OR_NULL
    constexpr size_t kMaxFilterNumbers = 65536;
    std::vector<float> filter;
    // The reservation is bounded by the same cap, so a call with a huge argument count reserves at
    // most 65536 floats.
    filter.reserve(std::min(argc, kMaxFilterNumbers));
    for (size_t i = 0; i < argc && i < kMaxFilterNumbers; ++i)
        filter.push_back(num(c, argc, argv, i));
    self->endLayer(filter);
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(nativeSetImageSmoothing)
{
    THIS_OR_NULL
    self->setImageSmoothing(argBool(c, argc, argv, 0));
    return JSValueMakeUndefined(c);
}

// (source, repetition, a, b, c, d, e, f): an image, a canvas or a canvas snapshot (from
// nativeCanvasSnapshot), repeated along x (1) and y (2), placed by the transform.
JSValueRef setPattern(JSContextRef c, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], bool fill)
{
    THIS_OR_NULL
    Image* image = argObject<Image>(c, argc, argv, 0, imageClass());
    HTMLCanvasElement* canvas = nullptr;
    WebGLTexture* snapshot = nullptr;
    // The source is tried in order: image, then canvas, then snapshot texture; the first match
    // wins and the others stay null.
    if (!image) {
        JSClassRef canvasClass = findScriptClass("HTMLCanvasElement");
        canvas = canvasClass ? argObject<HTMLCanvasElement>(c, argc, argv, 0, canvasClass) : nullptr;
    }
    if (!image && !canvas) {
        JSClassRef textureClass = findScriptClass("WebGLTexture");
        snapshot = textureClass ? argObject<WebGLTexture>(c, argc, argv, 0, textureClass) : nullptr;
    }
    std::array<float, 6> transform {};
    // Arguments 2 through 7 give a to f; missing ones read as 0.
    for (size_t i = 0; i < 6; ++i)
        transform[i] = num(c, argc, argv, 2 + i);
    // setPattern is called even when no source matched, with all three sources null.
    self->setPattern(fill, image, canvas, snapshot, argInt(c, argc, argv, 1), transform);
    return JSValueMakeUndefined(c);
}

// (canvas): the canvas's pixels as they are now, for a pattern; null without a context.
CANVAS_FUNCTION(nativeCanvasSnapshot)
{
    THIS_OR_NULL
    JSClassRef canvasClass = findScriptClass("HTMLCanvasElement");
    auto* canvas = canvasClass ? argObject<HTMLCanvasElement>(c, argc, argv, 0, canvasClass) : nullptr;
    ObjectRef<WebGLTexture> snapshot = self->canvasSnapshot(canvas);
    // An empty snapshot, for example from a null canvas argument, becomes a script null.
    return snapshot ? resultObject(c, snapshot.get()) : JSValueMakeNull(c);
}

CANVAS_FUNCTION(nativeSetFillPattern)
{
    return setPattern(c, thisObject, argc, argv, true);
}

CANVAS_FUNCTION(nativeSetStrokePattern)
{
    return setPattern(c, thisObject, argc, argv, false);
}

// (letterSpacing, wordSpacing, kerning off, small capitals, language, right to left).
CANVAS_FUNCTION(nativeSetTextStyle)
{
    THIS_OR_NULL
    self->setTextStyle(num(c, argc, argv, 0), num(c, argc, argv, 1), !argBool(c, argc, argv, 2),
        argBool(c, argc, argv, 3), argText(c, argc, argv, 4), argBool(c, argc, argv, 5));
    return JSValueMakeUndefined(c);
}

// [width, ink left, ink right, ink ascent, ink descent, ascent, descent, em ascent, em descent,
// hanging baseline, ideographic baseline, line gap].
CANVAS_FUNCTION(nativeMeasureText)
{
    THIS_OR_NULL
    const CanvasTextMetrics m = self->measureText(argText(c, argc, argv, 0));
    // Floats widen to doubles in JSValueMakeNumber; the order here is the array order scripts
    // index by.
    const float numbers[] = { m.width, m.inkLeft, m.inkRight, m.inkAscent, m.inkDescent, m.ascent, m.descent,
        m.emAscent, m.emDescent, m.hangingBaseline, m.ideographicBaseline, m.lineGap };
    JSValueRef values[std::size(numbers)];
    for (size_t i = 0; i < std::size(numbers); ++i)
        values[i] = JSValueMakeNumber(c, numbers[i]);
    return JSObjectMakeArray(c, std::size(numbers), values, nullptr);
}

CANVAS_FUNCTION(nativeToJpegDataURL)
{
    THIS_OR_NULL
    const float quality = argc > 0 && JSValueIsNumber(c, argv[0]) ? num(c, argc, argv, 0) : -1.0f;
    return resultText(c, self->toJpegDataURL(quality));
}

// (colour, blur, offsetX, offsetY)
CANVAS_FUNCTION(nativeSetShadow)
{
    THIS_OR_NULL
    self->setShadow(
        argColor(c, argc, argv, 0), num(c, argc, argv, 1), num(c, argc, argv, 2), num(c, argc, argv, 3));
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(nativeArcTo)
{
    THIS_OR_NULL
    self->arcTo(num(c, argc, argv, 0), num(c, argc, argv, 1), num(c, argc, argv, 2), num(c, argc, argv, 3),
        num(c, argc, argv, 4));
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(strokeRect)
{
    NEED_ARGS("strokeRect", 4)
    THIS_OR_NULL
    self->strokeRect(
        num(c, argc, argv, 0), num(c, argc, argv, 1), num(c, argc, argv, 2), num(c, argc, argv, 3));
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(nativePushPath)
{
    THIS_OR_NULL
    self->pushPath();
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(nativePopPath)
{
    THIS_OR_NULL
    self->popPath();
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(nativeIsPointInPath)
{
    THIS_OR_NULL
    return resultBool(
        c, self->isPointInPath(num(c, argc, argv, 0), num(c, argc, argv, 1), argBool(c, argc, argv, 2)));
}

CANVAS_FUNCTION(nativeIsPointInStroke)
{
    THIS_OR_NULL
    return resultBool(c, self->isPointInStroke(num(c, argc, argv, 0), num(c, argc, argv, 1)));
}

// The transform as an array [a, b, c, d, e, f].
CANVAS_FUNCTION(nativeGetTransform)
{
    THIS_OR_NULL
    JSValueRef values[6];
    for (size_t i = 0; i < 6; ++i)
        values[i] = JSValueMakeNumber(c, self->state().transform[i]);
    return JSObjectMakeArray(c, 6, values, nullptr);
}

CANVAS_FUNCTION(fillRect)
{
    NEED_ARGS("fillRect", 4)
    THIS_OR_NULL
    self->fillRect(
        num(c, argc, argv, 0), num(c, argc, argv, 1), num(c, argc, argv, 2), num(c, argc, argv, 3));
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(stroke)
{
    THIS_OR_NULL
    self->stroke();
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(rect)
{
    NEED_ARGS("rect", 4)
    THIS_OR_NULL
    self->rect(num(c, argc, argv, 0), num(c, argc, argv, 1), num(c, argc, argv, 2), num(c, argc, argv, 3));
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(moveTo)
{
    NEED_ARGS("moveTo", 2)
    THIS_OR_NULL
    self->moveTo(num(c, argc, argv, 0), num(c, argc, argv, 1));
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(lineTo)
{
    NEED_ARGS("lineTo", 2)
    THIS_OR_NULL
    self->lineTo(num(c, argc, argv, 0), num(c, argc, argv, 1));
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(quadraticCurveTo)
{
    NEED_ARGS("quadraticCurveTo", 4)
    THIS_OR_NULL
    self->quadraticCurveTo(
        num(c, argc, argv, 0), num(c, argc, argv, 1), num(c, argc, argv, 2), num(c, argc, argv, 3));
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(bezierCurveTo)
{
    NEED_ARGS("bezierCurveTo", 6)
    THIS_OR_NULL
    self->bezierCurveTo(num(c, argc, argv, 0), num(c, argc, argv, 1), num(c, argc, argv, 2),
        num(c, argc, argv, 3), num(c, argc, argv, 4), num(c, argc, argv, 5));
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(nativeArc)
{
    THIS_OR_NULL
    self->arc(num(c, argc, argv, 0), num(c, argc, argv, 1), num(c, argc, argv, 2), num(c, argc, argv, 3),
        num(c, argc, argv, 4), argBool(c, argc, argv, 5));
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(nativeSetFontPath)
{
    THIS_OR_NULL
    self->setFontPath(argText(c, argc, argv, 0));
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(nativeSetTextBaseline)
{
    THIS_OR_NULL
    self->setTextBaseline(argText(c, argc, argv, 0));
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(nativeSetTextAlign)
{
    THIS_OR_NULL
    self->setTextAlign(argText(c, argc, argv, 0));
    return JSValueMakeUndefined(c);
}

// The maximum width of fillText and strokeText: NaN when not given; a given NaN or a width
// that is not positive draws nothing (false).
bool maxWidthArgument(JSContextRef c, size_t argc, const JSValueRef argv[], float& maxWidth)
{
    // NaN signals that no width was given.
    maxWidth = std::numeric_limits<float>::quiet_NaN();
    // An explicit undefined counts as no width, as does a missing argument.
    if (argc < 4 || JSValueIsUndefined(c, argv[3]))
        return true;
    maxWidth = num(c, argc, argv, 3);
    // NaN > 0 is false, so a NaN width draws nothing; so do 0 and -5, while 0.5 draws.
    return maxWidth > 0;
}

CANVAS_FUNCTION(strokeText)
{
    NEED_ARGS("strokeText", 3)
    THIS_OR_NULL
    float maxWidth;
    // When no text is drawn, argument 0 is never converted, so its toString does not run.
    if (maxWidthArgument(c, argc, argv, maxWidth))
        self->strokeText(argText(c, argc, argv, 0), num(c, argc, argv, 1), num(c, argc, argv, 2), maxWidth);
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(fillText)
{
    NEED_ARGS("fillText", 3)
    THIS_OR_NULL
    float maxWidth;
    if (maxWidthArgument(c, argc, argv, maxWidth))
        self->fillText(argText(c, argc, argv, 0), num(c, argc, argv, 1), num(c, argc, argv, 2), maxWidth);
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(nativeGetImageData)
{
    THIS_OR_NULL
    if (argc < 5)
        return JSValueMakeUndefined(c);
    auto i = [&](size_t index) { return argInt(c, argc, argv, index); };
    // The first lambda reads x, y, width and height as integers; argument 4 is the output array
    // whose bytes and size are passed to getImageData.
    convertThenBorrow<Uint8ArrayOutView>(
        c, argv[4],
        [&] {
            return std::tuple { i(0), i(1), i(2), i(3) };
        },
        [&](const Uint8ArrayOutView& out, int32_t x, int32_t y, int32_t width, int32_t height) {
            self->getImageData(x, y, width, height, out.data(), out.size());
        });
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(nativePutImageData)
{
    THIS_OR_NULL
    if (argc < 1)
        return JSValueMakeUndefined(c);
    auto i = [&](size_t index) { return argInt(c, argc, argv, index); };
    convertThenBorrow<TypedArrayView>(
        c, argv[0],
        [&] {
            // Arguments 1 through 8: width, height, dx, dy and the dirty rectangle, truncated to
            // integers; missing ones read as 0.
            return std::tuple { i(1), i(2), i(3), i(4), i(5), i(6), i(7), i(8) };
        },
        [&](const TypedArrayView& bytes, int32_t width, int32_t height, int32_t dx, int32_t dy,
            int32_t dirtyX, int32_t dirtyY, int32_t dirtyWidth, int32_t dirtyHeight) {
            self->putImageData(static_cast<const uint8_t*>(bytes.bytes()), bytes.byteLength(), width, height,
                dx, dy, dirtyX, dirtyY, dirtyWidth, dirtyHeight);
        });
    return JSValueMakeUndefined(c);
}

CANVAS_FUNCTION(toTempFilePathSync)
{
    THIS_OR_NULL
    auto i = [&](size_t index) { return argInt(c, argc, argv, index); };
    // No count check: missing integers read as 0, the flag as false and the last number as 0.
    return resultText(c,
        self->toTempFilePathSync(i(0), i(1), i(2), i(3), i(4), i(5), argBool(c, argc, argv, 6),
            static_cast<float>(argNumber(c, argc, argv, 7))));
}

#undef NEED_ARGS
#undef THIS_OR_NULL
#undef CANVAS_FUNCTION

// Writable, deletable and enumerable, as the operations of a browser's interfaces are.
constexpr unsigned kAttributes = kJSPropertyAttributeNone;

// The null entry ends the table; installContextFunctions stops at the first entry without a name.
const JSStaticFunction kFunctions[] = {
    { "scale", scale, kAttributes },
    { "rotate", rotate, kAttributes },
    { "translate", translate, kAttributes },
    { "transform", transform, kAttributes },
    { "setTransform", setTransform, kAttributes },
    { "save", save, kAttributes },
    { "restore", restore, kAttributes },
    { "nativeDrawImage", nativeDrawImage, kAttributes },
    { "nativeDrawCanvas", nativeDrawCanvas, kAttributes },
    { "nativeSetComposite", nativeSetComposite, kAttributes },
    { "nativeSetGlobalAlpha", nativeSetGlobalAlpha, kAttributes },
    { "nativeSetFillStyle", nativeSetFillStyle, kAttributes },
    { "nativeSetLineWidth", nativeSetLineWidth, kAttributes },
    { "nativeSetLineCap", nativeSetLineCap, kAttributes },
    { "nativeSetStrokeStyle", nativeSetStrokeStyle, kAttributes },
    { "nativeSetFontInfo", nativeSetFontInfo, kAttributes },
    { "clearRect", clearRect, kAttributes },
    { "beginPath", beginPath, kAttributes },
    { "closePath", closePath, kAttributes },
    { "clip", clip, kAttributes },
    { "fill", fill, kAttributes },
    { "nativeFillEvenOdd", nativeFillEvenOdd, kAttributes },
    { "nativeClipEvenOdd", nativeClipEvenOdd, kAttributes },
    { "nativeReset", nativeReset, kAttributes },
    { "nativeArcTo", nativeArcTo, kAttributes },
    { "nativeSetShadow", nativeSetShadow, kAttributes },
    { "nativeToJpegDataURL", nativeToJpegDataURL, kAttributes },
    { "nativeSetTextStyle", nativeSetTextStyle, kAttributes },
    { "nativeMeasureText", nativeMeasureText, kAttributes },
    { "nativeSetFillPattern", nativeSetFillPattern, kAttributes },
    { "nativeCanvasSnapshot", nativeCanvasSnapshot, kAttributes },
    { "nativeSetStrokePattern", nativeSetStrokePattern, kAttributes },
    { "nativeSetLineJoin", nativeSetLineJoin, kAttributes },
    { "nativeSetMiterLimit", nativeSetMiterLimit, kAttributes },
    { "nativeSetLineDash", nativeSetLineDash, kAttributes },
    { "nativeSetImageSmoothing", nativeSetImageSmoothing, kAttributes },
    { "nativeBeginLayer", nativeBeginLayer, kAttributes },
    { "nativeEndLayer", nativeEndLayer, kAttributes },
    { "strokeRect", strokeRect, kAttributes },
    { "nativePushPath", nativePushPath, kAttributes },
    { "nativePopPath", nativePopPath, kAttributes },
    { "nativeIsPointInPath", nativeIsPointInPath, kAttributes },
    { "nativeIsPointInStroke", nativeIsPointInStroke, kAttributes },
    { "nativeGetTransform", nativeGetTransform, kAttributes },
    { "fillRect", fillRect, kAttributes },
    { "stroke", stroke, kAttributes },
    { "rect", rect, kAttributes },
    { "moveTo", moveTo, kAttributes },
    { "lineTo", lineTo, kAttributes },
    { "quadraticCurveTo", quadraticCurveTo, kAttributes },
    { "bezierCurveTo", bezierCurveTo, kAttributes },
    { "nativeArc", nativeArc, kAttributes },
    { "nativeSetFontPath", nativeSetFontPath, kAttributes },
    { "nativeSetTextBaseline", nativeSetTextBaseline, kAttributes },
    { "nativeSetTextAlign", nativeSetTextAlign, kAttributes },
    { "strokeText", strokeText, kAttributes },
    { "fillText", fillText, kAttributes },
    { "nativeGetImageData", nativeGetImageData, kAttributes },
    { "nativePutImageData", nativePutImageData, kAttributes },
    { "toTempFilePathSync", toTempFilePathSync, kAttributes },
    { nullptr, nullptr, 0 },
};

// The functions are not static functions of the class: they are put on its prototype as plain
// properties, so that a page can delete or replace them as on a browser's interface prototype
// (a class's static function cannot be deleted).
const ScriptClassInfo kContextInfo { "CanvasRenderingContext2D", nullptr, nullptr, nullptr, nullptr };

void installContextFunctions(JSContextRef context, JSObjectRef constructor)
{
    JSValueRef prototype = JSObjectGetProperty(context, constructor, ScriptString("prototype"), nullptr);
    // Without an object prototype nothing is installed and the constructor has no functions.
    if (!prototype || !JSValueIsObject(context, prototype))
        return;
    JSObjectRef target = JSValueToObject(context, prototype, nullptr);
    for (const JSStaticFunction* entry = kFunctions; entry->name; ++entry) {
        ScriptString name(entry->name);
        JSObjectRef function = makeGuardedFunction(context, name, entry->callAsFunction);
        // Each function keeps the attributes from its table entry.
        JSObjectSetProperty(context, target, name, function, entry->attributes, nullptr);
    }
}

} // namespace

JSClassRef canvasRenderingContext2DClass()
{
    // Defined on the first call and cached in kContextInfo, so later calls cost one atomic load.
    return defineScriptClass(kContextInfo);
}

void registerCanvas2DBinding(JSContextRef context, JSObjectRef target)
{
    JSClassRef scriptClass = registerScriptClass(context, target, kContextInfo);
    // registerScriptClass stores one constructor on the target; the functions go onto the
    // prototype of a constructor made here from the same class.
    installContextFunctions(context, makeScriptConstructor(context, scriptClass, nullptr));
}

void addCanvas2DBindingHook()
{
    // The hook ignores the host argument; it only registers the class and its functions in each
    // context.
    BindingRegistry::add(BindingSlot::ImageAndCanvas2D, "canvas2d",
        [](JSContextRef context, JSObjectRef target, const ScriptEngineHost&) {
            registerCanvas2DBinding(context, target);
        });
}

void installCanvas2D(Canvas2DHost host)
{
    Canvas2DHost::install(std::move(host));
    CanvasRenderingContext2D::registerCanvasFactory();
    addCanvas2DBindingHook();
}

void CanvasRenderingContext2D::createScriptObject(JSContextRef context)
{
    // The wrapper carries this object, which thisContext later finds through nativeThis on every
    // call.
    makeScriptWrapper(context, canvasRenderingContext2DClass(), this);
}

} // namespace vesko
