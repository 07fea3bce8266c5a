// Fuzzes the GLBatch stream decoder on real GL: any words, aimed at a WebGL context, a 2D
// context or an id that names none, with batch objects of every state. The stream runs twice
// (the second time without its own select, as a later stream of a frame does) and the queries
// follow; nothing may crash, read outside the words or leave a record behind.
//
// A device with small limits stands in for the real one: textures, renderbuffers and viewports
// above kLimit are refused as GL refuses sizes beyond its maximum, so canvas and texture sizes
// from the stream never make the allocations of a 16384 x 16384 surface; draws of more than
// kMaxVertices vertices are dropped, as a GPU's watchdog would stop them (a valid draw of two
// billion vertices keeps the software rasteriser busy for minutes, and tells nothing about the
// decoder).
//
// The contexts live for the whole run (making GL contexts would be most of each input's time);
// each input gets a GLBatch of its own, which the contexts join afresh.
#include <GLES2/gl2.h>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gl/EAGLLayer.h"
#include "platform/gl/GLApi.h"
#include "platform/gl/GLPlatform.h"
#include "rt2/core/ObjectRef.h"
#include "rt2/core/gl/ScreenGLContext.h"
#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/core/gl/Shared2dContext.h"
#include "rt2/graphics/canvas2d/CanvasRenderingContext2D.h"
#include "rt2/graphics/glbatch/GLBatch.h"
#include "rt2/graphics/webgl/WebGLHost.h"
#include "rt2/graphics/webgl/WebGLRenderingContext.h"
#include "rt2/script/page/HTMLCanvasElement.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

using namespace vesko;

constexpr GLint kLimit = 256;
constexpr GLsizei kMaxVertices = 4096;

void smallGetIntegerv(GLenum pname, GLint* values)
{
    glGetIntegerv(pname, values);
    switch (pname) {
    case GL_MAX_TEXTURE_SIZE:
    case GL_MAX_CUBE_MAP_TEXTURE_SIZE:
    case GL_MAX_RENDERBUFFER_SIZE:
        values[0] = kLimit;
        break;
    case GL_MAX_VIEWPORT_DIMS:
        values[0] = values[1] = kLimit;
        break;
    default:
        break;
    }
}

bool tooLarge(GLsizei width, GLsizei height)
{
    return width > kLimit || height > kLimit;
}

void smallTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
    GLint border, GLenum format, GLenum type, const void* pixels)
{
    if (!tooLarge(width, height))
        glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}

void smallCopyTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y, GLsizei width,
    GLsizei height, GLint border)
{
    if (!tooLarge(width, height))
        glCopyTexImage2D(target, level, internalFormat, x, y, width, height, border);
}

void smallDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    if (count <= kMaxVertices)
        glDrawArrays(mode, first, count);
}

void smallDrawElements(GLenum mode, GLsizei count, GLenum type, const void* offset)
{
    if (count <= kMaxVertices)
        glDrawElements(mode, count, type, offset);
}

void smallRenderbufferStorage(GLenum target, GLenum internalFormat, GLsizei width, GLsizei height)
{
    if (!tooLarge(width, height))
        glRenderbufferStorage(target, internalFormat, width, height);
}

// The screen, the shared 2D context and the contexts the streams aim at, made once.
struct Device {
    std::shared_ptr<platform::EAGLLayer> layer;
    std::unique_ptr<ScreenGLContext> screen;
    ObjectRef<Shared2dContext> shared2d;
    ObjectRef<HTMLCanvasElement> canvas;
    ObjectRef<WebGLRenderingContext> webgl;
    ObjectRef<CanvasRenderingContext2D> canvas2d;
    ObjectRef<WebGLRenderingContext> bare;

    Device()
    {
        platform::glApi.getIntegerv = smallGetIntegerv;
        platform::glApi.texImage2D = smallTexImage2D;
        platform::glApi.copyTexImage2D = smallCopyTexImage2D;
        platform::glApi.renderbufferStorage = smallRenderbufferStorage;
        platform::glApi.drawArrays = smallDrawArrays;
        platform::glApi.drawElements = smallDrawElements;
        ScreenMetrics::reset();
        ScreenMetrics::setViewGeometry(64, 64, 64, 64, 1.0f);
        ScreenMetrics::setCanvasWidth(64);
        ScreenMetrics::setCanvasHeight(64);
        ScreenMetrics::recompute();
        layer = std::make_shared<platform::EAGLLayer>();
        layer->setBounds(64, 64);
        screen = std::make_unique<ScreenGLContext>();
        screen->renderbufferStorageFromLayer(layer);
        WebGLHost host;
        host.mainGLContext = [this]() -> GLContext* { return screen.get(); };
        WebGLHost::install(std::move(host));
        shared2d = ObjectRef<Shared2dContext>::adopt(
            new Shared2dContext(std::make_unique<GLContext>(screen.get(), GLContext::Type::Shared2d)));
        Canvas2DHost canvas;
        canvas.shared2dContext = [this] { return shared2d.get(); };
        Canvas2DHost::install(std::move(canvas));

        this->canvas = ObjectRef<HTMLCanvasElement>::adopt(new HTMLCanvasElement);
        this->canvas->setWidth(16);
        this->canvas->setHeight(16);
        webgl = ObjectRef<WebGLRenderingContext>::adopt(
            new WebGLRenderingContext(this->canvas.get(), WebGLRenderingContext::kDefaultAttributes));
        canvas2d = ObjectRef<CanvasRenderingContext2D>::adopt(new CanvasRenderingContext2D(nullptr));
        canvas2d->resize(16, 16);
        // A context without a canvas, drawing on the screen.
        bare = ObjectRef<WebGLRenderingContext>::adopt(new WebGLRenderingContext(nullptr, 7, 8, 8));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!platform::glAvailable())
        return 0;
    static Device device;
    if (size < 1)
        return 0;
    const uint8_t control = data[0];
    // The words start at byte 1: the decoder must take views at any alignment.
    const uint8_t* words = data + 1;
    const size_t byteLength = size - 1;
    // The count may claim more words than there are.
    const int64_t count = (control & 1) ? int64_t(byteLength / 4) + (control >> 4) : int64_t(byteLength / 4);

    auto batch = ObjectRef<GLBatch>::adopt(new GLBatch);
    // Ids 1 and 2; 3 for the context without a canvas when asked.
    VESKO_FUZZ_CHECK(batch->getContextBatchId(device.webgl.get()) == 1);
    VESKO_FUZZ_CHECK(batch->getContextBatchId(device.canvas2d.get()) == 2);
    if (control & 2)
        VESKO_FUZZ_CHECK(batch->getContextBatchId(device.bare.get()) == 3);
    {
        // Batch ids 1 to 12: some let go at once (their ids are then lost).
        auto objects = batch->createBatchObjects(12);
        if (control & 4)
            objects.resize(6);

        batch->flushCmd(words, byteLength, count);
        if (control & 8) {
            // Record 1 goes between two streams, as when its context is collected.
            auto other = ObjectRef<GLBatch>::adopt(new GLBatch);
            other->getContextBatchId(device.webgl.get());
            VESKO_FUZZ_CHECK(batch->currentRecord() == nullptr || batch->currentRecord()->id() != 1);
        }
        batch->flushCmd(words, byteLength, count);

        for (const auto& object : objects) {
            GLState::ActiveInfo info;
            batch->getActiveUniform(object.get(), 0, info);
            batch->getUniformLocation(object.get(), "u");
            batch->getProgramParameter(object.get(), GL_LINK_STATUS);
            batch->isTexture(object.get());
            batch->bindBuffer(1 + int(control % 4), GL_ARRAY_BUFFER, object.get());
        }
    }
    VESKO_FUZZ_CHECK(batch->liveBatchObjects() == 0);
    // The 2D context draws what it gathered and goes back to its first state, so that each input
    // starts alike: its clips, saved states and draws would otherwise pile up over the whole run.
    device.canvas2d->reset();
    // The contexts let go of this input's records.
    for (RenderingContext* context : { static_cast<RenderingContext*>(device.webgl.get()),
             static_cast<RenderingContext*>(device.canvas2d.get()),
             static_cast<RenderingContext*>(device.bare.get()) })
        context->setBatchRecord(nullptr);
    VESKO_FUZZ_CHECK(batch->liveContextRecords() == 0);
    VESKO_FUZZ_CHECK(batch->currentRecord() == nullptr);
    return 0;
}
