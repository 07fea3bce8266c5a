#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <vector>

#include "rt2/core/Log.h"
#include "rt2/core/ObjectRef.h"
#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/graphics/ImageCodec.h"
#include "rt2/script/TypedArrayViews.h"
#include "rt2/script/bindings/BindingUtils.h"
#include "rt2/script/bindings/native/VeskoNative.h"
#include "rt2/script/bindings/native/VeskoNativeHost.h"
#include "rt2/script/page/HTMLCanvasElement.h"

namespace vesko {

namespace {

// The last path component: an album name never names a folder.
std::string_view baseName(std::string_view name)
{
    size_t slash = name.find_last_of("/\\");
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

} // namespace

// ---- Canvas objects and images ----

JSValueRef VeskoNative::createCanvas(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    bool isMain = argBool(context, argc, argv, 0);
    auto canvas = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement());
    // A canvas the built-in script keeps for itself (measuring text for the page's layout) is
    // never offered as the screen's.
    if (!isMain && argBool(context, argc, argv, 1))
        canvas->addToDocument();
    if (isMain) {
        // One main canvas: the new one takes the mark and the context's reference.
        VeskoNativeHost& runtime = host();
        if (HTMLCanvasElement* previous = runtime.mainCanvas())
            previous->setMainCanvas(false);
        runtime.setMainCanvas(canvas.get());
        canvas->setMainCanvas(true);
        canvas->addToDocument();
    }
    // The wrapper's binding keeps the canvas after the creator's reference goes.
    return resultObject(context, canvas.get());
}

JSValueRef VeskoNative::getContext(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    JSClassRef canvasClass = findScriptClass("HTMLCanvasElement");
    auto* canvas = canvasClass ? argObject<HTMLCanvasElement>(context, argc, argv, 0, canvasClass) : nullptr;
    if (!canvas)
        return resultNull(context);
    std::optional<CanvasContext::Type> type = CanvasContext::typeFromNumber(argInt(context, argc, argv, 1));
    if (!type)
        return resultNull(context);
    CanvasContext* renderingContext = canvas->getContext(*type, argInt(context, argc, argv, 2));
    return renderingContext ? resultObject(context, renderingContext) : resultNull(context);
}

JSValueRef VeskoNative::clearCanvasOverlays(
    JSContextRef, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    host().clearCanvasOverlays();
    return noValue();
}

// addCanvasOverlay(canvas, left, top, width, height, pixelated, opaque): CSS pixels from the
// view's top-left corner; `opaque` for a canvas made without alpha. Sizes that are not finite or are negative
// add nothing; an empty box shows nothing but still has the canvas's frames handed over (a shown canvas the
// runtime does not lay out).
JSValueRef VeskoNative::addCanvasOverlay(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    JSClassRef canvasClass = findScriptClass("HTMLCanvasElement");
    auto* canvas = canvasClass ? argObject<HTMLCanvasElement>(context, argc, argv, 0, canvasClass) : nullptr;
    const float left = argFloat(context, argc, argv, 1);
    const float top = argFloat(context, argc, argv, 2);
    const float width = argFloat(context, argc, argv, 3);
    const float height = argFloat(context, argc, argv, 4);
    const bool finite
        = std::isfinite(left) && std::isfinite(top) && std::isfinite(width) && std::isfinite(height);
    if (canvas && finite && width >= 0 && height >= 0)
        host().addCanvasOverlay(canvas, left, top, width, height, argBool(context, argc, argv, 5),
            argBool(context, argc, argv, 6));
    return noValue();
}

JSValueRef VeskoNative::setCanvasPixelated(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    ScreenMetrics::setCanvasPixelated(argBool(context, argc, argv, 0));
    return noValue();
}

// replaceMainCanvas(next): the main canvas left the page. It stops being the screen's, its
// style goes with it, and `next` (a canvas of the document, or null) is offered in its place;
// true when `next` became the main canvas.
JSValueRef VeskoNative::replaceMainCanvas(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    JSClassRef canvasClass = findScriptClass("HTMLCanvasElement");
    auto* next = canvasClass ? argObject<HTMLCanvasElement>(context, argc, argv, 0, canvasClass) : nullptr;
    VeskoNativeHost& runtime = host();
    if (HTMLCanvasElement* current = runtime.mainCanvas()) {
        if (current == next)
            return resultBool(context, true);
        current->setMainCanvas(false);
        current->setMainByContextRequest(false);
        runtime.setMainCanvas(nullptr);
    }
    ScreenMetrics::clearCanvasStyle();
    if (!next)
        return resultBool(context, false);
    setMainCanvasIfNone(next, HTMLCanvasElement::MainCanvasOffer::InDocument);
    return resultBool(context, runtime.mainCanvas() == next);
}

// setScreenBackgrounds(page, canvas): the page's and the shown canvas's CSS background colours
// as 0xRRGGBBAA numbers, 0 for none.
JSValueRef VeskoNative::setScreenBackgrounds(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    auto colour = [&](size_t index) {
        const double value = argNumber(context, argc, argv, index);
        return value >= 0 && value <= 4294967295.0 ? static_cast<uint32_t>(value) : uint32_t { 0 };
    };
    ScreenMetrics::setBackgrounds(colour(0), colour(1));
    return noValue();
}

JSValueRef VeskoNative::toDataUrl(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    JSValueRef pixelsValue = argValue(argc, argv, 0);
    return convertThenBorrow<TypedArrayView>(
        context, pixelsValue,
        [&] {
            return std::tuple { argInt(context, argc, argv, 1), argInt(context, argc, argv, 2) };
        },
        [&](const TypedArrayView& pixels, int width, int height) {
            if (!pixelsValue || width <= 0 || height <= 0)
                return resultText(context, "");
            // The encoder reads width x height RGBA pixels: a shorter buffer would be read past its end.
            const uint64_t needed = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
            if (pixels.empty() || pixels.byteLength() < needed) {
                logPrint(LOG_ERROR, "VeskoNative::toDataUrl: %zu bytes for %dx%d pixels", pixels.byteLength(),
                    width, height);
                return resultText(context, "");
            }
            std::string url = encode_png_data_url(
                static_cast<const unsigned char*>(pixels.bytes()), width, height, false, width, height);
            return resultText(context, url);
        });
}

JSValueRef VeskoNative::saveToFile(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    std::string name = argText(context, argc, argv, 0);
    std::string dataUrl = argText(context, argc, argv, 1);
    std::string_view base = baseName(name);
    if (base.empty() || base == "." || base == "..") {
        logPrint(LOG_ERROR, "VeskoNative::saveToFile: no file name in \"%s\"", name.c_str());
        return noValue();
    }
    if (!save_data_url_to_album(base, dataUrl))
        logPrint(LOG_ERROR, "VeskoNative::saveToFile: %.*s was not saved", static_cast<int>(base.size()),
            base.data());
    return noValue();
}

// ---- Native renderer ----
// The ones that do more than forward one call to the native context's renderer (the plain
// forwards are made in the table); without a renderer nothing happens.

JSValueRef VeskoNative::nrUpdate(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    VeskoNativeRenderer* renderer = host().nativeRenderer();
    JSValueRef commands = argValue(argc, argv, 0);
    if (!renderer || !commands)
        return noValue();
    return convertThenBorrow<TypedArrayView>(
        context, commands, [] { return std::tuple {}; },
        [&](const TypedArrayView& view) {
            if (view.empty())
                return noValue();
            const size_t count = view.byteLength() / sizeof(int32_t);
            // Any typed array is accepted; one whose bytes do not start on a 32-bit boundary (a view
            // at an odd offset) is copied so the renderer reads whole, aligned words.
            if (reinterpret_cast<uintptr_t>(view.bytes()) % alignof(int32_t) != 0) {
                std::vector<int32_t> words(count);
                std::memcpy(words.data(), view.bytes(), count * sizeof(int32_t));
                renderer->update(words.data(), count);
            } else {
                renderer->update(static_cast<const int32_t*>(view.bytes()), count);
            }
            return noValue();
        });
}

JSValueRef VeskoNative::nrLocalToGlobal(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    VeskoNativeRenderer* renderer = host().nativeRenderer();
    if (!renderer)
        return resultText(context, "0,0");
    const int id = argInt(context, argc, argv, 0);
    const float x = static_cast<float>(argNumber(context, argc, argv, 1));
    const float y = static_cast<float>(argNumber(context, argc, argv, 2));
    return resultText(context, renderer->localToGlobal(id, x, y));
}

JSValueRef VeskoNative::nrGlobalToLocal(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    VeskoNativeRenderer* renderer = host().nativeRenderer();
    if (!renderer)
        return resultText(context, "0,0");
    const int id = argInt(context, argc, argv, 0);
    const float x = static_cast<float>(argNumber(context, argc, argv, 1));
    const float y = static_cast<float>(argNumber(context, argc, argv, 2));
    return resultText(context, renderer->globalToLocal(id, x, y));
}

JSValueRef VeskoNative::nrGetPixels(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    VeskoNativeRenderer* renderer = host().nativeRenderer();
    JSValueRef target = argValue(argc, argv, 4);
    if (!renderer || !target)
        return noValue();
    auto i = [&](size_t index) { return argInt(context, argc, argv, index); };
    return convertThenBorrow<TypedArrayOutView>(
        context, target,
        [&] {
            return std::tuple { i(0), i(1), i(2), i(3) };
        },
        [&](const TypedArrayOutView& view, int x, int y, int width, int height) {
            if (!view.empty())
                renderer->getPixels(
                    x, y, width, height, static_cast<uint8_t*>(view.bytes()), view.byteLength());
            return noValue();
        });
}

} // namespace vesko
