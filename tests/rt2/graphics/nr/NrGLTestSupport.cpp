#include "tests/rt2/graphics/nr/NrGLTestSupport.h"

#include <GLES2/gl2ext.h>
#include <cstdio>

#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/graphics/nr/NativeRender.h"
#include "rt2/graphics/webgl/WebGLHost.h"

namespace vesko::test {

std::vector<uint8_t> etc1Solid(int width, int height, int r4, int g4, int b4)
{
    const int blocks = ((width + 3) / 4) * ((height + 3) / 4);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < blocks; ++i) {
        const uint8_t block[8]
            = { uint8_t(r4 << 4 | r4), uint8_t(g4 << 4 | g4), uint8_t(b4 << 4 | b4), 0, 0, 0, 0, 0 };
        bytes.insert(bytes.end(), block, block + 8);
    }
    return bytes;
}

uint32_t etc1SolidColour(int r4, int g4, int b4)
{
    auto channel = [](int c) { return static_cast<uint32_t>(std::min(17 * c + 2, 255)); };
    return channel(r4) << 24 | channel(g4) << 16 | channel(b4) << 8 | 0xFF;
}

void NrGLTest::SetUp()
{
    GLTest::SetUp();
    WebGLHost host;
    host.mainGLContext = [this] { return &screen(); };
    WebGLHost::install(std::move(host));
    NativeRender::init();
    ASSERT_TRUE(NativeRender::renderer()->hasContext());
    NativeRender::resize(kSize, kSize);
    m_stage = static_cast<nr::ContainerNode*>(make(13));
}

void NrGLTest::TearDown()
{
    owners.clear();
    bitmapData.clear();
    filters.clear();
    NativeRender::shutdown();
    WebGLHost::install({});
    GLTest::TearDown();
}

nr::OpenGLRenderer& NrGLTest::renderer()
{
    return *static_cast<nr::OpenGLRenderer*>(NativeRender::renderer());
}

nr::DisplayNode* NrGLTest::make(int scriptType)
{
    owners.push_back(ObjectRef<NrNode>::adopt(new NrNode(scriptType)));
    return owners.back()->node();
}

int NrGLTest::etc1BitmapData(const std::vector<uint8_t>& blocks, int width, int height)
{
    bitmapData.push_back(ObjectRef<NativeBitmapData>::adopt(new NativeBitmapData()));
    bitmapData.back()->addCompressedTextureData(
        blocks.data(), blocks.size(), width, height, 0, GL_ETC1_RGB8_OES);
    return bitmapData.back()->nativeId();
}

nr::BitmapNode* NrGLTest::bitmap(int dataId, float width, float height, nr::ContainerNode* parent)
{
    auto* node = makeAs<nr::BitmapNode>(1);
    node->setBitmapData(dataId);
    node->textureFrame() = { 0, 0, width, height, 0, 0, width, height, width, height, 0 };
    (parent ? parent : m_stage)->addChildAt(node, 1 << 20);
    return node;
}

void NrGLTest::render()
{
    NativeRender::customRender();
}

std::vector<uint32_t> NrGLTest::screenPixels()
{
    std::vector<uint8_t> bytes(4 * kSize * kSize);
    NativeRender::getPixels(0, 0, kSize, kSize, bytes.data(), bytes.size());
    std::vector<uint32_t> pixels(kSize * kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const uint8_t* p = &bytes[static_cast<size_t>(((kSize - 1 - y) * kSize + x) * 4)];
            pixels[static_cast<size_t>(y * kSize + x)]
                = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        }
    }
    return pixels;
}

::testing::AssertionResult NrGLTest::regionIs(int x, int y, int width, int height, uint32_t colour)
{
    const std::vector<uint32_t> pixels = screenPixels();
    for (int py = y; py < y + height; ++py) {
        for (int px = x; px < x + width; ++px) {
            const uint32_t found = pixels[static_cast<size_t>(py * kSize + px)];
            if (found != colour) {
                char text[96];
                std::snprintf(text, sizeof text, "pixel (%d, %d) is %08x, not %08x", px, py, found, colour);
                return ::testing::AssertionFailure() << text;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace vesko::test
