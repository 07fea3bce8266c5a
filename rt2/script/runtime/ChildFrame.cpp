#include "rt2/script/runtime/ChildFrame.h"

#include <optional>
#include <utility>

#include "platform/foundation/FileIO.h"
#include "platform/sys/Memory.h"
#include "rt2/core/AsyncTaskSystem.h"
#include "rt2/core/Log.h"
#include "rt2/core/Url.h"
#include "rt2/core/runtime/NativeContext.h"
#include "rt2/net/Network.h"
#include "rt2/net/RequestInfo.h"
#include "rt2/script/AtomicsWaitAsync.h"
#include "rt2/script/BindingRegistry.h"
#include "rt2/script/EngineLibrary.h"
#include "rt2/script/ScriptEngine.h"
#include "rt2/script/ScriptString.h"
#include "rt2/script/ScriptWrappers.h"
#include "rt2/script/ValueRef.h"
#include "rt2/script/bindings/BindingUtils.h"
#include "rt2/script/native/ResourceLoader.h"
#include "rt2/script/page/DomParser.h"
#include "rt2/script/page/HTMLCanvasElement.h"
#include "rt2/script/runtime/HtmlLoader.h"

// Exported by the engine's library, not declared in its public headers: memory held by script
// objects outside the engine's heap, counted towards its next collection.
extern "C" JS_EXPORT void JSReportExtraMemoryCost(JSContextRef context, size_t size);

namespace vesko {

namespace {

// A drawing buffer's colour and its depth and stencil, per pixel.
constexpr size_t kDrawingBufferBytesPerPixel = 8;

// ---- The NativeFrame script class ----

JSClassRef frameClass();

ChildFrame* thisFrame(JSContextRef context, JSObjectRef object)
{
    return nativeThis<ChildFrame>(context, object, frameClass());
}

JSValueRef frameWindow(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    ChildFrame* frame = thisFrame(context, object);
    JSObjectRef window = frame ? frame->window() : nullptr;
    return window ? static_cast<JSValueRef>(window) : JSValueMakeNull(context);
}

JSValueRef frameParser(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    ChildFrame* frame = thisFrame(context, object);
    if (!frame || !frame->isLive() || !frame->parser())
        return JSValueMakeNull(context);
    return resultObject(context, frame->parser());
}

JSValueRef frameUrl(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    ChildFrame* frame = thisFrame(context, object);
    return resultText(context, frame ? frame->url() : std::string());
}

JSValueRef frameLoad(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    ChildFrame* frame = thisFrame(context, thisObject);
    if (!frame)
        return resultBool(context, false);
    ObjectRef<ChildFrame> keep(frame);
    return resultBool(context, frame->load(argText(context, argc, argv, 0)));
}

JSValueRef frameLoadText(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    if (ChildFrame* frame = thisFrame(context, thisObject)) {
        ObjectRef<ChildFrame> keep(frame);
        frame->loadText(argc > 0 ? argText(context, argc, argv, 0) : std::string());
    }
    return noValue();
}

JSValueRef frameDestroy(
    JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t, const JSValueRef[], JSValueRef*)
{
    if (ChildFrame* frame = thisFrame(context, thisObject)) {
        ObjectRef<ChildFrame> keep(frame);
        frame->destroy();
    }
    return noValue();
}

// evaluate(code, sourceURL): runs a script of the child document (one a script added) in the
// child window.
JSValueRef frameEvaluate(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    if (ChildFrame* frame = thisFrame(context, thisObject)) {
        ObjectRef<ChildFrame> keep(frame);
        frame->evaluateScript(
            argText(context, argc, argv, 0), argc > 1 ? argText(context, argc, argv, 1) : "", 0);
    }
    return noValue();
}

// runScriptFile(url): runs the downloaded script of the absolute URL in the child window.
JSValueRef frameRunScriptFile(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    if (ChildFrame* frame = thisFrame(context, thisObject)) {
        ObjectRef<ChildFrame> keep(frame);
        frame->runScriptFile(argText(context, argc, argv, 0));
    }
    return noValue();
}

const JSStaticValue kFrameValues[] = {
    { "window", frameWindow, nullptr, kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontDelete },
    { "parser", frameParser, nullptr, kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontDelete },
    { "url", frameUrl, nullptr, kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontDelete },
    { nullptr, nullptr, nullptr, 0 },
};

const JSStaticFunction kFrameFunctions[] = {
    { "load", frameLoad, kJSPropertyAttributeNone },
    { "loadText", frameLoadText, kJSPropertyAttributeNone },
    { "destroy", frameDestroy, kJSPropertyAttributeNone },
    { "evaluate", frameEvaluate, kJSPropertyAttributeNone },
    { "runScriptFile", frameRunScriptFile, kJSPropertyAttributeNone },
    { nullptr, nullptr, 0 },
};

const ScriptClassInfo kFrameInfo { "NativeFrame", nullptr, kFrameValues, kFrameFunctions };

JSClassRef frameClass()
{
    return defineScriptClass(kFrameInfo);
}

// vesko_native.frameCreate(url): a new child browsing context for the document at the absolute
// URL `url` (nothing is loaded yet); null without a running page.
JSValueRef frameCreate(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    NativeContext* native = NativeContext::current();
    if (!native || !native->scriptEngine() || !native->scriptEngine()->context())
        return JSValueMakeNull(context);
    auto* frame = new ChildFrame(native, argText(context, argc, argv, 0));
    JSValueRef result = resultObject(context, frame);
    frame->release();
    return result ? result : JSValueMakeNull(context);
}

// vesko_native.frameCollect(): a full collection now, with its finalizers. The page's script
// calls it a few frames after a child browsing context went, once the wrappers handed to scripts
// in those frames are no longer held: the child's rendering contexts go with their wrappers, and
// their drawing buffers are memory the collector does not see, so it would not hurry for them.
JSValueRef frameCollect(
    JSContextRef context, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    using Collect = void (*)(JSContextRef);
    static const auto collect
        = reinterpret_cast<Collect>(engineLibrarySymbol("JSSynchronousGarbageCollectForDebugging"));
    if (collect)
        collect(context);
    else
        JSGarbageCollect(context);
    return noValue();
}

} // namespace

// ---- ChildFrame ----

ChildFrame::ChildFrame(NativeContext* context, std::string url)
    : m_context(context)
    , m_url(std::move(url))
{
    // In the page's group: the windows share one heap, and the page's execution time limit
    // holds for the child's scripts too.
    JSContextGroupRef group = JSContextGetGroup(m_context->scriptEngine()->context());
    m_global = JSGlobalContextCreateInGroup(group, nullptr);
    giveAtomicsWaitAsync(m_global);
    m_parser = ObjectRef<DomParser>::adopt(new DomParser(this));
    m_parser->setFrameDocument(true);
    m_parser->startScripts();
}

ChildFrame::~ChildFrame()
{
    destroy();
    if (m_parser) {
        m_parser->destroy();
        m_parser = nullptr;
    }
}

void ChildFrame::createScriptObject(JSContextRef context)
{
    makeScriptWrapper(context, frameClass(), this);
}

JSObjectRef ChildFrame::window() const
{
    return m_global ? JSContextGetGlobalObject(m_global) : nullptr;
}

bool ChildFrame::load(const std::string& localPath)
{
    if (!m_global || !m_parser)
        return false;
    ObjectRef<DomParser> keep(m_parser.get());
    return m_parser->load(m_url, localPath);
}

void ChildFrame::loadText(std::string text)
{
    if (!m_global || !m_parser)
        return;
    ObjectRef<DomParser> keep(m_parser.get());
    m_parser->loadText(m_url, std::move(text));
}

void ChildFrame::destroy()
{
    if (!m_global)
        return;
    JSGlobalContextRef global = std::exchange(m_global, nullptr);
    const size_t canvasBytes = m_parser ? renderingMemory(*m_parser) : 0;
    // The document's rendering contexts let go of their GL memory now, as a browser's do when
    // the frame goes; their wrappers, still held by scripts, answer as lost contexts.
    if (m_parser) {
        for (Node* node : m_parser->getElementsByTagName("canvas")) {
            auto* canvas = dynamic_cast<HTMLCanvasElement*>(node);
            if (CanvasContext* context = canvas ? canvas->renderingContext() : nullptr)
                context->documentGone();
        }
    }
    releaseParser();
    JSGlobalContextRelease(global);
    // The child's objects are garbage now, its rendering contexts among them, whose drawing
    // buffers the collector does not see: their memory counts towards its next collection, so
    // that a page loading frame after frame does not pile them up (a context goes with its last
    // wrapper).
    if (ScriptEngine* engine = m_context->scriptEngine(); engine && engine->context()) {
        if (canvasBytes)
            JSReportExtraMemoryCost(engine->context(), canvasBytes);
        engine->gc();
    }
    // The runner hands back what the old document held once it is freed (Memory.h).
    platform::askHeapTrim();
}

size_t ChildFrame::renderingMemory(DomParser& parser)
{
    size_t bytes = 0;
    for (Node* node : parser.getElementsByTagName("canvas")) {
        auto* canvas = dynamic_cast<HTMLCanvasElement*>(node);
        if (canvas && canvas->renderingContext())
            bytes += size_t(canvas->width()) * size_t(canvas->height()) * kDrawingBufferBytesPerPixel;
    }
    return bytes;
}

void ChildFrame::releaseParser()
{
    if (!m_parser)
        return;
    if (m_depth > 0) {
        // The parser's own call is on the stack: it finishes its parse without running scripts
        // (the frame is no longer live) and goes afterwards.
        m_parserReleasePending = true;
        return;
    }
    m_parserReleasePending = false;
    ObjectRef<DomParser> parser = std::move(m_parser);
    parser->destroy();
}

std::string ChildFrame::resolved(std::string_view url) const
{
    Url resolvedUrl(m_url, url);
    return resolvedUrl.isValid() ? resolvedUrl.toString() : std::string();
}

void ChildFrame::loadScript(const std::string& url, std::unique_ptr<ScriptLoadCallback> callback)
{
    Network* network = m_context->network();
    const std::string absolute = resolved(url);
    if (!m_global || !network || absolute.empty()
        || !ResourceLoader::isServedUrl(network->cacheManager(), absolute)) {
        // Skipped, as a script that cannot be fetched is; the parse goes on.
        if (callback)
            callback->onError();
        return;
    }
    auto request = std::make_unique<RequestInfo>();
    request->url = absolute;
    request->kind = RequestGet;
    request->initiator = "script";
    network->request(std::move(request), std::make_unique<ScriptDownloadCallback>(std::move(callback)));
}

void ChildFrame::runScriptFile(const std::string& url)
{
    ScriptEngine* engine = m_context->scriptEngine();
    if (!m_global || !engine)
        return;
    const ScriptEngineHost& host = engine->host();
    const std::string localPath = host.scriptLocalPath ? host.scriptLocalPath(url) : url;
    std::optional<std::string> text;
    if (host.readScript) {
        text = host.readScript(localPath, url);
    } else if (std::string read; platform::readWholeFile(localPath, read)) {
        text = std::move(read);
    }
    if (!text) {
        logPrint(LOG_ERROR, "%s does not exist.", localPath.c_str());
        return;
    }
    evaluate(*text, url, 0);
}

void ChildFrame::evaluateScript(std::string_view code, std::string_view sourceURL, int line)
{
    evaluate(code, sourceURL, line);
}

void ChildFrame::evaluate(std::string_view code, std::string_view sourceURL, int line)
{
    if (!m_global)
        return;
    ScriptEngine* pageEngine = m_context->scriptEngine();
    const std::optional<std::string> rewritten
        = pageEngine ? pageEngine->withDynamicImports(code, sourceURL) : std::nullopt;
    if (rewritten)
        code = *rewritten;
    ObjectRef<ChildFrame> keep(this);
    ++m_depth;
    invoke("beforeScript");
    if (JSGlobalContextRef global = m_global) {
        JSGlobalContextRetain(global);
        ScriptCallScope scope;
        ScriptString script(code);
        ScriptString url(sourceURL);
        JSValueRef exception = nullptr;
        JSEvaluateScript(global, script, nullptr, sourceURL.empty() ? nullptr : url.get(), line, &exception);
        if (exception) {
            // The child window's error, as in a browser: its "error" event, not the page's.
            logPrint(LOG_ERROR, "load %.*s error", static_cast<int>(sourceURL.size()), sourceURL.data());
            const std::string text = ValueRef(global, exception).exceptionText();
            logPrint(LOG_ERROR, "JS Error: %s", text.c_str());
            ScriptEngine* engine = m_context->scriptEngine();
            if (engine && engine->host().reportToHost)
                engine->host().reportToHost("@onJSError", text);
            ScriptValue error = ScriptValue::fromRaw(exception);
            callScriptMethod(this, ScriptValue::Undefined, "onScriptError", 1, &error);
        }
        JSGlobalContextRelease(global);
    }
    invoke("afterScript");
    leaveParserCall();
}

void ChildFrame::leaveParserCall()
{
    --m_depth;
    if (m_depth == 0 && m_parserReleasePending) {
        // The parser is still on the stack below this call: it goes in a task of its own (or
        // with the frame, when no task runs any more).
        ObjectRef<ChildFrame> self(this);
        AsyncTaskSystem::postToMainLoop([self]() { self->releaseParser(); });
    }
}

void ChildFrame::onDocumentLoaded()
{
    if (!m_global)
        return;
    ObjectRef<ChildFrame> keep(this);
    ++m_depth;
    invoke("onDocumentLoaded");
    leaveParserCall();
}

void ChildFrame::addBindingHook()
{
    BindingRegistry::add(BindingSlot::DomNodes, "frames",
        [](JSContextRef context, JSObjectRef target, const ScriptEngineHost&) {
            defineScriptClass(kFrameInfo);
            for (const NamedFunction& entry : { NamedFunction { "frameCreate", frameCreate },
                     NamedFunction { "frameCollect", frameCollect } }) {
                ScriptString key(entry.name);
                JSObjectSetProperty(context, target, key,
                    JSObjectMakeFunctionWithCallback(context, key, entry.function),
                    kJSPropertyAttributeDontEnum, nullptr);
            }
        });
}

} // namespace vesko
