#pragma once

#include <cstdint>
#include <vector>

#include "rt2/core/ObjectRef.h"
#include "rt2/graphics/nr/BitmapNodes.h"
#include "rt2/graphics/nr/OpenGLRenderer.h"
#include "rt2/script/bindings/nr/NrBindings.h"
#include "tests/support/gl/GLTest.h"

namespace vesko::test {

// ETC1 blocks (4 x 4 texels, 8 bytes) of one colour: base colour (r, g, b) in 4 bits per channel,
// modifier table 0, every texel taking the table's +2. A channel decodes to 17 x c + 2, clamped.
std::vector<uint8_t> etc1Solid(int width, int height, int r4, int g4, int b4);
uint32_t etc1SolidColour(int r4, int g4, int b4);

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

    // A bitmap data holding an ETC1 texture (optionally with an ETC1 alpha mask); its id.
    int etc1BitmapData(const std::vector<uint8_t>& blocks, int width, int height);
    // A bitmap node showing all of a width x height bitmap data, added to `parent` (the stage
    // when null).
    nr::BitmapNode* bitmap(int dataId, float width, float height, nr::ContainerNode* parent = nullptr);

    void render();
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
