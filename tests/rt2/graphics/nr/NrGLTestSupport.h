#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "rt2/core/ObjectRef.h"
#include "rt2/graphics/nr/BitmapNodes.h"
#include "rt2/graphics/nr/OpenGLRenderer.h"
#include "rt2/script/bindings/nr/NrBindings.h"
#include "tests/support/gl/GLTest.h"

namespace vesko::test {

// An ETC1 colour of 4 bits per channel; every texel of its block is moved by +2 (or by -2 when
// `lower`), modifier table 0.
struct Etc1Colour {
    int r, g, b;
    bool lower { false };
    // What it decodes to as 0xRRGGBBAA: each channel 17 x c +- 2, clamped.
    uint32_t decoded() const;
};

// ETC1 blocks (4 x 4 texels, 8 bytes each) with one colour per block. `colourOf` gets the
// block's column and row.
std::vector<uint8_t> etc1Image(int width, int height, const std::function<Etc1Colour(int, int)>& colourOf);
inline std::vector<uint8_t> etc1Solid(int width, int height, Etc1Colour colour)
{
    return etc1Image(width, height, [colour](int, int) { return colour; });
}

// The native renderer on a headless 64 x 64 screen: the WebGL host points at the screen's GL
// context, the renderer has its GL context and the root is sized to the screen. A stage node is
// the display list's root. Pixels read back through NativeRender::getPixels, top row first.
class NrGLTest : public GLTest {
protected:
    void SetUp() override;
    void TearDown() override;

    nr::OpenGLRenderer& renderer();
    nr::DisplayNode* make(int scriptType);
    template <typename T> T* makeAs(int scriptType) { return static_cast<T*>(make(scriptType)); }
    nr::ContainerNode* stage() { return m_stage; }

    // A bitmap data holding an ETC1 texture; its id. With `maskId`, the texture's alpha is the
    // red channel of that bitmap data.
    int etc1BitmapData(const std::vector<uint8_t>& blocks, int width, int height, int maskId = -1);
    nr::BitmapDataRecord* record(int dataId);
    // A filter record of `kind` with uniforms given as name -> values.
    nr::FilterRecord* filter(
        int kind, const std::vector<std::pair<std::string, std::vector<double>>>& uniforms);
    // A bitmap node showing all of a width x height bitmap data, added to `parent` (the stage
    // when null).
    nr::BitmapNode* bitmap(int dataId, float width, float height, nr::ContainerNode* parent = nullptr);

    void render();
    // The commands the last frame recorded, one vector of words each.
    std::vector<std::vector<int32_t>> commandList();
    std::vector<int32_t> commandIds();
    // The whole screen as 0xRRGGBBAA, row 0 at the top.
    std::vector<uint32_t> screenPixels();
    uint32_t pixel(int x, int y) { return screenPixels()[static_cast<size_t>(y * kSize + x)]; }
    // Whether every pixel of the rectangle (top-down coordinates) is `colour`; names the first
    // one that is not.
    ::testing::AssertionResult regionIs(int x, int y, int width, int height, uint32_t colour);

    std::vector<ObjectRef<NrNode>> owners;
    std::vector<ObjectRef<NativeBitmapData>> bitmapData;
    std::vector<ObjectRef<NativeFilter>> filters;

private:
    nr::ContainerNode* m_stage { nullptr };
};

} // namespace vesko::test
