#include "platform/ui/images/Image.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include "platform/foundation/Bundle.h"
#include "tests/platform/ui/UiTest.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"

using namespace platform;

namespace {

// Points the bundle at the generated placeholder pictures for the test's lifetime.
class Images : public vesko::test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        m_previous = Bundle::main().resourcePath();
        Bundle::main().setResourcePath(VESKO_BUNDLE_IMAGES_DIR);
    }
    void TearDown() override
    {
        Bundle::main().setResourcePath(m_previous);
        UiTest::TearDown();
    }

    std::string bytesOf(const std::string& name)
    {
        std::ifstream in(std::string(VESKO_BUNDLE_IMAGES_DIR) + "/" + name, std::ios::binary);
        return { std::istreambuf_iterator<char>(in), {} };
    }

private:
    std::string m_previous;
};

TEST_F(Images, BundlePicturesLoadByNameWithOrWithoutExtension)
{
    struct Case {
        const char* name;
        Size size;
    };
    std::vector<Case> cases {
        { "gm_resource_button_bg.png", { 65, 30 } },
        { "gm_store_close", { 30, 30 } }, // ".png" is tried
        { "gm_store_add", { 30, 30 } },
    };
    for (const auto& c : cases) {
        auto image = Image::named(c.name);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->size(), c.size) << c.name;
        EXPECT_EQ(image->sourceName(), c.name);
    }
    // Flat colours: the store's brown plus sign is brown all over.
    EXPECT_EQ(Image::named("gm_store_add")->pixelAt(15, 15), 0x843515FFu);

    // By file, as the screens read "name" of type "png".
    auto byPath = Image::fromFile(Bundle::main().pathForResource("gm_store_prop_bg.png"));
    ASSERT_TRUE(byPath);
    EXPECT_EQ(byPath->sourceName(), Bundle::main().pathForResource("gm_store_prop_bg.png"));
}

TEST_F(Images, MissingOrHostilePicturesAreNull)
{
    vesko::test::LogCapture log;
    EXPECT_EQ(Image::named("no_such_picture"), nullptr);
    EXPECT_EQ(Image::named("no_such_picture.png"), nullptr);
    EXPECT_EQ(Image::named(""), nullptr);
    EXPECT_EQ(Image::named("../bundle/gm_store_add.png"), nullptr);
    EXPECT_EQ(Image::named("/etc/passwd"), nullptr);
    EXPECT_EQ(log.count("outside the bundle"), 2u);
    EXPECT_EQ(Image::fromFile("/nonexistent/x.png"), nullptr);

    std::string png = bytesOf("gm_store_add.png");
    ASSERT_GT(png.size(), 33u);
    auto decoded = Image::fromData(png, 2);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), (Size { 15, 15 })); // two pixels per point
    EXPECT_EQ(decoded->sourceName(), "");

    EXPECT_EQ(Image::fromData(""), nullptr);
    EXPECT_EQ(Image::fromData("not a picture at all"), nullptr);
    EXPECT_EQ(Image::fromData(png.substr(0, png.size() / 2)), nullptr); // cut short

    // A header that claims a huge picture is refused before any pixel is allocated.
    std::string huge = png;
    huge[16] = 0x00, huge[17] = 0x01, huge[18] = 0x00, huge[19] = 0x00; // width 65536
    EXPECT_EQ(Image::fromData(huge), nullptr);
    EXPECT_EQ(log.count("refused an image of 65536x30"), 1u);
}

} // namespace
