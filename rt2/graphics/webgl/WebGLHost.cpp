#include "rt2/graphics/webgl/WebGLHost.h"

#include <utility>

namespace vesko {

namespace {

WebGLHost& installed()
{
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

ImageCache* WebGLHost::currentImageCache()
{
    const auto& host = installed();
    return host.imageCache ? host.imageCache() : nullptr;
}

} // namespace vesko
