/*
 * Checks that the fake server returns an icon over HTTP as a PNG that libpng decodes into a 4 x 4
 * RGBA picture whose last pixel is the expected colour.
 */
#include "tests/support/sdk/FakeMakerServer.h"

#include <gtest/gtest.h>
#include <png.h>

#include "tests/support/sdk/SdkTestEnvironment.h"

namespace {

using vesko::test::FakeMakerServer;

// The store screens' tests load these icons, so they must be PNGs a real decoder accepts.
TEST(FakeMakerServer, ServesIconsThatDecode)
{
    FakeMakerServer server(vesko::test::SdkTestEnvironment::kChannelKey);
    ASSERT_TRUE(server.start());
    std::string url = server.iconUrl("gift_1");
    httplib::Client client(server.baseAddress());
    // iconUrl returns a full address, so the base is cut off to leave the path the client asks
    // for.
    auto response = client.Get(url.substr(server.baseAddress().size()).c_str());
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->get_header_value("Content-Type"), "image/png");

    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, response->body.data(), response->body.size()));
    image.format = PNG_FORMAT_RGBA;
    // PNG_IMAGE_SIZE uses the format set on the line above, so the format must be chosen before
    // the buffer is sized.
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    EXPECT_EQ(image.width, 4u);
    EXPECT_EQ(image.height, 4u);
    // The last pixel's RGBA bytes are FF 88 00 FF.
    EXPECT_EQ(std::vector<uint8_t>(pixels.end() - 4, pixels.end()),
        std::vector<uint8_t>({ 0xFF, 0x88, 0x00, 0xFF }));
}

} // namespace
