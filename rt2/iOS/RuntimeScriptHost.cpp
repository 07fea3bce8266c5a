/*
 * Implements the vesko_native host by forwarding each call to where the runtime keeps that state.
 * Calls about a running game go to NativeContext::current() and return null, 0, false or nothing
 * when no context is current. Storage calls go to the process-wide StorageManager whether or not a
 * context exists. Font calls go through FontManager, and font bytes handed in by a page are first
 * written to a file under the work directory. The player's frame interval is reached only if the
 * player singleton already exists.
 */
#include "rt2/iOS/RuntimeScriptHost.h"

#include <string>
#include <vector>

#include "platform/foundation/FileIO.h"
#include "platform/foundation/Paths.h"
#include "rt2/core/Digest.h"
#include "rt2/core/FileUtils.h"
#include "rt2/core/runtime/ExternalInterface.h"
#include "rt2/core/runtime/NativeContext.h"
#include "rt2/graphics/nr/NrEntryPoints.h"
#include "rt2/graphics/text/CanvasFont.h"
#include "rt2/graphics/text/FontManager.h"
#include "rt2/iOS/VeskoNativePlayer_ios.h"
#include "rt2/iOS/iOSNativeContext.h"
#include "rt2/input/Sensors.h"
#include "rt2/net/CacheManager.h"
#include "rt2/script/bindings/native/VeskoNative.h"
#include "rt2/script/page/HTMLCanvasElement.h"
#include "rt2/storage/FileSystem.h"
#include "rt2/storage/StorageManager.h"

namespace {

// Null both when no context is current and when the current one is not an iOSNativeContext, so the
// sensor calls below reach sensors only on the iOS context.
iOSNativeContext* currentContext()
{
    return dynamic_cast<iOSNativeContext*>(vesko::NativeContext::current());
}

} // namespace

void RuntimeScriptHost::install()
{
    // The host is a function-local static that lives for the process; the flag stops a second call
    // from registering the binding hook again.
    static RuntimeScriptHost host;
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    vesko::VeskoNative::setHost(&host);
    vesko::VeskoNative::addBindingHook();
}

vesko::Timers* RuntimeScriptHost::timers()
{
    vesko::NativeContext* context = vesko::NativeContext::current();
    return context ? context->timers() : nullptr;
}

vesko::Network* RuntimeScriptHost::network()
{
    vesko::NativeContext* context = vesko::NativeContext::current();
    return context ? context->network() : nullptr;
}

vesko::VeskoNativeRenderer* RuntimeScriptHost::nativeRenderer()
{
    // The renderer's state is the process's; nrInit marks the context that started it.
    static vesko::NrEntryPoints entryPoints([] {
        // The context is looked up when the callback runs, not when the entry points are built, so
        // it marks whichever context is current at that moment.
        if (vesko::NativeContext* context = vesko::NativeContext::current())
            context->setNativeRendererInitialised(true);
    });
    // One set of entry points serves the whole process, but it is handed out only while a context
    // is current; otherwise callers get null.
    return vesko::NativeContext::current() ? &entryPoints : nullptr;
}

void RuntimeScriptHost::requestReload(std::string_view url)
{
    vesko::NativeContext::requestReload(url);
}

void RuntimeScriptHost::setAnimationInterval(double seconds)
{
    // existingInstance never creates the player, unlike getInstance, so this does nothing before
    // the player exists.
    if (auto player = VeskoNativePlayer_ios::existingInstance())
        player->setAnimationInterval(seconds);
}

double RuntimeScriptHost::performanceNow()
{
    vesko::NativeContext* context = vesko::NativeContext::current();
    // Without a context the clock reads 0 instead of failing.
    return context ? context->performance().now() : 0;
}

void RuntimeScriptHost::sendInfoToPlugin(std::string_view json)
{
    vesko::ExternalInterface::handleJSCall(json);
}

void RuntimeScriptHost::reportStartFailed(std::string_view json)
{
    if (vesko::NativeContext* context = vesko::NativeContext::current())
        context->setState(vesko::NativeContext::State::LoadFailed, json);
}

void RuntimeScriptHost::setGameUrl(std::string_view url)
{
    vesko::NativeContext* context = vesko::NativeContext::current();
    // The cache learns the URL only when a context is current, but storage is initialised with the
    // URL in every case.
    if (vesko::CacheManager* cache = context ? context->getCacheManager() : nullptr)
        cache->setGameUrl(url);
    vesko::StorageManager::init(std::string(url));
}

vesko::HTMLCanvasElement* RuntimeScriptHost::mainCanvas()
{
    vesko::NativeContext* context = vesko::NativeContext::current();
    return context ? context->mainCanvas() : nullptr;
}

void RuntimeScriptHost::setMainCanvas(vesko::HTMLCanvasElement* canvas)
{
    if (vesko::NativeContext* context = vesko::NativeContext::current())
        context->setMainCanvas(canvas);
}

void RuntimeScriptHost::clearCanvasOverlays()
{
    if (vesko::NativeContext* context = vesko::NativeContext::current())
        context->clearCanvasOverlays();
}

void RuntimeScriptHost::addCanvasOverlay(vesko::HTMLCanvasElement* canvas, float left, float top, float width,
    float height, bool pixelated, bool opaque)
{
    vesko::NativeContext* context = vesko::NativeContext::current();
    // A null canvas or a missing context drops the overlay without any report.
    if (!context || !canvas)
        return;
    vesko::NativeContext::CanvasOverlay overlay;
    // The canvas pointer goes into the overlay's handle through reset; the geometry and flags are
    // copied as given, and the context receives the overlay by move.
    overlay.canvas.reset(canvas);
    overlay.left = left;
    overlay.top = top;
    overlay.width = width;
    overlay.height = height;
    overlay.pixelated = pixelated;
    overlay.opaque = opaque;
    context->addCanvasOverlay(std::move(overlay));
}

bool RuntimeScriptHost::nativeRendererInitialised()
{
    vesko::NativeContext* context = vesko::NativeContext::current();
    // False when no context is current.
    return context && context->nativeRendererInitialised();
}

void RuntimeScriptHost::startSensor(int type, int interval)
{
    iOSNativeContext* context = currentContext();
    if (vesko::Sensors* sensors = context ? context->sensors() : nullptr)
        sensors->start(type, interval);
}

void RuntimeScriptHost::stopSensor(int type)
{
    iOSNativeContext* context = currentContext();
    if (vesko::Sensors* sensors = context ? context->sensors() : nullptr)
        sensors->stop(type);
}

// This method and the storage methods below ignore the native context: they go straight to the
// process-wide StorageManager.
std::string RuntimeScriptHost::localStorageKeyList()
{
    return vesko::StorageManager::getItemKeyList();
}

bool RuntimeScriptHost::localStorageSet(const std::string& key, const std::string& value)
{
    return vesko::StorageManager::setItem(key, value);
}

std::string RuntimeScriptHost::localStorageGet(const std::string& key, bool* missing)
{
    return vesko::StorageManager::getItem(key, missing);
}

void RuntimeScriptHost::localStorageRemove(const std::string& key)
{
    vesko::StorageManager::removeItem(key);
}

RuntimeScriptHost::LoadedFont RuntimeScriptHost::loadGameFont(std::string_view path)
{
    LoadedFont font;
    // Extraction yields an empty path when the package has no such file. In that case no load is
    // tried and both the name and the path come back empty.
    font.path = vesko::FileSystem::extractPackageFile(std::string(path));
    if (!font.path.empty())
        font.name = vesko::FontManager::shared().loadFont(font.path);
    return font;
}

std::string RuntimeScriptHost::loadFontFace(std::string_view url)
{
    // A copy of the URL that is already cached is preferred. With none, the URL itself is passed
    // to loadFont.
    std::string file = vesko::FontManager::cachedFile(url);
    return vesko::FontManager::shared().loadFont(file.empty() ? std::string(url) : file);
}

std::string RuntimeScriptHost::loadFontFaceData(std::string_view bytes)
{
    // Larger than any font a game ships; a page cannot fill the disk through this.
    constexpr size_t kMaxFontBytes = 64u << 20;
    // Empty input, a blob over 64 << 20 = 67,108,864 bytes, or no work directory all give the
    // empty string that callers treat as failure.
    const std::string& work = vesko::NativeContext::workDirectory();
    if (bytes.empty() || bytes.size() > kMaxFontBytes || work.empty())
        return {};
    // Named by the digest of the bytes: the same font given twice is one file, and the name
    // says nothing a page chose.
    const std::vector<uint8_t> digest = vesko::computeDigest(
        vesko::DigestAlgorithm::Sha256, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // Each digest byte becomes two lowercase hex digits, for example 0x3c gives "3c". SHA-256's 32
    // bytes therefore make a 64-character file name.
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name;
    for (uint8_t byte : digest) {
        name += kHex[byte >> 4];
        name += kHex[byte & 15];
    }
    // The player's work-directory helper always ends the path with '/', so this gives <work>fonts
    // with no doubled or missing separator.
    const std::string folder = work + "fonts";
    const std::string path = folder + "/" + name + ".font";
    // The file is written with mode 0600 and without a sync. If the directory or the write fails,
    // the result is the empty string.
    if (!platform::Paths::makeDirectories(folder)
        || !platform::writeFileAtomically(path, bytes, 0600, platform::FileSync::No))
        return {};
    // A file of the runtime's own, which the game's font lookups may open like its own files.
    vesko::FileUtils::getInstance().allowGamePath(path);
    // On success the caller gets the file path, not the font's name. If FontManager gives back no
    // name, the result is empty, while the file stays on disk and stays allowed.
    return vesko::FontManager::shared().loadFont(path).empty() ? std::string() : path;
}

double RuntimeScriptHost::textHeight(
    std::string_view font, std::string_view, float size, bool bold, bool italic)
{
    // A selection of its own, as a 2D context would make for this font.
    vesko::CanvasFont selection;
    selection.setFontPath(font);
    return selection.getFontHeight(bold, italic, size);
}

void RuntimeScriptHost::localStorageClear()
{
    vesko::StorageManager::clear();
}

void RuntimeScriptHost::sessionStorageSet(const std::string& key, const std::string& value)
{
    vesko::StorageManager::sessionSetItem(key, value);
}

std::string RuntimeScriptHost::sessionStorageGet(const std::string& key, bool* missing)
{
    return vesko::StorageManager::sessionGetItem(key, missing);
}

void RuntimeScriptHost::sessionStorageRemove(const std::string& key)
{
    vesko::StorageManager::sessionRemoveItem(key);
}

void RuntimeScriptHost::sessionStorageClear()
{
    vesko::StorageManager::sessionClear();
}
