#include "rt2/graphics/nr/OpenGLRenderer.h"

#include "rt2/graphics/nr/NativeRender.h"
#include "tests/rt2/graphics/nr/NrGLTestSupport.h"
#include "tests/support/LogCapture.h"

namespace vesko::test {
namespace {

class OpenGLRendererTest : public NrGLTest { };

TEST_F(OpenGLRendererTest, Etc1BitmapIsDrawnWithItsExactColourAndNothingAround)
{
    const int data = etc1BitmapData(etc1Solid(8, 8, 15, 8, 0), 8, 8);
    nr::BitmapNode* node = bitmap(data, 8, 8);
    node->setX(10);
    node->setY(20);
    node->setWidth(16);
    node->setHeight(12);
    render();
    const uint32_t colour = etc1SolidColour(15, 8, 0);
    EXPECT_TRUE(regionIs(10, 20, 16, 12, colour));
    EXPECT_TRUE(regionIs(0, 0, kSize, 20, 0));
    EXPECT_TRUE(regionIs(0, 32, kSize, kSize - 32, 0));
    EXPECT_TRUE(regionIs(0, 20, 10, 12, 0));
    EXPECT_TRUE(regionIs(26, 20, kSize - 26, 12, 0));
}

} // namespace
} // namespace vesko::test
