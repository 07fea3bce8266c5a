/*
 * Binds native audio and video players to script as the classes NativeAudio and NativeVideo, and
 * registers the Web Audio graph class alongside them. Each class is a static description of
 * functions and accessor values. Most entries are template instances: they take a member-function
 * pointer, find the native object behind `this` and call that member. When there is no native
 * object they return no value, or ignore the write. Both constructors go through constructNative,
 * which starts codec loading and wraps a new native object. The audio class also turns in-memory
 * bytes into a stored file path with dataFile and lets it go with releaseDataFile.
 */
#include "rt2/script/bindings/media/MediaBindings.h"

#include <cstring>
#include <vector>

#include "platform/media/AudioFile.h"
#include "platform/media/LibavLibrary.h"
#include "rt2/media/MediaDataFile.h"
#include "rt2/media/NativeAudio.h"
#include "rt2/media/NativeVideo.h"
#include "rt2/script/BindingRegistry.h"
#include "rt2/script/ScriptHandles.h"
#include "rt2/script/bindings/BindingUtils.h"
#include "rt2/script/bindings/media/WebAudioBindings.h"

// Exported by the engine's library, not declared in its public headers: memory held by script
// objects outside the engine's heap, counted towards its next collection.
extern "C" JS_EXPORT void JSReportExtraMemoryCost(JSContextRef context, size_t size);

namespace vesko {

namespace {

// Read-only values also carry DontDelete, so scripts can neither write nor remove them.
constexpr unsigned kReadOnly = kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontDelete;
// This lacks ReadOnly, so values with a setter accept writes. The function tables use it too,
// which only stops scripts from deleting the methods.
constexpr unsigned kReadWrite = kJSPropertyAttributeDontDelete;

// A property value read as an argument would be: numbers with NaN as 0, ints truncated, flags
// by truthiness.
double valueNumber(JSContextRef context, JSValueRef value)
{
    // The value is passed as a one-element argument list, read at index 0. Setters therefore
    // convert exactly as the functions convert their arguments.
    return argNumber(context, 1, &value, 0);
}

int32_t valueInt(JSContextRef context, JSValueRef value)
{
    return argInt(context, 1, &value, 0);
}

// Shared by both media constructors. Constructor arguments are ignored, and any T used here must
// support CoreObject's wrapper and release calls.
template <typename T> JSObjectRef constructNative(JSContextRef context, JSClassRef scriptClass)
{
    // The page's first media object starts opening the codec libraries, so that its first
    // compressed sound or video finds them open; a page without media never maps them.
    platform::preloadLibavInBackground();
    auto* object = new T();
    CoreObject::makeScriptWrapper(context, scriptClass, object);
    JSObjectRef scriptObject = object->scriptObject();
    // The binding keeps the object alive from now on.
    object->release();
    return scriptObject;
}

// ---- NativeAudio ----

NativeAudio* thisAudio(JSContextRef context, JSObjectRef object)
{
    return nativeThis<NativeAudio>(context, object, nativeAudioClass());
}

// One script function for each no-argument NativeAudio member. play, pause, stop, abort, destroy
// and onLoadError all use this template.
template <void (NativeAudio::*Method)()>
JSValueRef audioCall(
    JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t, const JSValueRef[], JSValueRef*)
{
    if (NativeAudio* audio = thisAudio(context, thisObject))
        (audio->*Method)();
    return noValue();
}

JSValueRef audioLoad(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    if (NativeAudio* audio = thisAudio(context, thisObject))
        audio->load(argText(context, argc, argv, 0));
    return noValue();
}

// Does not look at `this`, so it gives the same answer on any NativeAudio object. The answer comes
// entirely from platform::AudioFile.
JSValueRef audioCanPlayType(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    return resultText(context, platform::AudioFile::canPlayType(argText(context, argc, argv, 0)));
}

// dataFile(bytes): the bytes of a data: URL (a Uint8Array) as a file the players read.
JSValueRef audioDataFile(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // Anything other than a Uint8Array, such as an ArrayBuffer or a DataView, gives the empty
    // string, the same result as a failed store.
    if (argc < 1 || JSValueGetTypedArrayType(context, argv[0], nullptr) != kJSTypedArrayTypeUint8Array)
        return resultText(context, "");
    // A typed array value is an object, so its reference can be used as a JSObjectRef for the
    // typed-array calls below.
    auto object = const_cast<JSObjectRef>(argv[0]);
    auto* base = static_cast<const uint8_t*>(JSObjectGetTypedArrayBytesPtr(context, object, nullptr));
    if (!base)
        return resultText(context, "");
    const size_t size = JSObjectGetTypedArrayByteLength(context, object, nullptr);
    // The pointer is to the start of the backing buffer, so the byte offset must be added for
    // views. For example, a 100-byte view at offset 16 stores buffer bytes 16 to 115. An empty
    // path means nothing was stored and no extra memory is reported; otherwise a 1 MB file counts
    // as 8 MB.
    std::string path = storeMediaData(base + JSObjectGetTypedArrayByteOffset(context, object, nullptr), size);
    // The element holds the file, and its player the decoded sound, until the collector finds the
    // element: memory the collector does not see, counted towards its next collection so that a
    // page making sound after sound does not pile them up. (A sound decodes to several times
    // its file.)
    if (!path.empty())
        JSReportExtraMemoryCost(context, size * 8);
    return resultText(context, path);
}

// releaseDataFile(path): a holder of a file dataFile gave lets it go.
JSValueRef audioReleaseDataFile(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // `this` is not checked, and the path text is passed on as given.
    releaseMediaData(argText(context, argc, argv, 0));
    return noValue();
}

JSValueRef audioQueueEvent(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    if (NativeAudio* audio = thisAudio(context, thisObject))
        audio->queueEvent(argInt(context, argc, argv, 0));
    return noValue();
}

JSValueRef audioSetCallbackObject(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    if (NativeAudio* audio = thisAudio(context, thisObject)) {
        // The reference lasts only until the end of this block. It keeps the handle alive for the
        // call, and any longer hold is up to setCallbackObject.
        ObjectRef<CoreObject> handle = argHandle(context, argc, argv, 0);
        audio->setCallbackObject(handle.get());
    }
    return noValue();
}

JSValueRef audioOnSetTimeCallback(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    if (NativeAudio* audio = thisAudio(context, thisObject))
        audio->onSetTimeCallback(argBool(context, argc, argv, 0));
    return noValue();
}

// Unlike Image's getters, these give noValue() rather than null when `this` has no native audio.
template <float (NativeAudio::*Getter)() const>
JSValueRef audioNumber(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    NativeAudio* audio = thisAudio(context, object);
    return audio ? resultNumber(context, (audio->*Getter)()) : noValue();
}

template <bool (NativeAudio::*Getter)() const>
JSValueRef audioFlag(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    NativeAudio* audio = thisAudio(context, object);
    return audio ? resultBool(context, (audio->*Getter)()) : noValue();
}

// Always returns true, which in JavaScriptCore means the write is handled. A write on an object
// without native audio is therefore dropped, not stored as an ordinary property.
template <void (NativeAudio::*Setter)(float)>
bool audioSetNumber(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef*)
{
    // Goes through double to float. A NaN reads as 0, so `volume = NaN` sets 0, and values lose
    // precision on the float round trip.
    if (NativeAudio* audio = thisAudio(context, object))
        (audio->*Setter)(static_cast<float>(valueNumber(context, value)));
    return true;
}

template <void (NativeAudio::*Setter)(bool)>
bool audioSetFlag(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef*)
{
    // Uses JavaScript truthiness: "" and 0 give false, but the string "false" gives true.
    if (NativeAudio* audio = thisAudio(context, object))
        (audio->*Setter)(JSValueToBoolean(context, value));
    return true;
}

JSObjectRef constructAudio(JSContextRef context, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    return constructNative<NativeAudio>(context, nativeAudioClass());
}

// canPlayType, dataFile and releaseDataFile ignore `this`. The other entries act on the native
// audio behind it.
const JSStaticFunction kAudioFunctions[] = {
    { "load", audioLoad, kReadWrite },
    { "play", audioCall<&NativeAudio::play>, kReadWrite },
    { "pause", audioCall<&NativeAudio::pause>, kReadWrite },
    { "stop", audioCall<&NativeAudio::stop>, kReadWrite },
    { "abort", audioCall<&NativeAudio::abort>, kReadWrite },
    { "canPlayType", audioCanPlayType, kReadWrite },
    { "dataFile", audioDataFile, kReadWrite },
    { "releaseDataFile", audioReleaseDataFile, kReadWrite },
    { "queueEvent", audioQueueEvent, kReadWrite },
    { "destroy", audioCall<&NativeAudio::destroy>, kReadWrite },
    { "onLoadError", audioCall<&NativeAudio::onLoadError>, kReadWrite },
    { "setCallbackObject", audioSetCallbackObject, kReadWrite },
    { "onSetTimeCallback", audioOnSetTimeCallback, kReadWrite },
    { nullptr, nullptr, 0 },
};

// paused, duration and buffered have no setter and are read-only. currentTime, volume and
// playbackRate cross as float in both directions.
const JSStaticValue kAudioValues[] = {
    { "duration", audioNumber<&NativeAudio::getDuration>, nullptr, kReadOnly },
    { "currentTime", audioNumber<&NativeAudio::getCurrentTime>, audioSetNumber<&NativeAudio::setCurrentTime>,
        kReadWrite },
    { "volume", audioNumber<&NativeAudio::getVolume>, audioSetNumber<&NativeAudio::setVolume>, kReadWrite },
    { "autoplay", audioFlag<&NativeAudio::getAutoplay>, audioSetFlag<&NativeAudio::setAutoplay>, kReadWrite },
    { "loop", audioFlag<&NativeAudio::getLoop>, audioSetFlag<&NativeAudio::setLoop>, kReadWrite },
    { "muted", audioFlag<&NativeAudio::getMuted>, audioSetFlag<&NativeAudio::setMuted>, kReadWrite },
    { "paused", audioFlag<&NativeAudio::getPaused>, nullptr, kReadOnly },
    { "playbackRate", audioNumber<&NativeAudio::getPlaybackRate>,
        audioSetNumber<&NativeAudio::setPlaybackRate>, kReadWrite },
    { "preservesPitch", audioFlag<&NativeAudio::getPreservesPitch>,
        audioSetFlag<&NativeAudio::setPreservesPitch>, kReadWrite },
    { "buffered", audioNumber<&NativeAudio::getBuffered>, nullptr, kReadOnly },
    { nullptr, nullptr, nullptr, 0 },
};

const ScriptClassInfo kAudioInfo { "NativeAudio", nullptr, kAudioValues, kAudioFunctions, constructAudio };

// ---- NativeVideo ----

NativeVideo* thisVideo(JSContextRef context, JSObjectRef object)
{
    // Every video binding below goes through this lookup, using nativeVideoClass() as the expected
    // class.
    return nativeThis<NativeVideo>(context, object, nativeVideoClass());
}

// The video counterpart of audioCall. load, play and pause all use it.
template <void (NativeVideo::*Method)()>
JSValueRef videoCall(
    JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t, const JSValueRef[], JSValueRef*)
{
    if (NativeVideo* video = thisVideo(context, thisObject))
        (video->*Method)();
    return noValue();
}

// Shared by addEventListener and removeEventListener. The event type is argument 0 and the
// function is argument 1, and the function's reference ends with the block.
template <void (NativeVideo::*Method)(const std::string&, ScriptFunctionHandle*)>
JSValueRef videoListener(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    if (NativeVideo* video = thisVideo(context, thisObject)) {
        std::string type = argText(context, argc, argv, 0);
        ObjectRef<ScriptFunctionHandle> function = argFunction(context, argc, argv, 1);
        (video->*Method)(type, function.get());
    }
    return noValue();
}

template <float (NativeVideo::*Getter)() const>
JSValueRef videoNumber(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    NativeVideo* video = thisVideo(context, object);
    return video ? resultNumber(context, (video->*Getter)()) : noValue();
}

// A double getter, used for pictureSerial, so a large serial is not rounded through float.
template <double (NativeVideo::*Getter)() const>
JSValueRef videoDouble(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    NativeVideo* video = thisVideo(context, object);
    return video ? resultNumber(context, (video->*Getter)()) : noValue();
}

// An int getter, used for sizes and readyState. The result is sent to script as a number.
template <int (NativeVideo::*Getter)() const>
JSValueRef videoInt(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    NativeVideo* video = thisVideo(context, object);
    return video ? resultNumber(context, (video->*Getter)()) : noValue();
}

template <void (NativeVideo::*Setter)(float)>
bool videoSetNumber(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef*)
{
    if (NativeVideo* video = thisVideo(context, object))
        (video->*Setter)(static_cast<float>(valueNumber(context, value)));
    return true;
}

// Writes go through valueInt, which truncates, so setting width to 10.7 stores 10.
template <void (NativeVideo::*Setter)(int)>
bool videoSetInt(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef*)
{
    if (NativeVideo* video = thisVideo(context, object))
        (video->*Setter)(valueInt(context, value));
    return true;
}

// getSrc gives an optional-like value. An unset source reads as null, and a set one reads as its
// text.
JSValueRef videoGetSrc(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    NativeVideo* video = thisVideo(context, object);
    if (!video)
        return noValue();
    const auto& src = video->getSrc();
    return src ? resultText(context, *src) : resultNull(context);
}

bool videoSetSrc(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef*)
{
    // The value is converted as argument 0 of a one-element list, the same way the other setters
    // convert.
    if (NativeVideo* video = thisVideo(context, object))
        video->setSrc(argText(context, 1, &value, 0));
    return true;
}

JSObjectRef constructVideo(JSContextRef context, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    return constructNative<NativeVideo>(context, nativeVideoClass());
}

// The current picture as a new Uint8Array of videoWidth × videoHeight RGBA pixels, or null.
JSValueRef videoReadPicture(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t,
    const JSValueRef[], JSValueRef* exception)
{
    // The picture is first read into a local buffer. For example, a 320×240 picture is 307,200
    // bytes.
    NativeVideo* video = thisVideo(context, thisObject);
    std::vector<uint8_t> rgba;
    // No video, a failed read or an empty picture gives null rather than an empty array.
    if (!video || !video->readPicture(rgba) || rgba.empty())
        return JSValueMakeNull(context);
    // Any failure from here on also gives null, even when JavaScriptCore has stored an exception
    // through `exception`.
    JSObjectRef array = JSObjectMakeTypedArray(context, kJSTypedArrayTypeUint8Array, rgba.size(), exception);
    if (!array)
        return JSValueMakeNull(context);
    void* bytes = JSObjectGetTypedArrayBytesPtr(context, array, exception);
    // The length check guards the memcpy, which must not write past the new array's bytes.
    if (!bytes || JSObjectGetTypedArrayByteLength(context, array, exception) != rgba.size())
        return JSValueMakeNull(context);
    std::memcpy(bytes, rgba.data(), rgba.size());
    return array;
}

const JSStaticFunction kVideoFunctions[] = {
    { "readPicture", videoReadPicture, kReadWrite },
    { "load", videoCall<&NativeVideo::load>, kReadWrite },
    { "play", videoCall<&NativeVideo::play>, kReadWrite },
    { "pause", videoCall<&NativeVideo::pause>, kReadWrite },
    { "addEventListener", videoListener<&NativeVideo::addEventListener>, kReadWrite },
    { "removeEventListener", videoListener<&NativeVideo::removeEventListener>, kReadWrite },
    { nullptr, nullptr, 0 },
};

// These flag templates appear after the function table but before the value table, which is their
// only user.
template <bool (NativeVideo::*Getter)() const>
JSValueRef videoFlag(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    NativeVideo* video = thisVideo(context, object);
    return video ? resultBool(context, (video->*Getter)()) : noValue();
}

template <void (NativeVideo::*Setter)(bool)>
bool videoSetFlag(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef value, JSValueRef*)
{
    if (NativeVideo* video = thisVideo(context, object))
        (video->*Setter)(JSValueToBoolean(context, value));
    return true;
}

// The paused, size, readyState, pictureSerial and duration values are read-only. width, height,
// loop, muted, volume, currentTime and src can be written.
const JSStaticValue kVideoValues[] = {
    { "paused", videoFlag<&NativeVideo::getPaused>, nullptr, kReadOnly },
    { "loop", videoFlag<&NativeVideo::getLoop>, videoSetFlag<&NativeVideo::setLoop>, kReadWrite },
    { "muted", videoFlag<&NativeVideo::getMuted>, videoSetFlag<&NativeVideo::setMuted>, kReadWrite },
    { "videoWidth", videoInt<&NativeVideo::getVideoWidth>, nullptr, kReadOnly },
    { "videoHeight", videoInt<&NativeVideo::getVideoHeight>, nullptr, kReadOnly },
    { "readyState", videoInt<&NativeVideo::getReadyState>, nullptr, kReadOnly },
    { "pictureSerial", videoDouble<&NativeVideo::getPictureSerial>, nullptr, kReadOnly },
    { "width", videoInt<&NativeVideo::getWidth>, videoSetInt<&NativeVideo::setWidth>, kReadWrite },
    { "height", videoInt<&NativeVideo::getHeight>, videoSetInt<&NativeVideo::setHeight>, kReadWrite },
    { "volume", videoNumber<&NativeVideo::getVolume>, videoSetNumber<&NativeVideo::setVolume>, kReadWrite },
    { "currentTime", videoNumber<&NativeVideo::getCurrentTime>, videoSetNumber<&NativeVideo::setCurrentTime>,
        kReadWrite },
    { "duration", videoNumber<&NativeVideo::getDuration>, nullptr, kReadOnly },
    { "src", videoGetSrc, videoSetSrc, kReadWrite },
    { nullptr, nullptr, nullptr, 0 },
};

const ScriptClassInfo kVideoInfo { "NativeVideo", nullptr, kVideoValues, kVideoFunctions, constructVideo };

} // namespace

JSClassRef nativeAudioClass()
{
    return defineScriptClass(kAudioInfo);
}

JSClassRef nativeVideoClass()
{
    return defineScriptClass(kVideoInfo);
}

// Installs audio, then video, then the Web Audio graph class, all on the same target.
void registerMediaBindings(JSContextRef context, JSObjectRef target)
{
    registerScriptClass(context, target, kAudioInfo);
    registerScriptClass(context, target, kVideoInfo);
    registerWebAudioBindings(context, target);
}

// The hook ignores the engine host it is given.
void addMediaBindingHook()
{
    BindingRegistry::add(
        BindingSlot::Media, "media", [](JSContextRef context, JSObjectRef target, const ScriptEngineHost&) {
            registerMediaBindings(context, target);
        });
}

} // namespace vesko
