// Image decoding and texture upload of a 2048 x 2048 PNG: the runtime's paths beside the raw
// library calls they are made of.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <stb_image.h>
#include <vector>

#include "platform/gl/GLPlatform.h"
#include "rt2/core/gl/GLContext.h"
#include "rt2/graphics/Image.h"
#include "rt2/graphics/ImageCache.h"
#include "rt2/graphics/ImageCodec.h"
#include "rt2/graphics/TextureRecord.h"
#include "rt2/graphics/gl/GLState.h"

namespace {

constexpr int kSize = 2048;

// A PNG with enough variation to be a fair decode (gradients and a little noise).
const std::vector<unsigned char>& png()
{
    static const std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> rgba(size_t(kSize) * kSize * 4);
        unsigned seed = 12345;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                seed = seed * 1103515245u + 12345u;
                unsigned char* p = &rgba[(size_t(y) * kSize + x) * 4];
                p[0] = static_cast<unsigned char>(x / 8);
                p[1] = static_cast<unsigned char>(y / 8);
                p[2] = static_cast<unsigned char>((x + y) / 16 + (seed >> 28));
                p[3] = static_cast<unsigned char>(255 - (seed >> 29));
            }
        size_t size = 0;
        unsigned char* encoded = vesko::encode_png_to_memory(false, rgba.data(), kSize, kSize, &size);
        std::vector<unsigned char> out(encoded, encoded + size);
        free(encoded);
        return out;
    }();
    return bytes;
}

// One GL context for the upload benchmarks.
vesko::GLContext* glContext()
{
    static std::unique_ptr<vesko::GLContext> context = [] {
        return platform::glAvailable()
            ? std::make_unique<vesko::GLContext>(nullptr, vesko::GLContext::Type::MainScreen)
            : nullptr;
    }();
    if (context)
        context->makeCurrent();
    return context.get();
}

void BM_RawStbDecode(benchmark::State& state)
{
    const auto& bytes = png();
    for (auto _ : state) {
        int w, h, c;
        unsigned char* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &c, 4);
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
}
BENCHMARK(BM_RawStbDecode)->Unit(benchmark::kMillisecond);

void BM_DecodeImageData(benchmark::State& state)
{
    const auto& bytes = png();
    bool premultiply = state.range(0) != 0;
    for (auto _ : state) {
        int w, h;
        unsigned char* pixels = vesko::decode_image_data(
            bytes.data(), bytes.size(), &w, &h, GL_UNSIGNED_BYTE, 4, premultiply, false);
        benchmark::DoNotOptimize(pixels);
        free(pixels);
    }
    state.SetLabel(premultiply ? "premultiplied" : "as stored");
}
BENCHMARK(BM_DecodeImageData)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PngFallbackDecode(benchmark::State& state)
{
    const auto& bytes = png();
    for (auto _ : state) {
        int w, h;
        unsigned char* pixels = vesko::decode_png_fallback(bytes.data(), bytes.size(), &w, &h, 4);
        benchmark::DoNotOptimize(pixels);
        free(pixels);
    }
}
BENCHMARK(BM_PngFallbackDecode)->Unit(benchmark::kMillisecond);

void BM_RawGLUpload(benchmark::State& state)
{
    if (!glContext()) {
        state.SkipWithError("no GL");
        return;
    }
    int w, h, c;
    unsigned char* pixels = stbi_load_from_memory(png().data(), int(png().size()), &w, &h, &c, 4);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    for (auto _ : state) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        glFinish();
    }
    glDeleteTextures(1, &texture);
    stbi_image_free(pixels);
}
BENCHMARK(BM_RawGLUpload)->Unit(benchmark::kMillisecond);

// The texture manager's image upload: decode from the image's encoded bytes, then upload.
void BM_DecodeAndUpload(benchmark::State& state)
{
    if (!glContext()) {
        state.SkipWithError("no GL");
        return;
    }
    auto* image = new vesko::Image();
    image->loadFromMemory(png().data(), png().size());
    vesko::ImageCache cache;
    vesko::TextureRecord texture;
    texture.name = vesko::GLState::genTexture();
    cache.addTexture(&texture);
    vesko::GLState::bindTexture(GL_TEXTURE_2D, texture.name);
    cache.setBoundTexture(&texture);
    for (auto _ : state) {
        cache.texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image, true, false);
        glFinish();
    }
    cache.removeTexture(&texture);
    vesko::GLState::deleteTexture(texture.name);
    image->release();
}
BENCHMARK(BM_DecodeAndUpload)->Unit(benchmark::kMillisecond);

void BM_EncodePng(benchmark::State& state)
{
    int w, h, c;
    unsigned char* pixels = stbi_load_from_memory(png().data(), int(png().size()), &w, &h, &c, 4);
    for (auto _ : state) {
        size_t size = 0;
        unsigned char* encoded = vesko::encode_png_to_memory(false, pixels, w, h, &size);
        benchmark::DoNotOptimize(encoded);
        free(encoded);
    }
    stbi_image_free(pixels);
}
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond);

} // namespace
