/*
 * Checks the SDK's small helpers one at a time: colour text parsing, percent encoding and
 * decoding, drawing a view tree into a bitmap, compact and pretty JSON text, and masking secrets
 * in logged URLs and JSON. Each test builds its inputs directly and compares exact outputs, so the
 * expected strings and pixel values are the contract any change must keep.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

#include "platform/ui/images/Image.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/View.h"
#include "rt2/core/LogRedaction.h"
#include "sdk/Category/NSStringURLEncodeing.h"
#include "sdk/Category/UIColorAddition.h"
#include "sdk/Category/UIImageExtension.h"
#include "sdk/JsonText.h"

namespace {

using platform::JsonValue;

TEST(UIColorAddition, HexTexts)
{
    // Whitespace around the text and either prefix case are accepted, even "0x#". Only six hex
    // digits parse; three, seven or none give clear. The bad pair "GG" reads as 0 while the other
    // pairs still parse.
    const platform::Color orange = UIColorAddition::colorWithRed(255, 136, 0);
    const std::pair<const char*, platform::Color> cases[] = {
        { " #ff8800 ", orange },
        { "0XFF8800", orange },
        { "0x#ff8800", orange },
        { "\n#FF8800\t", orange },
        { "#FFF", platform::Color::clear() },
        { "#FF88001", platform::Color::clear() },
        { "", platform::Color::clear() },
        { "#GG8800", UIColorAddition::colorWithRed(0, 136, 0) },
    };
    for (const auto& [text, colour] : cases)
        EXPECT_EQ(UIColorAddition::colorWithHexString(text), colour) << text;
    EXPECT_EQ(UIColorAddition::colorWithHex(0xFF8800), orange);
    EXPECT_EQ(UIColorAddition::colorFromHexValue(0xFF8800), orange);
    // The alpha argument passes through unchanged.
    EXPECT_EQ(UIColorAddition::colorWithHexAlpha(0xFF8800, 0.5).a, 0.5);
}

TEST(NSStringURLEncodeing, EncodeAndDecode)
{
    // Every reserved character is escaped except ' and ~, and non-ASCII characters go out as their
    // UTF-8 bytes.
    EXPECT_EQ(NSStringURLEncodeing::urlEncodeString("a b:/?#[]@!$&(){}<>*+,;='~é’"),
        "a%20b%3A%2F%3F%23%5B%5D%40%21%24%26%28%29%7B%7D%3C%3E%2A%2B%2C%3B%3D'~%C3%A9%E2%80%99");
    // Unlike urlEncodeString, the query-component encoder also escapes the apostrophe.
    EXPECT_EQ(NSStringURLEncodeing::percentEncodeQueryComponent("IOS16.7-_~'"), "IOS16.7-_~%27");
    // Decoding turns + into a space. A truncated escape, non-hex digits, or bytes that are not
    // valid UTF-8 all yield nothing.
    EXPECT_EQ(NSStringURLEncodeing::decodeFromPercentEscapeString("a+b%2B%E6%97%A0"), "a b+无");
    EXPECT_FALSE(NSStringURLEncodeing::decodeFromPercentEscapeString("bad%2"));
    EXPECT_FALSE(NSStringURLEncodeing::decodeFromPercentEscapeString("%zz"));
    EXPECT_FALSE(NSStringURLEncodeing::decodeFromPercentEscapeString("%FF")); // not UTF-8
}

// A small scene whose every view shows in one pixel or two: a 40.5 x 30 view (a 41 x 30
// picture) with a white background, placed away from its superview's origin.
TEST(UIImageExtension, RendersTheViewTreeIntoAPicture)
{
    using platform::Color;
    using platform::Rect;
    auto superview = std::make_shared<platform::View>(Rect(0, 0, 200, 200));
    // A width of 40.5 makes the picture 41 pixels wide; the half-covered last column stays
    // transparent in the case table.
    auto root = std::make_shared<platform::View>(Rect(50, 60, 40.5, 30));
    root->setBackgroundColor(Color::white());
    superview->addSubview(root);
    auto add = [](const std::shared_ptr<platform::View>& parent, Rect frame, Color colour) {
        auto view = std::make_shared<platform::View>(frame);
        view->setBackgroundColor(colour);
        parent->addSubview(view);
        return view;
    };
    add(root, Rect(2, 2, 10, 10), Color { 0, 0, 1, 1 });
    // It has the same frame as the blue view but is hidden, so (5, 5) must stay blue.
    add(root, Rect(2, 2, 10, 10), Color::red())->setHidden(true);
    // Clipped to its superview's bounds.
    auto clipper = add(root, Rect(20, 0, 10, 10), Color::clear());
    clipper->setClipsToBounds(true);
    // The green child spans x 25 to 35 in root coordinates and is clipped to 20 to 30, so (27, 7)
    // is green and (32, 12) shows the white background.
    add(clipper, Rect(5, 5, 10, 10), Color::green());
    // Half opacity on a black view covered by a red one: the two fade as one picture.
    auto faded = add(root, Rect(2, 15, 10, 10), Color::black());
    faded->setAlpha(0.5);
    // The red child covers the black view completely, and the group fades over white: red stays
    // 255, and green and blue become 0.5 times 0 plus 0.5 times 255, about 0x80, giving 0xFF8080.
    // Fading each view separately would let black show through.
    add(faded, Rect(0, 0, 10, 10), Color::red());
    auto picture = std::make_shared<platform::ImageView>(Rect(14, 15, 4, 4));
    // A 2 x 2 image stretched over the 4 x 4 view at (14, 15).
    picture->setImage(platform::Image::filled(2, 2, 0x00FF00FF));
    root->addSubview(picture);
    auto framed = add(root, Rect(30, 20, 8, 8), Color::yellow());
    // The border shows black at its corner (30, 20), while (34, 24) inside it stays yellow.
    framed->setBorderWidth(2);
    // 10 x 2 around (25, 25), turned upright by a quarter turn.
    auto turned = add(root, Rect(20, 24, 10, 2), Color::orange());
    // The turn is about the view's centre (25, 25), so the 10 x 2 bar becomes 2 x 10 covering x 24
    // to 26 and y 20 to 30. That makes (24, 21) orange, while (21, 24), inside the old frame, is
    // white.
    turned->setTransform(platform::AffineTransform::rotation(M_PI / 2));

    auto image = UIImageExtension::rendImageWithView(*root);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 41);
    EXPECT_EQ(image->pixelHeight(), 30);
    EXPECT_EQ(image->scale(), 1);
    const struct {
        int x, y;
        uint32_t rgba;
        const char* what;
    } cases[] = {
        { 0, 0, 0xFFFFFFFF, "background" },
        { 40, 0, 0x00000000, "past the 40.5 points: transparent" },
        { 5, 5, 0x0000FFFF, "subview, the hidden one left out" },
        { 27, 7, 0x00FF00FF, "child inside its clipping superview" },
        { 32, 12, 0xFFFFFFFF, "child outside its clipping superview" },
        { 5, 20, 0xFF8080FF, "group opacity" },
        { 15, 16, 0x00FF00FF, "image view" },
        { 30, 20, 0x000000FF, "border" },
        { 34, 24, 0xFFFF00FF, "inside the border" },
        { 24, 21, 0xFF8000FF, "turned view" },
        { 21, 24, 0xFFFFFFFF, "where the turned view was" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(image->pixelAt(c.x, c.y), c.rgba) << c.what;

    // Both a zero-width view and a very wide one yield no picture.
    EXPECT_FALSE(UIImageExtension::rendImageWithView(platform::View(Rect(0, 0, 0, 10))));
    EXPECT_FALSE(UIImageExtension::rendImageWithView(platform::View(Rect(0, 0, 9000, 1))));
}

TEST(JsonText, CompactAndPretty)
{
    auto value = JsonValue::parse(R"({"name":"a b","n":[1,{"k":"v w"}],"e":{}})").value();
    // Keys come out sorted, spaces are removed from text values at every depth, and empty objects
    // are kept.
    EXPECT_EQ(makerCompactJson(value), R"({"e":{},"n":[1,{"k":"vw"}],"name":"ab"})");
    // The pretty form indents by two spaces and puts " : " between each key and its value.
    EXPECT_EQ(prettyPrintedJson(JsonValue::parse(R"({"a":[1],"b":"x"})").value()),
        "{\n  \"a\" : [\n    1\n  ],\n  \"b\" : \"x\"\n}");
}

TEST(LogRedaction, SecretsAreMaskedInQueriesAndJson)
{
    // The values of token, sign and appkey are masked whole, escapes included, and other
    // parameters are left as they are. The key match ignores case and does not need a "?".
    EXPECT_EQ(redactQuery("https://h/v1/x?chl=1&token=a%2Bb&uid=5&sign=abc&appkey=k"),
        "https://h/v1/x?chl=1&token=***&uid=5&sign=***&appkey=***");
    EXPECT_EQ(redactQuery("/Token=t&x"), "/Token=***&x");
    // Secret keys are masked at any depth, inside arrays too, and the output keys are sorted.
    EXPECT_EQ(redactJsonText(R"({"user":{"password":"p","name":"n"},"list":[{"chl_appid":"k"}]})"),
        R"({"list":[{"chl_appid":"***"}],"user":{"name":"n","password":"***"}})");
    // Text that is not JSON is never echoed back; only its byte count is shown.
    EXPECT_EQ(redactJsonText("token=abc"), "(9 bytes, not JSON)");
}

} // namespace
