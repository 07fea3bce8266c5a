#include "rt2/iOS/RuntimeHooks.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rt2/core/RunMode.h"
#include "rt2/core/gl/GLContext.h"
#include "rt2/core/runtime/ExternalInterface.h"
#include "rt2/core/runtime/NativeContext.h"
#include "rt2/core/runtime/RuntimeOptions.h"
#include "rt2/graphics/DrawingBuffer.h"
#include "rt2/graphics/ImageCodec.h"
#include "rt2/graphics/canvas2d/CanvasRenderingContext2D.h"
#include "rt2/graphics/text/FontCanvasText.h"
#include "rt2/graphics/text/FontManager.h"
#include "rt2/graphics/webgl/WebGLHost.h"
#include "rt2/iOS/RuntimeScriptHost.h"
#include "rt2/iOS/VeskoNativePlayer_ios.h"
#include "rt2/iOS/VeskoWebSocketIOS.h"
#include "rt2/iOS/VideoViewHolder.h"
#include "rt2/iOS/iOSNativeContext.h"
#include "rt2/iOS/periphery/Alerts.h"
#include "rt2/iOS/periphery/FPSBoardIos.h"
#include "rt2/iOS/periphery/JSConsoleLog.h"
#include "rt2/media/MediaSystem.h"
#include "rt2/media/VideoView.h"
#include "rt2/net/CacheManager.h"
#include "rt2/net/Network.h"
#include "rt2/script/ScriptCrypto.h"
#include "rt2/script/WasmSlicedCompile.h"
#include "rt2/script/bindings/canvas2d/Canvas2DBinding.h"
#include "rt2/script/bindings/glbatch/GLBatchBindings.h"
#include "rt2/script/bindings/graphics/ImageBinding.h"
#include "rt2/script/bindings/input/TextInputBinding.h"
#include "rt2/script/bindings/media/MediaBindings.h"
#include "rt2/script/bindings/native/VeskoNative.h"
#include "rt2/script/bindings/nr/NrBindings.h"
#include "rt2/script/bindings/page/DomBindings.h"
#include "rt2/script/bindings/socket/WebSocketBinding.h"
#include "rt2/script/bindings/storage/FileSystemBinding.h"
#include "rt2/script/bindings/storage/IndexedDBBinding.h"
#include "rt2/script/bindings/webgl/WebGLBindings.h"
#include "rt2/script/bindings/worker/WorkerBindings.h"
#include "rt2/script/page/DomParser.h"
#include "rt2/script/page/HTMLCanvasElement.h"
#include "rt2/script/runtime/ChildFrame.h"
#include "rt2/socket/WebSocketImpl.h"
#include "rt2/storage/FileSystem.h"
#include "rt2/storage/StorageEnvironment.h"

namespace vesko {

namespace {

// WebGL (with the GLBatch stream after its classes) and the Image class live below the native context: they
// reach whichever context is current. The GL contexts below graphics make their drawing buffers through
// graphics' factory.
void installGraphicsHooks()
{
    WebGLHost host;
    host.nativeContext = [] { return NativeContext::current(); };
    host.mainGLContext = []() -> GLContext* {
        NativeContext* context = NativeContext::current();
        return context ? context->mainGLContext() : nullptr;
    };
    host.runMode = [] {
        NativeContext* context = NativeContext::current();
        return context ? context->runMode() : RunMode::Web;
    };
    host.imageCache = []() -> ImageCache* {
        NativeContext* context = NativeContext::current();
        return context ? context->imageCache() : nullptr;
    };
    // The game's own temporary root (without roots, in page mode, the work directory's "tmp/").
    host.makeTempFilePath = [](std::string_view extension, std::string& diskPath, std::string& scriptPath) {
        const std::string& work = NativeContext::workDirectory();
        return FileSystem::makeTempImageFile(
            extension, work.empty() ? work : work + "tmp/", diskPath, scriptPath);
    };
    installWebGL(std::move(host));
    addGLBatchBindingHook();
    addImageBindingHook();
    Canvas2DHost canvas2d;
    canvas2d.shared2dContext = []() -> Shared2dContext* {
        NativeContext* context = NativeContext::current();
        return context ? context->getShared2dContext() : nullptr;
    };
    installCanvas2D(std::move(canvas2d));
    addNativeRendererBindingHook();
    DrawingBuffer::installFactory();
}

// 2D canvases draw text through the font manager, which finds downloaded font files in the
// current context's HTTP cache.
void installTextHooks()
{
    FontCanvasText::install();
    FontManager::setCachedFileLookup([](std::string_view name) -> std::string {
        NativeContext* context = NativeContext::current();
        Network* network = context ? context->network() : nullptr;
        CacheRecord record;
        if (!network || !network->cacheManager().getCacheRecord(name, &record))
            return {};
        return record.path;
    });
}

// Canvas elements offer themselves as the main canvas and report its size through vesko_native,
// and encode a context-less canvas as a transparent image.
void installPageHooks()
{
    addDomBindingHooks();
    ChildFrame::addBindingHook();
    HTMLCanvasElement::Host host;
    // The canvases of an <iframe>'s document are never the screen's.
    host.offerMainCanvas = [](HTMLCanvasElement* canvas, HTMLCanvasElement::MainCanvasOffer offer) {
        if (canvas && canvas->owner() && canvas->owner()->isFrameDocument())
            return false;
        return VeskoNative::setMainCanvasIfNone(canvas, offer);
    };
    host.setCanvasWidth = VeskoNative::setCanvasWidth;
    host.setCanvasHeight = VeskoNative::setCanvasHeight;
    HTMLCanvasElement::setHost(std::move(host));
    HTMLCanvasElement::setBlankImageEncoder([](int width, int height) {
        // The canvas checked the size; the pixels are fully transparent.
        std::vector<unsigned char> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
        return encode_png_data_url(pixels.data(), width, height, false, width, height);
    });
}

// What localStorage and indexedDB need from the runtime: options (absent ones told apart from
// empty ones), the current context's run mode, work directory and network manager; and the
// indexedDB class and the fs object.
class ContextStorageEnvironment : public StorageEnvironment {
public:
    std::optional<std::string> option(std::string_view key) const override
    {
        if (!RuntimeOptions::has(key))
            return std::nullopt;
        return RuntimeOptions::get(key);
    }
    RunMode runMode() const override
    {
        NativeContext* context = NativeContext::current();
        return context ? context->runMode() : RunMode::Web;
    }
    std::string workDirectory() const override { return NativeContext::workDirectory(); }
    Network* network() const override
    {
        NativeContext* context = NativeContext::current();
        return context ? context->network() : nullptr;
    }
};

void installStorageHooks()
{
    static const ContextStorageEnvironment environment;
    StorageEnvironment::install(&environment);
    addTextInputBindingHook();
    addFileSystemBindingHook();
    addIndexedDBBindingHook();
}

// Sound and video: audio interruptions reach scripts as global events, packaged sounds are
// extracted to disk in the package-with-page mode, and videos play in the player's full-screen
// controller.
void installMediaHooks()
{
    MediaSystem::Host host;
    host.sendGlobalEvent
        = [](std::string_view command) { ExternalInterface::sendGlobalEvent(command, nullptr); };
    host.packagedFilePath = [](const std::string& source) -> std::optional<std::string> {
        NativeContext* context = NativeContext::current();
        CacheManager* cache = context ? context->getCacheManager() : nullptr;
        CacheRecord record;
        if (!cache || !cache->getCacheRecord(source, &record) || record.state != CacheStatePackage)
            return std::nullopt;
        return FileSystem::extractPackageFile(record.path);
    };
    MediaSystem::setHost(std::move(host));
    VideoView::setHolderFactory([](VideoView* view) -> std::shared_ptr<VideoHolder> {
        return VideoViewHolder::initWithVideoView(view);
    });
    addMediaBindingHook();
}

// Script WebSockets connect through the current context's socket queue.
void installSocketHooks()
{
    addWebSocketBindingHook();
    WebSocketImpl::setConnector([](const std::string& url, const WebSocketHandshake& handshake,
                                    WebSocketImplBase* bridge) -> std::unique_ptr<WebSocketTransport> {
        auto* context = dynamic_cast<iOSNativeContext*>(NativeContext::current());
        if (!context || !context->socketQueue())
            return nullptr;
        return std::make_unique<VeskoWebSocketIOS>(url, handshake, bridge, *context->socketQueue());
    });
}

// What the periphery needs from the runtime and the player above it. The player is the
// process's one instance; the hooks find it when they run, so they outlive any one player.
void installPlayerHooks()
{
    FPSBoardIos::HostHooks hooks;
    hooks.callNative = [](const std::string& name, const std::string& value) {
        ExternalInterface::callNative(name, value);
    };
    hooks.option = [](std::string_view key) -> std::optional<std::string> {
        if (!RuntimeOptions::has(key))
            return std::nullopt;
        return RuntimeOptions::get(key);
    };
    FPSBoardIos::setHostHooks(std::move(hooks));
    sys_setJSConsoleLogHandler([](const std::string& text) {
        if (auto player = VeskoNativePlayer_ios::existingInstance())
            player->addJSConsoleLog(text);
    });
    sys_setAlertPresenter([]() -> std::shared_ptr<platform::ViewController> {
        auto player = VeskoNativePlayer_ios::existingInstance();
        return player ? player->getViewController() : nullptr;
    });
}

} // namespace

void installRuntimeHooks()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    RuntimeScriptHost::install();
    addCryptoBindingHook();
    wasmslices::addBindingHook();
    installGraphicsHooks();
    installTextHooks();
    installPageHooks();
    installStorageHooks();
    installMediaHooks();
    installSocketHooks();
    // Workers: their threads end with the context that made them.
    addWorkerBindingHook();
    installPlayerHooks();
}

} // namespace vesko
