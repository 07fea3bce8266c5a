/*
 * Support for the GL-backed render tests. It builds ETC1 textures, sets up and tears down the
 * NativeRender stack over the test's screen context, and creates nodes, bitmap data, filters and
 * bitmaps. The fixture keeps these in owners, bitmapData and filters so they live until TearDown.
 * It can also read back what the renderer queued and what reached the screen. SetUp installs a
 * WebGL host, initialises NativeRender, sizes the canvas and makes the stage. TearDown releases
 * every held object before shutdown, then uninstalls the host, undoing SetUp in reverse.
 */
#include "tests/rt2/graphics/nr/NrGLTestSupport.h"

#include <GLES2/gl2ext.h>
#include <algorithm>
#include <cstdio>
#include <map>

#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/graphics/nr/DisplayList.h"
#include "rt2/graphics/nr/NativeRender.h"
#include "rt2/graphics/webgl/WebGLHost.h"

namespace vesko::test {

uint32_t Etc1Colour::decoded() const
{
    // 17 × c equals the 4-bit value repeated in both nibbles, matching the block bytes. The ±2 is
    // the table-0 modifier. For example, c = 0xF gives 255 + 2, which is clamped to 255, or 253
    // when lower.
    auto channel
        = [this](int c) { return static_cast<uint32_t>(std::clamp(17 * c + (lower ? -2 : 2), 0, 255)); };
    return channel(r) << 24 | channel(g) << 16 | channel(b) << 8 | 0xFF;
}

std::vector<uint8_t> etc1Image(int width, int height, const std::function<Etc1Colour(int, int)>& colourOf)
{
    std::vector<uint8_t> bytes;
    // The image is split into 4×4 blocks, rounding partial blocks up. colourOf receives block
    // coordinates, not pixel coordinates, and the blocks are appended row by row, 8 bytes each.
    for (int by = 0; by < (height + 3) / 4; ++by) {
        for (int bx = 0; bx < (width + 3) / 4; ++bx) {
            const Etc1Colour c = colourOf(bx, by);
            // Individual mode: both halves the same colour, table 0, no flip; every texel's index
            // is 0 (+2) or, with its high bit set, 2 (-2).
            const uint8_t high = c.lower ? 0xFF : 0;
            const uint8_t block[8] = { uint8_t(c.r << 4 | c.r), uint8_t(c.g << 4 | c.g),
                uint8_t(c.b << 4 | c.b), 0, high, high, 0, 0 };
            bytes.insert(bytes.end(), block, block + 8);
        }
    }
    return bytes;
}

void NrGLTest::SetUp()
{
    GLTest::SetUp();
    WebGLHost host;
    // The host hands WebGL the test's screen context as its main context, so init finds a context
    // at once.
    host.mainGLContext = [this] { return &screen(); };
    WebGLHost::install(std::move(host));
    NativeRender::init();
    ASSERT_TRUE(NativeRender::renderer()->hasContext());
    NativeRender::resize(kSize, kSize);
    m_stage = static_cast<nr::ContainerNode*>(make(13));
}

void NrGLTest::TearDown()
{
    // Held objects are released while the display list still exists, and only then is NativeRender
    // shut down.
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

int NrGLTest::etc1BitmapData(const std::vector<uint8_t>& blocks, int width, int height, int maskId)
{
    bitmapData.push_back(ObjectRef<NativeBitmapData>::adopt(new NativeBitmapData()));
    // Uploads the blocks as level 0 in the ETC1 format.
    bitmapData.back()->addCompressedTextureData(
        blocks.data(), blocks.size(), width, height, 0, GL_ETC1_RGB8_OES);
    const int id = bitmapData.back()->nativeId();
    // Links the record to a mask bitmap data by its id.
    record(id)->linkedBitmapDataId = maskId;
    return id;
}

nr::BitmapDataRecord* NrGLTest::record(int dataId)
{
    return NativeRender::displayList()->bitmapData(dataId);
}

nr::FilterRecord* NrGLTest::filter(
    int kind, const std::vector<std::pair<std::string, std::vector<double>>>& uniforms)
{
    filters.push_back(ObjectRef<NativeFilter>::adopt(new NativeFilter()));
    nr::FilterRecord* record = filters.back()->record();
    record->kind = kind;
    // Uniform names form one space-separated string. Each uniform's values are stored as a count
    // followed by the values. For example, {"a", {1, 2}} and {"b", {3}} give "a b " and {2, 1, 2,
    // 1, 3}.
    std::string names;
    std::vector<double> values;
    for (const auto& [name, list] : uniforms) {
        names += name + " ";
        values.push_back(static_cast<double>(list.size()));
        values.insert(values.end(), list.begin(), list.end());
    }
    record->setUniformNames(names);
    record->setUniformValues(values.data(), values.size());
    return record;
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

std::vector<std::vector<int32_t>> NrGLTest::commandList()
{
    static const std::map<int32_t, int> kWords = { { 0, 3 }, { 1, 4 }, { 2, 2 }, { 4, 4 }, { 5, 4 }, { 6, 5 },
        { 7, 1 }, { 8, 1 }, { 9, 1 }, { 10, 2 }, { 11, 2 }, { 12, 4 }, { 14, 3 }, { 15, 3 }, { 19, 5 },
        { 20, 4 }, { 21, 3 }, { 22, 3 }, { 23, 4 }, { 24, 4 }, { 25, 2 }, { 26, 3 }, { 27, 3 } };
    const int32_t* words = renderer().commands().words();
    std::vector<std::vector<int32_t>> list;
    // words[0] holds the end of the used words, and the commands start at index 1. Each entry in
    // kWords gives an opcode's total word count, including the opcode.
    for (int32_t p = 1; p < words[0];) {
        auto known = kWords.find(words[p]);
        // An opcode not in kWords is taken as a single word, so the walk keeps going instead of
        // stopping.
        const int n = known == kWords.end() ? 1 : known->second;
        list.emplace_back(words + p, words + p + n);
        p += n;
    }
    return list;
}

std::vector<int32_t> NrGLTest::commandIds()
{
    std::vector<int32_t> ids;
    for (const auto& command : commandList())
        ids.push_back(command[0]);
    return ids;
}

std::vector<uint32_t> NrGLTest::screenPixels()
{
    std::vector<uint8_t> bytes(4 * kSize * kSize);
    // The pixels are read with one call covering the whole kSize square.
    NativeRender::getPixels(0, 0, kSize, kSize, bytes.data(), bytes.size());
    std::vector<uint32_t> pixels(kSize * kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const uint8_t* p = &bytes[static_cast<size_t>((y * kSize + x) * 4)];
            pixels[static_cast<size_t>(y * kSize + x)]
                = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        }
    }
    return pixels;
}

::testing::AssertionResult NrGLTest::regionIs(int x, int y, int width, int height, uint32_t colour)
{
    // The screen is read once. The first pixel that differs ends the check and is named in the
    // failure message.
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
