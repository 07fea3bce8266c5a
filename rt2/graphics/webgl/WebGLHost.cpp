/*
 * Keeps one process-wide WebGLHost, the callback table the runtime installs, and answers through
 * it. install replaces the whole table. Each current accessor returns its default when its
 * callback is empty: null, or RunMode::Web.
 */
#include "rt2/graphics/webgl/WebGLHost.h"

#include <utility>

#include "rt2/core/Log.h"

namespace vesko {

namespace {

WebGLHost& installed()
{
    // Made on first use and never deleted, so it stays valid through static destruction.
    static auto* host = new WebGLHost;
    return *host;
}

} // namespace

void WebGLHost::install(WebGLHost host)
{
    installed() = std::move(host);
}

const WebGLHost& WebGLHost::get()
{
    return installed();
}

GLContext* WebGLHost::mainContext()
{
    const auto& host = installed();
    return host.mainGLContext ? host.mainGLContext() : nullptr;
}

RunMode WebGLHost::currentRunMode()
{
    const auto& host = installed();
    return host.runMode ? host.runMode() : RunMode::Web;
}

NativeContext* WebGLHost::currentNativeContext()
{
    const auto& host = installed();
    return host.nativeContext ? host.nativeContext() : nullptr;
}

bool WebGLHost::makeTempImageFile(int width, int height, int destWidth, int destHeight, bool jpeg,
    std::string& diskPath, std::string& scriptPath)
{
    // The product is taken in 64 bits so it cannot overflow: 4096 x 4096 = 16777216 passes, 4097 x
    // 4096 fails.
    auto fits = [](int w, int h) { return w > 0 && h > 0 && int64_t(w) * h <= kMaxTempImagePixels; };
    if (!fits(width, height) || !fits(destWidth, destHeight)) {
        // Logs only when the sizes are too large; zero or negative sizes fail without a message.
        if (width > 0 && height > 0 && destWidth > 0 && destHeight > 0)
            logPrint(LOG_ERROR, "Canvas area exceeds the maximum limit (width * height > %lld).",
                static_cast<long long>(kMaxTempImagePixels));
        return false;
    }
    const auto& host = installed();
    // False when no makeTempFilePath is installed.
    return host.makeTempFilePath && host.makeTempFilePath(jpeg ? ".jpg" : ".png", diskPath, scriptPath);
}

ImageCache* WebGLHost::currentImageCache()
{
    const auto& host = installed();
    return host.imageCache ? host.imageCache() : nullptr;
}

} // namespace vesko
