/*
 * Implements vesko_native's system-level script functions: identity (user agent, platform, system
 * info), option lookup, logging and runtime control, Latin-1/base64 and charset decoding, window
 * and canvas geometry, fonts and storage reads. Each function reads its arguments by position with
 * the binding helpers. It then forwards to the ScriptEngine found from the calling context, to the
 * installed VeskoNativeHost through host(), or to the sys_ and ScreenMetrics globals. Structured
 * answers go back to scripts as JSON text built with rapidjson, not as script objects. Functions
 * that need an engine do nothing when the context has none.
 */
#include <array>
#include <cmath>
#include <mutex>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "platform/sys/DeviceInfo.h"
#include "rt2/core/Base64.h"
#include "rt2/core/Charset.h"
#include "rt2/core/Log.h"
#include "rt2/core/RuntimeOptionTable.h"
#include "rt2/core/SysDevice.h"
#include "rt2/core/UrlHost.h"
#include "rt2/core/Utf.h"
#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/iOS/periphery/Alerts.h"
#include "rt2/script/ScriptEngine.h"
#include "rt2/script/ValueRef.h"
#include "rt2/script/bindings/BindingUtils.h"
#include "rt2/script/bindings/native/VeskoNative.h"
#include "rt2/script/bindings/native/VeskoNativeDevice.h"
#include "rt2/script/bindings/native/VeskoNativeHost.h"

namespace vesko {

namespace {

// Options scripts may not read: the package key deciphers the game's packages and stays
// with the runtime.
bool isSecretOption(std::string_view key)
{
    // Exact string match. getOption answers null for this key before asking the host.
    return key == "encKey";
}

void writeJsonString(rapidjson::Writer<rapidjson::StringBuffer>& writer, std::string_view text)
{
    // The length is passed explicitly, so the view needs no terminator and embedded NULs are kept.
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

} // namespace

// ---- Identity and system information ----

std::string VeskoNative::makeUserAgent(std::string_view deviceModel, std::string_view systemVersion)
{
    // Dots become underscores, e.g. "16.4.1" → "16_4_1".
    std::string version(systemVersion);
    for (char& c : version) {
        if (c == '.')
            c = '_';
    }
    // deviceModel here is the model name ("iPad", "iPhone", "iPod touch"), and isPadIdiom's prefix
    // test matches "iPad" on it too. Tablets get "OS", everything else "iPhone OS".
    const char* systemWord = isPadIdiom(deviceModel) ? "OS" : "iPhone OS";
    std::string text = "Mozilla/5.0 (";
    // Example: ("iPad", "16.4") gives "(iPad; CPU OS 16_4", followed by the fixed tail below.
    text.append(deviceModel).append("; CPU ").append(systemWord).append(" ").append(version);
    text += " like Mac OS X) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/61.0.2883.95 Mobile Safari/537.36 "
            "VeskoNative";
    return text;
}

JSValueRef VeskoNative::getUserAgent(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    // Built once for the process: the device does not change while the app runs.
    static const std::string userAgent = [] {
        const platform::DeviceInfo& device = platform::deviceInfo();
        // deviceInfo().model is the hardware machine name, so it is mapped to a model name first;
        // makeUserAgent only ever sees one of the three model names.
        return makeUserAgent(deviceModelName(device.model), device.systemVersion);
    }();
    return resultText(context, userAgent);
}

JSValueRef VeskoNative::getPlatform(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    // Recomputed on each call from the same mapping, so it always agrees with the model in the
    // user agent.
    return resultText(context, deviceModelName(platform::deviceInfo().model));
}

JSValueRef VeskoNative::getSystemInfo(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    // Index is the value from sys_getScreenOrientation: 0 portrait, 1 landscapeRight, 2
    // portraitUpsideDown, 3 landscapeLeft. Any other value is reported as "unknown".
    static constexpr std::array<const char*, 4> kOrientations { "portrait", "landscapeRight",
        "portraitUpsideDown", "landscapeLeft" };

    std::string language;
    // The language comes from the host's systemLanguage option. It falls back to "zh" when there
    // is no engine, no option callback, or the option is unset or empty.
    if (ScriptEngine* engine = ScriptEngine::engineOf(context)) {
        if (engine->host().option)
            language = engine->host().option(option::systemLanguage.key).value_or("");
    }
    if (language.empty())
        language = "zh";

    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    // Value(const char*, allocator) copies into the document's allocator, so the text outlives the
    // temporary strings the sys_ calls return.
    auto text = [&](const std::string& value) { return rapidjson::Value(value.c_str(), allocator); };
    document.AddMember("brand", text(sys_getDeviceBrand()), allocator);
    document.AddMember("model", text(sys_getDeviceModel()), allocator);
    document.AddMember("platform", text(sys_getPlatformName()), allocator);
    document.AddMember("system", text(sys_getSystemName()), allocator);
    int orientation = sys_getScreenOrientation();
    const char* orientationName = orientation >= 0 && orientation < static_cast<int>(kOrientations.size())
        ? kOrientations[orientation]
        : "unknown";
    // StringRef keeps only the pointer, which is enough here because the orientation names are
    // string literals that live for the whole program.
    document.AddMember("orientation", rapidjson::StringRef(orientationName), allocator);
    document.AddMember("language", text(language), allocator);
    rapidjson::Value screen(rapidjson::kObjectType);
    screen.AddMember("width", sys_getPhysicalScreenWidth(), allocator);
    screen.AddMember("height", sys_getPhysicalScreenHeight(), allocator);
    document.AddMember("physicalScreen", screen, allocator);
    // The "cutout" member exists only on devices with one, so scripts must check for its absence
    // rather than for zero sizes.
    if (sys_hasCutout()) {
        rapidjson::Value cutout(rapidjson::kObjectType);
        cutout.AddMember("width", sys_getCutoutWidth(), allocator);
        cutout.AddMember("height", sys_getCutoutHeight(), allocator);
        document.AddMember("cutout", cutout, allocator);
    }
    // sys_addIdfv writes into the same document with the same allocator, so it has to run before
    // serialization.
    sys_addIdfv(document, allocator);

    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    // Serialized as compact JSON with no whitespace.
    document.Accept(writer);
    return resultText(context, std::string_view(buffer.GetString(), buffer.GetSize()));
}

JSValueRef VeskoNative::getVersion(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    return resultText(context, kVersion);
}

JSValueRef VeskoNative::capability(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // Only the exact name "Promise" reports true; every other name, including an empty one, gives
    // false.
    return resultBool(context, argText(context, argc, argv, 0) == "Promise");
}

JSValueRef VeskoNative::getOption(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    std::string key = argText(context, argc, argv, 0);
    ScriptEngine* engine = ScriptEngine::engineOf(context);
    // The secret key is checked first, so it answers null even when the host holds a value. Null
    // also means no engine, no option callback, or an unset option.
    if (isSecretOption(key) || !engine || !engine->host().option)
        return resultNull(context);
    std::optional<std::string> value = engine->host().option(key);
    return value ? resultText(context, *value) : resultNull(context);
}

// ---- Runtime control ----

JSValueRef VeskoNative::loglevel(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // Read and dropped: games may call it, but the log level is the runtime's.
    (void)argText(context, argc, argv, 0);
    return noValue();
}

JSValueRef VeskoNative::alert(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    std::string text = argText(context, argc, argv, 0);
    // The text is handed over as a C string, so anything after an embedded NUL is not shown.
    sys_showAlert(text.c_str());
    return noValue();
}

JSValueRef VeskoNative::enableConsole(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // The flag goes to the engine as given; with no engine the call is dropped.
    if (ScriptEngine* engine = ScriptEngine::engineOf(context))
        engine->enableConsole(argBool(context, argc, argv, 0));
    return noValue();
}

JSValueRef VeskoNative::log(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    int level = argInt(context, argc, argv, 0);
    // Only levels 0 to 3 are logged; anything else is dropped without a message.
    if (level < 0 || level > 3)
        return noValue();
    std::string text = argText(context, argc, argv, 1);
    // The runtime's own scripts write their lines as the runtime's, not as the page's console.
    if (argBool(context, argc, argv, 2))
        logPrint(level, "%s", text.c_str());
    else
        logPrintJS(level, text.data(), text.size());
    return noValue();
}

JSValueRef VeskoNative::sendFpsLog(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    std::string text = argText(context, argc, argv, 0);
    int kind = argInt(context, argc, argv, 1);
    ScriptEngine* engine = ScriptEngine::engineOf(context);
    // The FPS board hook is optional; without it the text is read and dropped.
    if (engine && engine->host().fpsBoardLog)
        engine->host().fpsBoardLog(kind, text);
    return noValue();
}

JSValueRef VeskoNative::setFrameRate(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    int rate = argInt(context, argc, argv, 0);
    // Example: 60 gives an interval of 1/60 ≈ 0.0167 s. Zero or negative rates are ignored, which
    // also avoids a division by zero.
    if (rate > 0)
        host().setAnimationInterval(1.0 / rate);
    return noValue();
}

JSValueRef VeskoNative::gc(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    if (ScriptEngine* engine = ScriptEngine::engineOf(context))
        engine->gc();
    return noValue();
}

JSValueRef VeskoNative::require(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    std::string path = argText(context, argc, argv, 0);
    // The file's result is discarded, unlike requireSource, which returns its result to the
    // caller.
    if (ScriptEngine* engine = ScriptEngine::engineOf(context))
        engine->evaluateFile(path);
    return noValue();
}

JSValueRef VeskoNative::requireSource(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    std::string code = argText(context, argc, argv, 0);
    std::string url = argText(context, argc, argv, 1);
    ScriptEngine* engine = ScriptEngine::engineOf(context);
    if (!engine)
        return noValue();
    // The evaluation result is converted back to a script value for the caller; with no engine the
    // caller gets noValue.
    ScriptValue result = engine->evaluate(code, url);
    return result.toScript(context);
}

JSValueRef VeskoNative::uncaughtPromise(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    JSValueRef promise = argValue(argc, argv, 0);
    JSValueRef reason = argValue(argc, argv, 1);
    ScriptEngine* engine = ScriptEngine::engineOf(context);
    // Only an object promise is reported. A missing reason is passed on as undefined, so the
    // engine always gets a value.
    if (engine && promise && JSValueIsObject(context, promise))
        engine->onUnhandledRejection(promise, reason ? reason : JSValueMakeUndefined(context));
    return noValue();
}

// ---- Text encoding ----

std::string VeskoNative::latin1ToBase64(std::string_view utf8)
{
    // Latin-1 is checked through UTF-16 units: "é" (U+00E9) becomes byte 0xE9. Any unit above
    // 0xFF, e.g. "€" (U+20AC), makes the whole result empty text.
    std::u16string units = utf8ToUtf16String(utf8.data(), static_cast<ptrdiff_t>(utf8.size()));
    std::string bytes;
    // One output byte per unit once all units pass the check.
    bytes.reserve(units.size());
    for (char16_t unit : units) {
        if (unit > 0xFF)
            return {};
        bytes.push_back(static_cast<char>(unit));
    }
    return base64Encode(bytes.data(), bytes.size());
}

// Each decoded byte becomes the code point of the same value, written as UTF-8.
std::string VeskoNative::base64ToLatin1(std::string_view base64)
{
    std::string bytes = base64Decode(base64.data(), base64.size());
    std::string text;
    // A byte under 0x80 takes one UTF-8 byte and any other takes two (0xE9 → C3 A9), so twice the
    // decoded size is enough.
    text.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        char encoded[4];
        int length = utf8EncodeChar(byte, encoded);
        text.append(encoded, static_cast<size_t>(length));
    }
    return text;
}

JSValueRef VeskoNative::btoa_atob(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    std::string text = argText(context, argc, argv, 0);
    // True encodes the Latin-1 text to base64; false decodes base64 back to text.
    bool encode = argBool(context, argc, argv, 1);
    return resultText(context, encode ? latin1ToBase64(text) : base64ToLatin1(text));
}

JSValueRef VeskoNative::decodeText(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    JSValueRef value = argValue(argc, argv, 0);
    const std::string charset = argText(context, argc, argv, 1);
    const bool fatal = argBool(context, argc, argv, 2);
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    // Either a whole ArrayBuffer or a typed-array view is read; any other value decodes as zero
    // bytes.
    if (value && JSValueIsObject(context, value)) {
        auto object = const_cast<JSObjectRef>(value);
        JSTypedArrayType type = JSValueGetTypedArrayType(context, value, nullptr);
        if (type == kJSTypedArrayTypeArrayBuffer) {
            bytes = static_cast<const uint8_t*>(JSObjectGetArrayBufferBytesPtr(context, object, nullptr));
            size = JSObjectGetArrayBufferByteLength(context, object, nullptr);
        } else if (type != kJSTypedArrayTypeNone) {
            bytes = static_cast<const uint8_t*>(JSObjectGetTypedArrayBytesPtr(context, object, nullptr));
            // The view's byte offset is added to the returned pointer, so decoding starts at the
            // view's own first byte.
            if (bytes)
                bytes += JSObjectGetTypedArrayByteOffset(context, object, nullptr);
            size = JSObjectGetTypedArrayByteLength(context, object, nullptr);
        }
    }
    // A null pointer means no bytes, whatever length was reported.
    if (!bytes)
        size = 0;
    // The decoder always gets a non-null pointer, even for zero bytes.
    static const uint8_t kNothing = 0;
    std::optional<std::u16string> text
        = decodeToUtf16(bytes ? bytes : &kNothing, size, charset.c_str(), fatal);
    // A failed decode, e.g. bad bytes with fatal set, answers null instead of text.
    if (!text)
        return resultNull(context);
    JSStringRef string
        = JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(text->data()), text->size());
    JSValueRef result = JSValueMakeString(context, string);
    JSStringRelease(string);
    return result;
}

JSValueRef VeskoNative::domainToASCII(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // A domain that cannot be converted answers null.
    std::optional<std::string> domain = vesko::domainToAscii(argText(context, argc, argv, 0));
    return domain ? resultText(context, *domain) : resultNull(context);
}

JSValueRef VeskoNative::canonicalIPv6(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    std::optional<std::string> address = vesko::canonicalIPv6(argText(context, argc, argv, 0));
    // Input that is not a valid IPv6 address answers null.
    return address ? resultText(context, *address) : resultNull(context);
}

// ---- Window and canvas geometry ----

JSValueRef VeskoNative::getWindowInnerWidth(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    return resultNumber(context, ScreenMetrics::getWindowInnerWidth());
}

JSValueRef VeskoNative::getWindowInnerHeight(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    return resultNumber(context, ScreenMetrics::getWindowInnerHeight());
}

JSValueRef VeskoNative::setCanvasStyleLeft(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // Left and top are read as floats, while width and height below are read as integers.
    ScreenMetrics::setCanvasStyleLeft(argFloat(context, argc, argv, 0));
    return noValue();
}

JSValueRef VeskoNative::setCanvasStyleTop(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    ScreenMetrics::setCanvasStyleTop(argFloat(context, argc, argv, 0));
    return noValue();
}

JSValueRef VeskoNative::setCanvasStyleWidth(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    ScreenMetrics::setCanvasStyleWidth(argInt(context, argc, argv, 0));
    return noValue();
}

JSValueRef VeskoNative::setCanvasStyleHeight(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    ScreenMetrics::setCanvasStyleHeight(argInt(context, argc, argv, 0));
    return noValue();
}

JSValueRef VeskoNative::getCanvasStyleTop(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    // Top and left are read from the canvas's client rect, while width and height come from the
    // stored style values.
    return resultNumber(context, ScreenMetrics::getCanvasClientRect().top);
}

JSValueRef VeskoNative::getCanvasStyleLeft(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    return resultNumber(context, ScreenMetrics::getCanvasClientRect().left);
}

JSValueRef VeskoNative::getCanvasStyleWidth(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    return resultNumber(context, ScreenMetrics::getCanvasStyleWidth());
}

JSValueRef VeskoNative::getCanvasStyleHeight(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    return resultNumber(context, ScreenMetrics::getCanvasStyleHeight());
}

JSValueRef VeskoNative::setCanvasStyleTransform(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // The six numbers are passed in argument order, each narrowed to float.
    ScreenMetrics::setCanvasStyleTransform(static_cast<float>(argNumber(context, argc, argv, 0)),
        static_cast<float>(argNumber(context, argc, argv, 1)),
        static_cast<float>(argNumber(context, argc, argv, 2)),
        static_cast<float>(argNumber(context, argc, argv, 3)),
        static_cast<float>(argNumber(context, argc, argv, 4)),
        static_cast<float>(argNumber(context, argc, argv, 5)));
    return noValue();
}

JSValueRef VeskoNative::getDevicePixelRatio(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    return resultNumber(context, ScreenMetrics::getDevicePixelRatio());
}

JSValueRef VeskoNative::nrSetCanvasScaleFactor(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // The overall factor and the two axis scales are set in argument order from the three
    // arguments.
    ScreenMetrics::setCanvasScaleFactor(static_cast<float>(argNumber(context, argc, argv, 0)));
    ScreenMetrics::setCanvasScaleX(static_cast<float>(argNumber(context, argc, argv, 1)));
    ScreenMetrics::setCanvasScaleY(static_cast<float>(argNumber(context, argc, argv, 2)));
    return noValue();
}

// ---- Fonts ----

JSValueRef VeskoNative::gameLoadFont(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // Either field is "" when loading failed or the file was not extracted.
    VeskoNativeHost::LoadedFont font = host().loadGameFont(argText(context, argc, argv, 0));
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("name");
    writeJsonString(writer, font.name);
    writer.Key("path");
    writeJsonString(writer, font.path);
    writer.EndObject();
    // Answers the object {"name", "path"} as JSON text.
    return resultText(context, std::string_view(buffer.GetString(), buffer.GetSize()));
}

// The downloaded file of a font face's url registered: the font's PostScript name, "" when the
// file holds no font.
JSValueRef VeskoNative::loadFontFace(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    return resultText(context, host().loadFontFace(argText(context, argc, argv, 0)));
}

// A font face's bytes (an ArrayBuffer or a view of one) kept and registered: the file's path,
// "" when they hold no font.
JSValueRef VeskoNative::loadFontFaceData(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // With no argument the answer is empty text, the same as for bytes that hold no font.
    if (argc < 1)
        return resultText(context, std::string_view());
    void* bytes = nullptr;
    size_t length = 0;
    ValueRef(context, argv[0]).typedArrayBytes(&bytes, &length);
    // A value that yields no bytes, or zero of them, never reaches the host.
    if (!bytes || !length)
        return resultText(context, std::string_view());
    return resultText(
        context, host().loadFontFaceData(std::string_view(static_cast<const char*>(bytes), length)));
}

JSValueRef VeskoNative::getTextHeight(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    std::string font = argText(context, argc, argv, 0);
    std::string text = argText(context, argc, argv, 1);
    float size = static_cast<float>(argNumber(context, argc, argv, 2));
    bool bold = argBool(context, argc, argv, 3);
    bool italic = argBool(context, argc, argv, 4);
    // The font argument may be a family name or a font file path; the host decides which.
    return resultNumber(context, host().textHeight(font, text, size, bold, italic));
}

// ---- Storage ----

JSValueRef VeskoNative::localStorageGetItem(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // The host sets missing when the key is absent; scripts then get null, which tells an absent
    // key apart from a stored empty value.
    bool missing = false;
    std::string value = host().localStorageGet(argText(context, argc, argv, 0), &missing);
    return missing ? resultNull(context) : resultText(context, value);
}

JSValueRef VeskoNative::sessionStorageGetItem(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    bool missing = false;
    // Same rule as the local store: an absent key answers null, a stored empty value answers "".
    std::string value = host().sessionStorageGet(argText(context, argc, argv, 0), &missing);
    return missing ? resultNull(context) : resultText(context, value);
}

} // namespace vesko
