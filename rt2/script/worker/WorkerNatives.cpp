/*
 * Natives that link a worker's script to its WorkerThread, which each one finds through the
 * private pointer on the context's global object. They check their arguments and answer with null,
 * 0 or undefined when something is missing; only postToParent and evaluate throw.
 * installWorkerNatives puts them on the hidden native object, together with the digest functions
 * and the worker's URL, name and user agent. decodeWorkerImage reads an image's header and checks
 * its size before it decodes any pixels.
 */
#include "rt2/script/worker/WorkerNatives.h"

#include <cmath>
#include <limits>
#include <utility>

#include "platform/ui/images/StbLibrary.h"
#include "rt2/script/ScriptCrypto.h"
#include "rt2/script/ScriptString.h"
#include "rt2/script/worker/MovedBuffers.h"
#include "rt2/script/worker/WorkerThread.h"

namespace vesko {

namespace {

// The largest bitmap a worker decodes: the side of the largest texture a device takes, and a
// pixel count that keeps one bitmap's memory bounded.
constexpr int kMaxBitmapSide = 16384;
// 2^26 is 67,108,864 pixels, or 256 MiB as RGBA. Since 16384 × 16384 is 2^28, this cap binds
// before the side limit: 8192 × 8192 passes, and 8193 × 8192 fails.
constexpr int64_t kMaxBitmapPixels = int64_t(1) << 26;

// Stores an Error carrying the message in *exception and returns undefined. Callers return the
// result directly, so the engine throws that error in the calling script.
JSValueRef throwTypeError(JSContextRef context, JSValueRef* exception, const char* message)
{
    ScriptString text(message);
    JSValueRef argument = JSValueMakeString(context, text);
    *exception = JSObjectMakeError(context, 1, &argument, nullptr);
    return JSValueMakeUndefined(context);
}

// The bytes of an ArrayBuffer or a view; false for anything else.
bool bytesOf(JSContextRef context, JSValueRef value, const uint8_t*& data, size_t& size)
{
    // For a view, the byte offset is added to the backing buffer's pointer, so a Uint8Array at
    // offset 8 with length 4 gives base + 8 and 4 bytes. A zero-length buffer with no data pointer
    // still counts as bytes.
    if (!value || !JSValueIsObject(context, value))
        return false;
    JSObjectRef object = JSValueToObject(context, value, nullptr);
    JSTypedArrayType type = JSValueGetTypedArrayType(context, value, nullptr);
    if (type == kJSTypedArrayTypeArrayBuffer) {
        data = static_cast<const uint8_t*>(JSObjectGetArrayBufferBytesPtr(context, object, nullptr));
        size = JSObjectGetArrayBufferByteLength(context, object, nullptr);
        return data || size == 0;
    }
    if (type == kJSTypedArrayTypeNone)
        return false;
    auto* base = static_cast<const uint8_t*>(JSObjectGetTypedArrayBytesPtr(context, object, nullptr));
    size_t offset = JSObjectGetTypedArrayByteOffset(context, object, nullptr);
    size = JSObjectGetTypedArrayByteLength(context, object, nullptr);
    data = base ? base + offset : nullptr;
    return data || size == 0;
}

// The vector moves to the heap, and the engine's deallocator deletes it when the buffer is
// collected. When no buffer is made, the holder is deleted here instead.
JSObjectRef bufferOf(JSContextRef context, std::vector<uint8_t>&& bytes)
{
    auto* holder = new std::vector<uint8_t>(std::move(bytes));
    JSObjectRef buffer = JSObjectMakeArrayBufferWithBytesNoCopy(
        context, holder->data(), holder->size(),
        [](void*, void* data) { delete static_cast<std::vector<uint8_t>*>(data); }, holder, nullptr);
    if (!buffer)
        delete holder;
    return buffer;
}

// A missing argument, NaN or an infinity becomes 0. Conversion exceptions are dropped.
double numberArg(JSContextRef context, size_t argc, const JSValueRef argv[], size_t i)
{
    if (i >= argc)
        return 0;
    double value = JSValueToNumber(context, argv[i], nullptr);
    return std::isfinite(value) ? value : 0;
}

// postToParent(kind, bytes[, movedIds])
JSValueRef postToParent(JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[],
    JSValueRef* exception)
{
    WorkerThread* worker = WorkerThread::of(context);
    const uint8_t* data = nullptr;
    size_t size = 0;
    // The bytes are checked before the kind. Only Message and Control packets may go up, never a
    // Reply. Outside a worker the checks still throw, but nothing is sent.
    if (argc < 2 || !bytesOf(context, argv[1], data, size))
        return throwTypeError(context, exception, "postToParent takes a kind and bytes");
    int kind = static_cast<int>(numberArg(context, argc, argv, 0));
    if (kind != static_cast<int>(WorkerPacketKind::Message)
        && kind != static_cast<int>(WorkerPacketKind::Control))
        return throwTypeError(context, exception, "postToParent takes a message or a control packet");
    if (worker) {
        // The bytes are copied into the packet, and moved-buffer ids are read only when a third
        // argument is given.
        WorkerPacket packet { static_cast<WorkerPacketKind>(kind), std::vector<uint8_t>(data, data + size),
            nullptr };
        if (argc > 2)
            packet.moved = std::make_shared<MovedBufferIds>(movedIdsOf(context, argv[2]));
        worker->sendToParent(std::move(packet));
    }
    return JSValueMakeUndefined(context);
}

// addTimer(callback, milliseconds, repeat) -> id
JSValueRef addTimer(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    WorkerThread* worker = WorkerThread::of(context);
    if (!worker || argc < 1 || !JSValueIsObject(context, argv[0]))
        return JSValueMakeNumber(context, 0);
    JSObjectRef callback = JSValueToObject(context, argv[0], nullptr);
    if (!callback || !JSObjectIsFunction(context, callback))
        return JSValueMakeNumber(context, 0);
    // The delay is truncated, then clamped to [0, 2^31-1]. For example, 2.7 gives 2, -5 gives 0
    // and 3e9 gives 2147483647. An invalid callback gets id 0, which addTimer never hands out.
    double milliseconds = std::clamp(std::trunc(numberArg(context, argc, argv, 1)), 0.0, 2147483647.0);
    bool repeat = argc > 2 && JSValueToBoolean(context, argv[2]);
    return JSValueMakeNumber(
        context, worker->addTimer(context, callback, static_cast<int64_t>(milliseconds), repeat));
}

// removeTimer(id)
JSValueRef removeTimer(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    WorkerThread* worker = WorkerThread::of(context);
    double id = numberArg(context, argc, argv, 0);
    // Only whole numbers in [1, 2^32-1] are looked up, so 0, 1.5 and negative ids do nothing.
    if (worker && id >= 1 && id <= std::numeric_limits<uint32_t>::max() && std::trunc(id) == id)
        worker->removeTimer(context, static_cast<uint32_t>(id));
    return JSValueMakeUndefined(context);
}

JSValueRef performanceNow(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    WorkerThread* worker = WorkerThread::of(context);
    // Counts milliseconds from the WorkerThread's construction; returns 0 outside a worker.
    return JSValueMakeNumber(context, worker ? worker->millisecondsSinceStart() : 0);
}

// terminating() -> whether the worker was told to stop (its script is cut off once it runs on)
JSValueRef terminating(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    WorkerThread* worker = WorkerThread::of(context);
    // A context without a worker counts as terminating.
    return JSValueMakeBoolean(context, !worker || worker->terminating());
}

JSValueRef closeWorker(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    if (WorkerThread* worker = WorkerThread::of(context))
        worker->close();
    return JSValueMakeUndefined(context);
}

// waitReply() -> ArrayBuffer, or null when the worker is terminated while it waits.
JSValueRef waitReply(JSContextRef context, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    // Blocks this thread until a Reply packet is in the inbox, a kind the event loop skips.
    // Returns null at once once the worker is told to stop.
    WorkerThread* worker = WorkerThread::of(context);
    WorkerPacket reply;
    if (!worker || !worker->waitForReply(reply))
        return JSValueMakeNull(context);
    // The reply's bytes become the ArrayBuffer without a copy.
    JSObjectRef buffer = bufferOf(context, std::move(reply.bytes));
    return buffer ? static_cast<JSValueRef>(buffer) : JSValueMakeNull(context);
}

// evaluate(source, url): runs a script in the worker's global scope, as importScripts does.
JSValueRef evaluate(JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[],
    JSValueRef* exception)
{
    if (argc < 2)
        return throwTypeError(context, exception, "evaluate takes a source and a URL");
    // Each conversion can throw, and the check after each one stops the call before the next step
    // runs.
    ScriptString source = ScriptString::adopt(JSValueToStringCopy(context, argv[0], exception));
    if (*exception)
        return JSValueMakeUndefined(context);
    ScriptString url = ScriptString::adopt(JSValueToStringCopy(context, argv[1], exception));
    if (*exception)
        return JSValueMakeUndefined(context);
    // An exception from the script goes through the caller's exception pointer, so it is rethrown
    // in the caller.
    JSValueRef result = JSEvaluateScript(context, source, nullptr, url, 1, exception);
    return result ? result : JSValueMakeUndefined(context);
}

// decodeImage(bytes) -> { width, height, data: ArrayBuffer } or null.
JSValueRef decodeImage(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    const uint8_t* data = nullptr;
    size_t size = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    // Every failure here yields null rather than an exception.
    if (argc < 1 || !bytesOf(context, argv[0], data, size)
        || !decodeWorkerImage(data, size, width, height, rgba))
        return JSValueMakeNull(context);
    JSObjectRef buffer = bufferOf(context, std::move(rgba));
    if (!buffer)
        return JSValueMakeNull(context);
    // The data buffer holds width × height × 4 bytes, four per pixel.
    JSObjectRef result = JSObjectMake(context, nullptr, nullptr);
    ScriptString widthName("width");
    ScriptString heightName("height");
    ScriptString dataName("data");
    JSObjectSetProperty(context, result, widthName, JSValueMakeNumber(context, width), 0, nullptr);
    JSObjectSetProperty(context, result, heightName, JSValueMakeNumber(context, height), 0, nullptr);
    JSObjectSetProperty(context, result, dataName, buffer, 0, nullptr);
    return result;
}

JSValueRef unhandledRejection(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    WorkerThread* worker = WorkerThread::of(context);
    // The engine passes the reason as the second argument. The handler is looked up at each call,
    // so the bootstrap script may set it at any time; its exceptions are dropped.
    JSObjectRef native = worker ? worker->nativeObject() : nullptr;
    if (!native)
        return JSValueMakeUndefined(context);
    JSValueRef reason = argc > 1 ? argv[1] : JSValueMakeUndefined(context);
    ScriptString name("onUnhandledRejection");
    JSValueRef handler = JSObjectGetProperty(context, native, name, nullptr);
    if (handler && JSValueIsObject(context, handler)) {
        JSObjectRef function = JSValueToObject(context, handler, nullptr);
        if (function && JSObjectIsFunction(context, function))
            JSObjectCallAsFunction(context, function, nullptr, 1, &reason, nullptr);
    }
    return JSValueMakeUndefined(context);
}

void setText(JSContextRef context, JSObjectRef object, const char* name, const std::string& value)
{
    ScriptString key(name);
    ScriptString text(value);
    JSObjectSetProperty(context, object, key, JSValueMakeString(context, text), 0, nullptr);
}

} // namespace

void installWorkerNatives(JSContextRef context, JSObjectRef native, const std::string& url,
    const std::string& name, const std::string& userAgent)
{
    struct Entry {
        const char* name;
        JSObjectCallAsFunctionCallback function;
    };
    // Each entry becomes a function whose name is its key.
    static constexpr Entry kFunctions[] = {
        { "postToParent", postToParent },
        { "addTimer", addTimer },
        { "removeTimer", removeTimer },
        { "performanceNow", performanceNow },
        { "terminating", terminating },
        { "close", closeWorker },
        { "waitReply", waitReply },
        { "evaluate", evaluate },
        { "decodeImage", decodeImage },
    };
    for (const Entry& entry : kFunctions) {
        ScriptString key(entry.name);
        JSObjectSetProperty(
            context, native, key, JSObjectMakeFunctionWithCallback(context, key, entry.function), 0, nullptr);
    }
    // A worker's digests run on its own thread: it is not the page's.
    installCryptoFunctions(context, native, CryptoDigestThreads::CallingThreadOnly);
    setText(context, native, "workerUrl", url);
    setText(context, native, "workerName", name);
    setText(context, native, "userAgent", userAgent);
}

JSObjectRef workerUnhandledRejectionFunction(JSContextRef context)
{
    return JSObjectMakeFunctionWithCallback(context, nullptr, unhandledRejection);
}

bool decodeWorkerImage(const uint8_t* bytes, size_t size, int& width, int& height, std::vector<uint8_t>& rgba)
{
    // Sizes above INT_MAX are rejected because the decoder takes int lengths.
    if (!bytes || size == 0 || size > static_cast<size_t>(std::numeric_limits<int>::max()))
        return false;
    int components = 0;
    // This reads only the header, so oversized images are refused before any pixels are allocated.
    if (!platform::stb().stbi_info_from_memory(bytes, static_cast<int>(size), &width, &height, &components))
        return false;
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide
        || int64_t(width) * height > kMaxBitmapPixels)
        return false;
    int decodedWidth = 0;
    int decodedHeight = 0;
    // Asking for 4 components gives RGBA whatever the file's channel count. The decoded sizes then
    // replace the header's.
    stbi_uc* pixels = platform::stb().stbi_load_from_memory(
        bytes, static_cast<int>(size), &decodedWidth, &decodedHeight, &components, 4);
    if (!pixels)
        return false;
    width = decodedWidth;
    height = decodedHeight;
    // The pixels are copied into rgba, so the decoder's buffer can be freed at once.
    rgba.assign(pixels, pixels + size_t(width) * size_t(height) * 4);
    platform::stb().stbi_image_free(pixels);
    return true;
}

} // namespace vesko
