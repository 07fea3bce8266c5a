/*
 * Computes two process-wide values once, on their first call, and keeps them in function-local
 * statics: a bound for texture allocations scaled from physical memory, and whether the GL
 * renderer's name marks new storage as already zeroed. The base context's snapshot and
 * presented-picture hooks answer empty references.
 */
#include "rt2/graphics/webgl/WebGLRenderingContextBase.h"

#include <algorithm>
#include <cstring>

#include "platform/gl/GLApi.h"
#include "platform/sys/Memory.h"
#include "rt2/graphics/webgl/WebGLObject.h"

namespace vesko {

uint64_t textureAllocationLimit()
{
    static const uint64_t limit = [] {
        constexpr uint64_t MiB = uint64_t(1) << 20;
        const uint64_t physical = platform::physicalMemoryBytes();
        if (!physical)
            return 256 * MiB;
        // For example, 8 GiB of memory gives 512 MiB and 4 GiB gives 256 MiB, while 512 MiB is
        // raised to 64 MiB; unknown memory (0) gives 256 MiB.
        return std::clamp(physical / 16, 64 * MiB, 512 * MiB);
    }();
    return limit;
}

bool newTextureStorageIsZeroed()
{
    // Asked with a context current; every context of the process is on the same driver.
    static const bool zeroed = [] {
        const auto* renderer = reinterpret_cast<const char*>(platform::glApi.getString(GL_RENDERER));
        return renderer && std::strstr(renderer, "llvmpipe");
    }();
    return zeroed;
}

WebGLRenderingContextBase::WebGLRenderingContextBase(
    NativeContext* nativeContext, HTMLCanvasElement* canvas, Type type)
    : RenderingContext(nativeContext, canvas, type)
{
}

WebGLRenderingContextBase::~WebGLRenderingContextBase() = default;

ObjectRef<WebGLTexture> WebGLRenderingContextBase::getSnapshotTexture()
{
    return {};
}

ObjectRef<WebGLTexture> WebGLRenderingContextBase::presentedPicture(bool)
{
    return {};
}

} // namespace vesko
