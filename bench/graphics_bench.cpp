// Image decoding and texture upload of a 2048 x 2048 PNG: the runtime's paths beside the raw
// library calls they are made of. PNG encoding (what toDataURL pays) of that picture and of a
// 96 x 96 canvas of flat squares, beside libpng with its default settings (every filter tried
// on each row, zlib level 6) in the same run; goal: half its time or less on both.
#include <GLES2/gl2.h>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <png.h>
#include <stb_image.h>
#include <vector>

#include "bench/BenchMain.h"
#include "platform/gl/GLPlatform.h"
#include "rt2/core/gl/GLContext.h"
#include "rt2/graphics/Image.h"
#include "rt2/graphics/ImageCache.h"
#include "rt2/graphics/ImageCodec.h"
#include "rt2/graphics/TextureRecord.h"
#include "rt2/graphics/gl/GLState.h"

namespace {

// Side length in pixels of the generated picture: its RGBA buffer is 2048 * 2048 * 4 = 16,777,216
// bytes before encoding.
constexpr int kSize = 2048;

// A PNG with enough variation to be a fair decode (gradients and a little noise).
const std::vector<unsigned char>& png()
{
    // Built once by a function-local static, so every benchmark decodes the same bytes and the
    // encode that makes them stays outside any timed loop.
    static const std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> rgba(size_t(kSize) * kSize * 4);
        // A fixed seed makes the noise identical from run to run, so decode times of separate runs
        // compare.
        unsigned seed = 12345;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                // Unsigned arithmetic wraps modulo 2^32; only the top bits of the seed are used
                // below.
                seed = seed * 1103515245u + 12345u;
                unsigned char* p = &rgba[(size_t(y) * kSize + x) * 4];
                // Red rises by one every 8 columns (x = 2047 gives 255) and green likewise by
                // rows. Blue adds the top 4 seed bits (0..15) to a diagonal ramp that reaches 255,
                // so the cast wraps values above 255. Alpha subtracts the top 3 bits, keeping it
                // in 248..255.
                p[0] = static_cast<unsigned char>(x / 8);
                p[1] = static_cast<unsigned char>(y / 8);
                p[2] = static_cast<unsigned char>((x + y) / 16 + (seed >> 28));
                p[3] = static_cast<unsigned char>(255 - (seed >> 29));
            }
        size_t size = 0;
        // Encoded with the runtime's own encoder. The result is copied into the vector and
        // released with free, so only the vector outlives the lambda.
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
    // Created on first call only. When no GL is available the pointer stays null, every call
    // returns null, and the upload benchmarks turn that into a skip.
    static std::unique_ptr<vesko::GLContext> context = [] {
        return platform::glAvailable()
            ? std::make_unique<vesko::GLContext>(nullptr, vesko::GLContext::Type::MainScreen)
            : nullptr;
    }();
    // Made current on every call, not only at creation, so each upload benchmark makes the context
    // current again before it starts.
    if (context)
        context->makeCurrent();
    return context.get();
}

void BM_RawStbDecode(benchmark::State& state)
{
    const auto& bytes = png();
    for (auto _ : state) {
        int w, h, c;
        // This is the baseline library call, asking for 4 channels, against which the runtime's
        // decode paths are set. DoNotOptimize keeps the decode from being dropped.
        unsigned char* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &c, 4);
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
}
BENCHMARK(BM_RawStbDecode)->Unit(benchmark::kMillisecond);

void BM_DecodeImageData(benchmark::State& state)
{
    const auto& bytes = png();
    // Arg 0 or 1 selects premultiplication. Both are registered, giving two rows that the label
    // tells apart.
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
        // The same bytes, again asking for 4 components, so this path's time sits beside the two
        // decodes above.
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
    // Decoded once before the loop, so only the upload is timed. png() is called twice but returns
    // the same static vector.
    unsigned char* pixels = stbi_load_from_memory(png().data(), int(png().size()), &w, &h, &c, 4);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    for (auto _ : state) {
        // Level 0 of the same texture is redefined each iteration, so one texture object serves
        // the whole loop.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        // glFinish blocks until the upload has completed. Without it the loop would time only the
        // queuing of the command.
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
    // Loaded from the encoded PNG rather than from pixels, so the timed call pays for decoding as
    // well as the upload.
    auto* image = new vesko::Image();
    image->loadFromMemory(png().data(), png().size());
    vesko::ImageCache cache;
    vesko::TextureRecord texture;
    // The texture is generated, registered with the cache, bound in GL and marked as the cache's
    // bound texture before the first texImage2D. The same steps are undone after the loop.
    texture.name = vesko::GLState::genTexture();
    cache.addTexture(&texture);
    vesko::GLState::bindTexture(GL_TEXTURE_2D, texture.name);
    cache.setBoundTexture(&texture);
    for (auto _ : state) {
        cache.texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image, true, false);
        glFinish();
    }
    // Removed from the cache before its GL name is deleted, the reverse of the setup order.
    cache.removeTexture(&texture);
    vesko::GLState::deleteTexture(texture.name);
    image->release();
}
BENCHMARK(BM_DecodeAndUpload)->Unit(benchmark::kMillisecond);

// The pictures encoded: [0] the decoded bench PNG, [1] a 96 x 96 canvas of 8-pixel squares.
struct Picture {
    // Tightly packed rows of width * 4 bytes each, the layout both encoders read.
    std::vector<unsigned char> rgba;
    int width = 0, height = 0;
};

const Picture& picture(int which)
{
    // Both pictures are built on first use and shared by every encode benchmark, keeping their
    // construction out of the timings.
    static const std::array<Picture, 2> pictures = [] {
        std::array<Picture, 2> out;
        int c = 0;
        unsigned char* pixels
            = stbi_load_from_memory(png().data(), int(png().size()), &out[0].width, &out[0].height, &c, 4);
        out[0].rgba.assign(pixels, pixels + size_t(out[0].width) * size_t(out[0].height) * 4);
        stbi_image_free(pixels);
        out[1].width = out[1].height = 96;
        out[1].rgba.resize(96 * 96 * 4);
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 96; ++x) {
                unsigned char* p = &out[1].rgba[(size_t(y) * 96 + size_t(x)) * 4];
                // Picks one of five shades for each 8 x 8 square. For example, square (1, 2) gives
                // (7 + 26) % 5 = 3, so red 180, green 105 and blue 255 (3 is odd).
                const int shade = ((x / 8) * 7 + (y / 8) * 13) % 5;
                p[0] = static_cast<unsigned char>(shade * 60);
                p[1] = static_cast<unsigned char>(255 - shade * 50);
                p[2] = static_cast<unsigned char>((shade & 1) * 255);
                p[3] = 255;
            }
        return out;
    }();
    // which must be 0 or 1, since std::array's operator[] does no bounds check.
    return pictures[size_t(which)];
}

// Median seconds per encode: [picture][0 ours, 1 libpng's defaults].
std::array<std::array<double, 2>, 2> g_encodeSeconds { { { -1, -1 }, { -1, -1 } } };

// Each call is timed separately with steady_clock, and the median goes to
// g_encodeSeconds[which][kind]. printSummary then sets the two encoders' medians side by side for
// the same picture.
void timeEncodes(benchmark::State& state, int which, int kind, size_t (*encode)(const Picture&))
{
    const Picture& p = picture(which);
    std::vector<double> seconds;
    size_t bytes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bytes = encode(p);
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // The size of the last encode, so the output sizes of the two encoders can be compared.
    state.counters["bytes"] = double(bytes);
    // A later run of the same picture and kind overwrites the earlier median.
    g_encodeSeconds[size_t(which)][size_t(kind)] = vesko::bench::median(seconds);
}

size_t encodeOurs(const Picture& p)
{
    size_t size = 0;
    // The same call, with the same false first argument, that built the test PNG.
    unsigned char* encoded = vesko::encode_png_to_memory(false, p.rgba.data(), p.width, p.height, &size);
    benchmark::DoNotOptimize(encoded);
    free(encoded);
    return size;
}

size_t encodeLibpngDefaults(const Picture& p)
{
    // Reserved at the raw RGBA size, so the callback's inserts do not reallocate as long as the
    // PNG is no larger than the raw pixels.
    std::vector<unsigned char> out;
    out.reserve(p.rgba.size());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp back to here. The structs are destroyed and 0 is returned,
    // which timeEncodes then records as the byte count.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(
        png, &out,
        [](png_structp writer, png_bytep data, png_size_t length) {
            auto* bytes = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(writer));
            bytes->insert(bytes->end(), data, data + length);
        },
        nullptr);
    // No filter or compression level is set anywhere, so libpng's own defaults apply to the 8-bit
    // RGBA rows.
    png_set_IHDR(png, info, png_uint_32(p.width), png_uint_32(p.height), 8, PNG_COLOR_TYPE_RGBA,
        PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < p.height; ++y)
        png_write_row(png, p.rgba.data() + size_t(y) * size_t(p.width) * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out.size();
}

// Argument: the picture (0 the 2048 x 2048 one, 1 the canvas of squares).
void BM_EncodePng(benchmark::State& state)
{
    // Kind 0 stores the runtime encoder's median in column 0.
    timeEncodes(state, int(state.range(0)), 0, encodeOurs);
}
// Reported in wall-clock time, the same clock timeEncodes uses for its medians.
BENCHMARK(BM_EncodePng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodePngLibpngDefaults(benchmark::State& state)
{
    // Kind 1 stores the reference median in column 1.
    timeEncodes(state, int(state.range(0)), 1, encodeLibpngDefaults);
}
BENCHMARK(BM_EncodePngLibpngDefaults)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void printSummary()
{
    std::printf("\nPNG encoding against libpng's defaults in the same run (goal <= 0.5x):\n");
    const char* names[2] = { "2048 x 2048 picture", "96 x 96 canvas of squares" };
    for (size_t which = 0; which < 2; ++which) {
        const double ours = g_encodeSeconds[which][0], reference = g_encodeSeconds[which][1];
        // The initial -1 stays when either benchmark of a pair did not run, and any time of 0 or
        // less prints "not run" instead of a ratio.
        if (ours <= 0 || reference <= 0) {
            std::printf("  %-28s not run\n", names[which]);
            continue;
        }
        // The goal is met when ours is at most half the reference. For example, 3 ms against 7 ms
        // is 0.43x (met), while 4 ms against 7 ms is 0.57x (NOT MET).
        std::printf("  %-28s %9.3f ms against %9.3f ms (%.2fx)    %s\n", names[which], ours * 1000,
            reference * 1000, ours / reference, ours <= reference * 0.5 ? "met" : "NOT MET");
    }
}

} // namespace

int main(int argc, char** argv)
{
    // printSummary is handed over as the summary callback.
    return vesko::bench::runThenSummarise(argc, argv, printSummary);
}
