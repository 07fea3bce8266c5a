// The 2D canvas's images, pixel transfer and texture copies.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/gl/GLApi.h"
#include "rt2/core/Log.h"
#include "rt2/core/gl/GLContext.h"
#include "rt2/core/gl/Shared2dContext.h"
#include "rt2/graphics/CanvasRenderTarget.h"
#include "rt2/graphics/Image.h"
#include "rt2/graphics/ImageCodec.h"
#include "rt2/graphics/canvas2d/CanvasRenderingContext2D.h"
#include "rt2/graphics/gl/GLState.h"
#include "rt2/graphics/vg/ImageCommand.h"
#include "rt2/graphics/vg/VectorRenderer.h"
#include "rt2/graphics/webgl/WebGLHost.h"
#include "rt2/graphics/webgl/WebGLObject.h"

namespace vesko {

namespace {

// Scripts may pass any number; coordinates far outside every canvas are all alike, and the
// sizes that decide whether anything is drawn are truncated to integers.
constexpr float kCoordinateLimit = 1.0e8f;

// NaN becomes 0 and infinities clamp to the limit, so sanitize(+inf) gives 1e8. The drawing paths
// here reject non-finite arguments first, so for them only huge finite values are clamped.
float sanitize(float value)
{
    if (std::isnan(value))
        return 0;
    return std::clamp(value, -kCoordinateLimit, kCoordinateLimit);
}

// Folds isfinite over every argument; an empty pack yields true.
template <typename... Values> bool allFinite(Values... values)
{
    return (std::isfinite(values) && ...);
}

// The canvas keeps premultiplied pixels; scripts see and give straight ones, rounded both ways.
void unpremultiply(uint8_t* pixels, size_t count)
{
    // Each pixel is four bytes, with alpha at index 3. For example, a = 128 and a colour of 64
    // gives (64*255 + 64) / 128 = 128. A colour above its alpha would exceed 255, so the result is
    // capped. Alpha 0 gives black, since a transparent premultiplied pixel keeps no colour.
    for (size_t i = 0; i < count; ++i, pixels += 4) {
        const unsigned a = pixels[3];
        if (a == 255)
            continue;
        for (int c = 0; c < 3; ++c)
            pixels[c] = a == 0 ? 0 : static_cast<uint8_t>(std::min(255u, (pixels[c] * 255u + a / 2) / a));
    }
}

void premultiply(uint8_t* pixels, size_t count)
{
    // Rounds to nearest: a colour of 255 at a = 128 gives (255*128 + 127) / 255 = 128. Fully
    // opaque pixels are skipped unchanged.
    for (size_t i = 0; i < count; ++i, pixels += 4) {
        const unsigned a = pixels[3];
        if (a == 255)
            continue;
        for (int c = 0; c < 3; ++c)
            pixels[c] = static_cast<uint8_t>((pixels[c] * a + 127) / 255);
    }
}

// Whether a size leaves nothing to draw: zero (a sanitized NaN too). Sizes below one pixel
// still draw, partly covering the pixels they touch.
bool isEmptySize(float value)
{
    // Written as a negated comparison so that NaN, for which every comparison is false, also
    // counts as empty.
    return !(std::fabs(value) > 0.0f);
}

} // namespace

// ---- Images ----

void CanvasRenderingContext2D::queueQuad(ObjectRef<Image> image, ObjectRef<WebGLTexture> texture,
    int ownTexture, float u0, float v0, float u1, float v1, float dx, float dy, float dw, float dh)
{
    // Negative sizes are flipped onto the positive side without touching the texture coordinates,
    // so the image is not mirrored. For example, dx = 10 and dw = -4 become dx = 6 and dw = 4.
    if (dw < 0) {
        dx += dw;
        dw = -dw;
    }
    if (dh < 0) {
        dy += dh;
        dh = -dh;
    }
    // clear takes away everything the image covers, whatever its pixels.
    if (m_state.composite == kClearOperation) {
        m_renderer->clearRect(dx, dy, dw, dh);
        return;
    }
    // Each corner is mapped by the affine transform (a, b, c, d, e, f) into device space and
    // carries its texture coordinate. The clear shortcut above runs before this and takes
    // untransformed coordinates.
    const auto& t = m_state.transform;
    auto corner = [&t](float x, float y, float u, float v) {
        return VgVertex { t[0] * x + t[2] * y + t[4], t[1] * x + t[3] * y + t[5], u, v };
    };
    auto command = std::make_unique<ImageCommand>();
    command->texture = ownTexture;
    command->image = std::move(image);
    command->textureObject = std::move(texture);
    // A disabled imageSmoothing picks nearest sampling.
    command->nearest = !m_state.imageSmoothing;
    const float left = dx, top = dy, right = dx + dw, bottom = dy + dh;
    // The corners go bottom-left, top-left, bottom-right, top-right, with v0 at the top edge and
    // v1 at the bottom.
    command->vertices = { corner(left, bottom, u0, v1), corner(left, top, u0, v0),
        corner(right, bottom, u1, v1), corner(right, top, u1, v0) };
    m_renderer->queueImage(std::move(command));
}

void CanvasRenderingContext2D::drawImage(Image* image, float dx, float dy)
{
    if (!image) {
        logPrint(LOG_ERROR, "nativeDrawImage: image is null");
        return;
    }
    // An image with no pixels draws nothing. Otherwise the whole image is drawn at its natural
    // size through the nine-argument overload.
    if (image->width() <= 0 || image->height() <= 0)
        return;
    const float w = float(image->width()), h = float(image->height());
    drawImage(image, 0, 0, w, h, dx, dy, w, h);
}

void CanvasRenderingContext2D::drawImage(Image* image, float dx, float dy, float dw, float dh)
{
    if (!image) {
        logPrint(LOG_ERROR, "nativeDrawImage: image is null");
        return;
    }
    // Rejected here as well as in the full overload. A zero or NaN destination size, or an empty
    // image, returns before the source rectangle is built.
    if (isEmptySize(sanitize(dw)) || isEmptySize(sanitize(dh)) || image->width() <= 0 || image->height() <= 0)
        return;
    drawImage(image, 0, 0, float(image->width()), float(image->height()), dx, dy, dw, dh);
}

void CanvasRenderingContext2D::drawImage(
    Image* image, float sx, float sy, float sw, float sh, float dx, float dy, float dw, float dh)
{
    if (!image) {
        logPrint(LOG_ERROR, "nativeDrawImage: image is null");
        return;
    }
    // Any infinite or NaN coordinate drops the whole call, before sanitize runs.
    if (!allFinite(sx, sy, sw, sh, dx, dy, dw, dh))
        return;
    sx = sanitize(sx), sy = sanitize(sy), sw = sanitize(sw), sh = sanitize(sh);
    dx = sanitize(dx), dy = sanitize(dy), dw = sanitize(dw), dh = sanitize(dh);
    if (isEmptySize(sw) || isEmptySize(sh) || isEmptySize(dw) || isEmptySize(dh))
        return;
    // A call that passes the size checks still draws nothing when the context is unusable, the
    // image is empty, or touchesTarget rejects the destination rectangle.
    if (!isUsable() || image->width() <= 0 || image->height() <= 0 || !touchesTarget(dx, dy, dw, dh))
        return;
    const float w = float(image->width()), h = float(image->height());
    // A negative source size is turned into its positive span. For example, sx = 10 and sw = -4
    // give left = 6 and a width of 4. Dividing by the image size turns the span into texture
    // coordinates: with a 100-pixel-wide image, u0 = 0.06 and u1 = 0.10.
    const float left = sw < 0 ? sx + sw : sx;
    const float top = sh < 0 ? sy + sh : sy;
    // The frame must be open before the command is queued into the renderer.
    beginFrameIfNeeded();
    queueQuad(ObjectRef<Image>(image), nullptr, -1, left / w, top / h, (left + std::fabs(sw)) / w,
        (top + std::fabs(sh)) / h, dx, dy, dw, dh);
}

void CanvasRenderingContext2D::drawCanvas(HTMLCanvasElement* canvas, float dx, float dy)
{
    if (!canvas)
        return;
    // No check is made here; the nine-argument overload rejects empty canvases and bad
    // coordinates.
    const float w = float(canvas->width()), h = float(canvas->height());
    drawCanvas(canvas, 0, 0, w, h, dx, dy, w, h);
}

void CanvasRenderingContext2D::drawCanvas(HTMLCanvasElement* canvas, float dx, float dy, float dw, float dh)
{
    if (!canvas)
        return;
    drawCanvas(canvas, 0, 0, float(canvas->width()), float(canvas->height()), dx, dy, dw, dh);
}

void CanvasRenderingContext2D::drawCanvas(
    HTMLCanvasElement* canvas, float sx, float sy, float sw, float sh, float dx, float dy, float dw, float dh)
{
    if (!canvas || !isUsable() || !allFinite(sx, sy, sw, sh, dx, dy, dw, dh))
        return;
    sx = sanitize(sx), sy = sanitize(sy), sw = sanitize(sw), sh = sanitize(sh);
    dx = sanitize(dx), dy = sanitize(dy), dw = sanitize(dw), dh = sanitize(dh);
    if (isEmptySize(sw) || isEmptySize(sh) || isEmptySize(dw) || isEmptySize(dh))
        return;
    if (canvas->width() <= 0 || canvas->height() <= 0 || !touchesTarget(dx, dy, dw, dh))
        return;
    // The source context is looked up from the canvas element; a canvas that never got a context
    // has none.
    RenderingContext* source = RenderingContext::of(canvas);
    if (!source) {
        // A canvas without a context is transparent: only the operations that keep nothing
        // where the source is transparent change the destination.
        if (clearsUncovered(m_state.composite))
            clearRect(static_cast<int>(dx), static_cast<int>(dy), static_cast<int>(dw), static_cast<int>(dh));
        return;
    }
    // Holds a reference to the source context while its snapshot is taken.
    ObjectRef<RenderingContext> keep(source);
    ObjectRef<WebGLTexture> snapshot = source->getSnapshotTexture();
    // The source made its own GL context current.
    makeCurrent();
    if (!snapshot)
        return;
    const float w = float(canvas->width()), h = float(canvas->height());
    // The same source normalisation as drawImage, here against the source canvas's size.
    const float left = sw < 0 ? sx + sw : sx;
    const float top = sh < 0 ? sy + sh : sy;
    beginFrameIfNeeded();
    queueQuad(nullptr, std::move(snapshot), -1, left / w, top / h, (left + std::fabs(sw)) / w,
        (top + std::fabs(sh)) / h, dx, dy, dw, dh);
}

// ---- Pixel transfer ----

void CanvasRenderingContext2D::putImageData(const uint8_t* bytes, size_t length, int width, int height,
    int dx, int dy, int dirtyX, int dirtyY, int dirtyWidth, int dirtyHeight)
{
    // Nothing is written for a null pointer, a non-positive size or an unusable context.
    if (!isUsable() || !bytes || width <= 0 || height <= 0)
        return;
    const int limit = getMaxTextureSize();
    // A limit of 0 or below from getMaxTextureSize is ignored; kMaxSide still applies.
    if (width > kMaxSide || height > kMaxSide || (limit > 0 && (width > limit || height > limit))) {
        logPrint(LOG_ERROR, "putImageData: %dx%d pixels exceed the texture limit", width, height);
        return;
    }
    // Dividing instead of multiplying avoids overflow in width*height*4. For example, a 100x50
    // block needs 20000 bytes: 19999 bytes give 19999/4/100 = 49 < 50, so the call is refused.
    if (length / 4 / static_cast<size_t>(width) < static_cast<size_t>(height)) {
        logPrint(LOG_ERROR, "putImageData: %zu bytes for %dx%d pixels", length, width, height);
        return;
    }
    // The dirty rectangle, normalised and clipped to the pixel block (in 64 bits: scripts pass
    // any integers).
    int64_t x0 = dirtyX, y0 = dirtyY, x1 = int64_t(dirtyX) + dirtyWidth, y1 = int64_t(dirtyY) + dirtyHeight;
    // A negative dirty size is turned into its span. For example, dirtyX = 10 and dirtyWidth = -5
    // give the columns 5 to 10.
    if (x1 < x0)
        std::swap(x0, x1);
    if (y1 < y0)
        std::swap(y0, y1);
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, width);
    y1 = std::min<int64_t>(y1, height);
    if (x1 <= x0 || y1 <= y0)
        return;
    // The pixels replace the canvas's own, whatever the transform, clip, alpha and composite:
    // everything drawn before goes first, then the block is written into the canvas texture.
    const int64_t left = std::max<int64_t>(int64_t(dx) + x0, 0);
    const int64_t top = std::max<int64_t>(int64_t(dy) + y0, 0);
    const int64_t right = std::min<int64_t>(int64_t(dx) + x1, m_target->width());
    const int64_t bottom = std::min<int64_t>(int64_t(dy) + y1, m_target->height());
    if (right <= left || bottom <= top)
        return;
    const size_t rowWidth = size_t(right - left);
    const size_t rows = size_t(bottom - top);
    std::vector<uint8_t> pixels(rowWidth * rows * 4);
    for (size_t row = 0; row < rows; ++row) {
        // Because left is at least dx + x0 and at most dx + x1, every source row and column read
        // here lies inside the caller's width x height block.
        const size_t sourceRow = size_t(top - dy) + row;
        const size_t sourceColumn = size_t(left - dx);
        std::memcpy(pixels.data() + row * rowWidth * 4,
            bytes + (sourceRow * size_t(width) + sourceColumn) * 4, rowWidth * 4);
    }
    // Script pixels are straight, but the canvas texture holds premultiplied ones.
    premultiply(pixels.data(), rowWidth * rows);
    makeCurrent();
    // Queued drawing is flushed first; otherwise it would land on top of the written pixels at the
    // frame's end.
    endFrame(true);
    GLState::activeTexture(GL_TEXTURE0);
    GLState::bindTexture(GL_TEXTURE_2D, m_target->colorTexture());
    // Rows are 4*rowWidth bytes, always a multiple of 4, so the upload reads them tightly packed.
    GLState::pixelStorei(GL_UNPACK_ALIGNMENT, 4);
    platform::glApi.texSubImage2D(GL_TEXTURE_2D, 0, GLint(left), GLint(top), GLsizei(rowWidth), GLsizei(rows),
        GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    GLState::bindTexture(GL_TEXTURE_2D, 0);
    // The cached snapshot no longer matches the texture, and the canvas has a new picture to show.
    m_snapshotValid = false;
    m_newPicture = true;
    m_changedSincePresent = true;
}

// The rectangle is not validated here. Callers check that out holds width*height*4 bytes and that
// both sides are positive.
void CanvasRenderingContext2D::readPixels(int x, int y, int width, int height, uint8_t* out)
{
    makeCurrent();
    endFrame(true);
    // Pending drawing is finished and submitted before the framebuffer is read.
    platform::glApi.flush();
    const int64_t targetWidth = m_target->width(), targetHeight = m_target->height();
    const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(x) + width, targetWidth);
    const int64_t y1 = std::min<int64_t>(int64_t(y) + height, targetHeight);
    // out is tightly packed at 4 bytes per pixel, so pack alignment 4 is set for the read. The
    // previous value is restored at the end, or taken as 4 when there is no GLState.
    const GLint pack = GLState::current() ? GLState::current()->packAlignment() : 4;
    if (pack != 4)
        GLState::pixelStorei(GL_PACK_ALIGNMENT, 4);
    // A rectangle wholly inside the target is read in one call straight into out.
    if (x0 == x && y0 == y && x1 == int64_t(x) + width && y1 == int64_t(y) + height) {
        platform::glApi.readPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out);
    } else {
        // GL leaves pixels outside the framebuffer undefined: read the part inside and leave
        // the rest transparent.
        const size_t rowBytes = size_t(width) * 4;
        std::memset(out, 0, rowBytes * size_t(height));
        if (x1 > x0 && y1 > y0) {
            const size_t partWidth = size_t(x1 - x0), partHeight = size_t(y1 - y0);
            std::vector<uint8_t> part(partWidth * partHeight * 4);
            platform::glApi.readPixels(GLint(x0), GLint(y0), GLsizei(partWidth), GLsizei(partHeight), GL_RGBA,
                GL_UNSIGNED_BYTE, part.data());
            for (size_t row = 0; row < partHeight; ++row) {
                // Each row read is placed at its offset inside out. For example, x = -2 and x0 = 0
                // put it 2 pixels (8 bytes) into the row.
                uint8_t* destination = out + (size_t(y0 - y) + row) * rowBytes + size_t(x0 - x) * 4;
                std::memcpy(destination, part.data() + row * partWidth * 4, partWidth * 4);
            }
        }
    }
    if (pack != 4)
        GLState::pixelStorei(GL_PACK_ALIGNMENT, pack);
}

bool CanvasRenderingContext2D::getImageData(int x, int y, int width, int height, uint8_t* out, size_t length)
{
    // Returns false, and leaves out untouched, for a refused size or buffer.
    if (!isUsable() || !out || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return false;
    // The same overflow-free length check as putImageData.
    if (length / 4 / static_cast<size_t>(width) < static_cast<size_t>(height)) {
        logPrint(LOG_ERROR, "getImageData: %zu bytes for %dx%d pixels", length, width, height);
        return false;
    }
    readPixels(x, y, width, height, out);
    // Pixels are read premultiplied and handed to the script straight.
    unpremultiply(out, size_t(width) * size_t(height));
    return true;
}

std::string CanvasRenderingContext2D::toDataURL()
{
    if (!isUsable())
        return {};
    const int width = m_target->width(), height = m_target->height();
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    // The whole target is read, then unpremultiplied before the PNG is encoded.
    readPixels(0, 0, width, height, pixels.data());
    unpremultiply(pixels.data(), size_t(width) * size_t(height));
    return encode_png_data_url(pixels.data(), width, height, false, width, height);
}

std::string CanvasRenderingContext2D::toJpegDataURL(float quality)
{
    if (!isUsable())
        return {};
    const int width = m_target->width(), height = m_target->height();
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    // Premultiplied, as a browser encodes: translucent pixels come out over black.
    readPixels(0, 0, width, height, pixels.data());
    return encode_jpeg_data_url(pixels.data(), width, height, quality);
}

std::string CanvasRenderingContext2D::toTempFilePathSync(
    int x, int y, int width, int height, int destWidth, int destHeight, bool jpeg, float quality)
{
    if (!isUsable())
        return {};
    // Each of the four sizes must be in the range 1 to kMaxSide.
    auto sideOk = [](int side) { return side > 0 && side <= kMaxSide; };
    if (!sideOk(width) || !sideOk(height) || !sideOk(destWidth) || !sideOk(destHeight)) {
        logPrint(LOG_ERROR, "toTempFilePathSync: refused sizes %dx%d to %dx%d", width, height, destWidth,
            destHeight);
        return {};
    }
    std::string diskPath;
    std::string scriptPath;
    // On success, makeTempImageFile fills diskPath, where the file is written, and scriptPath, the
    // path returned to the script.
    if (!WebGLHost::makeTempImageFile(width, height, destWidth, destHeight, jpeg, diskPath, scriptPath))
        return {};
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    // The region may reach outside the canvas; readPixels leaves those pixels transparent.
    readPixels(x, y, width, height, pixels.data());
    if (!save_image_file(
            diskPath.c_str(), pixels.data(), width, height, false, destWidth, destHeight, 4, quality, jpeg)) {
        // A failed save removes whatever was written at diskPath, and an empty path is returned.
        std::remove(diskPath.c_str());
        return {};
    }
    return scriptPath;
}

// ---- Texture copies ----

void CanvasRenderingContext2D::copyToTexture(GLuint texture, GLenum target, GLint level, GLenum)
{
    if (!isUsable())
        return;
    makeCurrent();
    endFrame(true);
    // The target's framebuffer is bound with the canvas texture attached: a straight copy keeps
    // the canvas's orientation (row 0 is the top row, at texture coordinate 0).
    const GLenum bindTarget = GLState::cubeFaceToCubeMap(target);
    GLState::activeTexture(GL_TEXTURE0);
    // The texture is bound under the target cubeFaceToCubeMap returns for target, then unbound
    // after the copy.
    GLState::bindTexture(bindTarget, texture);
    // Copies the whole target from the origin of the bound framebuffer into texture level `level`,
    // replacing its storage.
    platform::glApi.copyTexImage2D(target, level, GL_RGBA, 0, 0, m_target->width(), m_target->height(), 0);
    GLState::bindTexture(bindTarget, 0);
    platform::glApi.flush();
}

void CanvasRenderingContext2D::copySubImage(
    GLuint texture, GLenum target, GLint level, GLint xOffset, GLint yOffset)
{
    if (!isUsable())
        return;
    makeCurrent();
    endFrame(true);
    const GLenum bindTarget = GLState::cubeFaceToCubeMap(target);
    GLState::activeTexture(GL_TEXTURE0);
    GLState::bindTexture(bindTarget, texture);
    // Unlike copyToTexture, this writes into existing storage at the given offsets, which must
    // leave room for the whole target.
    platform::glApi.copyTexSubImage2D(
        target, level, xOffset, yOffset, 0, 0, m_target->width(), m_target->height());
    GLState::bindTexture(bindTarget, 0);
    platform::glApi.flush();
}

void CanvasRenderingContext2D::copyRegionToTexture(GLuint texture, int x, int y, int width, int height)
{
    if (!isUsable() || !texture)
        return;
    // The region is clipped to the target. For example, x = -5 and width = 20 on a 100-wide target
    // give left 0 and right 15. Clamping right to at least left keeps it from passing below left.
    const int left = std::clamp(x, 0, m_target->width());
    const int top = std::clamp(y, 0, m_target->height());
    const int right
        = static_cast<int>(std::clamp(int64_t(x) + width, int64_t(left), int64_t(m_target->width())));
    const int bottom
        = static_cast<int>(std::clamp(int64_t(y) + height, int64_t(top), int64_t(m_target->height())));
    if (right <= left || bottom <= top)
        return;
    makeCurrent();
    endFrame(true);
    // Rows from the top are the framebuffer's rows from 0, as in the canvas's texture.
    GLState::activeTexture(GL_TEXTURE0);
    GLState::bindTexture(GL_TEXTURE_2D, texture);
    // The clipped region lands at the same position in the texture as in the canvas.
    platform::glApi.copyTexSubImage2D(GL_TEXTURE_2D, 0, left, top, left, top, right - left, bottom - top);
    GLState::bindTexture(GL_TEXTURE_2D, 0);
    platform::glApi.flush();
}

// A 2D canvas keeps its pixels: the screen takes a copy only when it shows the canvas.
ObjectRef<WebGLTexture> CanvasRenderingContext2D::presentedPicture(bool shown)
{
    // The flag is cleared even when the canvas is not shown.
    m_newPicture = false;
    if (!shown)
        return {};
    return getSnapshotTexture();
}

ObjectRef<WebGLTexture> CanvasRenderingContext2D::getSnapshotTexture()
{
    if (!isUsable())
        return {};
    // The snapshot is rebuilt only after it has been invalidated, as putImageData and
    // renderToTexture do, or when none exists yet.
    if (!m_snapshotValid || !m_snapshot) {
        makeCurrent();
        auto texture
            = ObjectRef<WebGLTexture>::adopt(new WebGLTexture(nativeContext(), GLState::genTexture()));
        GLState::activeTexture(GL_TEXTURE0);
        GLState::bindTexture(GL_TEXTURE_2D, texture->name());
        // Linear filtering and clamped edges are set before the copy fills the texture.
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        GLState::bindTexture(GL_TEXTURE_2D, 0);
        if (m_layers.empty()) {
            copyToTexture(texture->name(), GL_TEXTURE_2D, 0, GL_RGBA);
        } else {
            // Open layers are not shown: the picture is the target below them, and what the
            // innermost layer recorded goes to that layer first.
            endFrame(false);
            // The bottom target is swapped in temporarily so copyToTexture reads from it, then
            // swapped back. makeCurrent then follows for the restored target.
            std::swap(m_target, m_layers.front());
            copyToTexture(texture->name(), GL_TEXTURE_2D, 0, GL_RGBA);
            std::swap(m_target, m_layers.front());
            makeCurrent();
        }
        // Records the level's size on the texture object.
        texture->setLevelSize(GL_TEXTURE_2D, 0, m_target->width(), m_target->height());
        m_snapshot = std::move(texture);
        m_snapshotValid = true;
        ++m_snapshotCopies;
    }
    return m_snapshot;
}

ObjectRef<WebGLTexture> CanvasRenderingContext2D::renderToTexture(WebGLTexture* reuse)
{
    // Without a usable context, reuse is handed back wrapped, unchanged.
    if (!isUsable())
        return ObjectRef<WebGLTexture>(reuse);
    makeCurrent();
    // A deleted texture object has no name left to draw into: it is replaced.
    if (reuse && reuse->name() == 0)
        reuse = nullptr;
    // The target draws into the reused texture, so the frame's end renders the canvas into it.
    if (reuse)
        m_target->adoptColorTexture(reuse->name());
    endFrame(true);
    // Runs before the texture is released, so m_drawingTexture holds no name the target gives
    // away.
    forgetDrawingTexture();
    const int width = m_target->width(), height = m_target->height();
    const GLuint texture = m_target->releaseColorTexture();
    // The texture is read by another context of the share group.
    platform::glApi.flush();
    // What the canvas showed is gone with the texture.
    m_snapshotValid = false;
    m_newPicture = true;
    // Neither a released texture nor a reused one means there is nothing to return.
    if (!texture && !reuse)
        return {};
    ObjectRef<WebGLTexture> result(reuse);
    // Without reuse, a new object takes ownership of the released texture name.
    if (!result)
        result = ObjectRef<WebGLTexture>::adopt(new WebGLTexture(nativeContext(), texture));
    result->setLevelSize(GL_TEXTURE_2D, 0, width, height);
    return result;
}

ObjectRef<WebGLTexture> CanvasRenderingContext2D::drawingTexture()
{
    // Not available while layers are open.
    if (!isUsable() || !m_layers.empty())
        return {};
    makeCurrent();
    // Built now when it was not (or resized): the texture exists from the target's first build.
    m_target->rebuild();
    const GLuint texture = m_target->colorTexture();
    if (!texture)
        return {};
    // A rebuild may give the target a new texture name, so a stale wrapper is replaced.
    if (!m_drawingTexture || m_drawingTexture->name() != texture) {
        forgetDrawingTexture();
        m_drawingTexture = ObjectRef<WebGLTexture>::adopt(new WebGLTexture(nativeContext(), texture));
    }
    m_drawingTexture->setLevelSize(GL_TEXTURE_2D, 0, m_target->width(), m_target->height());
    return m_drawingTexture;
}

void CanvasRenderingContext2D::forgetDrawingTexture()
{
    // The name goes to 0 first, so that the object never deletes the texture the target owns.
    if (m_drawingTexture)
        m_drawingTexture->setName(0);
    m_drawingTexture = nullptr;
}

} // namespace vesko
