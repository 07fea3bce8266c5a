// The application's views laid over a captured game frame: shapes, images, text, clips, the
// game's own view, and a drawing kept until something changes.

#include "platform/compositor/ViewCompositor.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "platform/gl/EAGLLayer.h"
#include "platform/ui/images/Image.h"
#include "platform/ui/layout/AppWindows.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/Window.h"
#include "tests/support/fonts/PinnedFonts.h"

namespace platform {
namespace {

constexpr uint32_t kBlue = 0x0000FFFFu;

class ViewCompositorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vesko::test::pinFonts();
        resetViewLayerForTesting();
        Screen::main().setPortraitSize({ 100, 80 });
        Screen::main().setScale(2);
        window = Window::create({ 0, 0, 100, 80 });
        window->makeKeyAndVisible();
        game = std::make_shared<View>();
        game->setFrame({ 0, 0, 100, 80 });
        window->addSubview(game);
    }
    void TearDown() override { resetViewLayerForTesting(); }

    // A blue game frame of the screen's pixels, composited.
    EAGLFrame composite()
    {
        EAGLFrame frame;
        frame.width = 200;
        frame.height = 160;
        frame.rgba.resize(200 * 160 * 4);
        for (size_t i = 0; i < frame.rgba.size(); i += 4) {
            frame.rgba[i + 2] = 255;
            frame.rgba[i + 3] = 255;
        }
        compositor.composite(frame);
        return frame;
    }
    // The pixel at screen pixel (x, y) counted from the top.
    static uint32_t at(const EAGLFrame& frame, int x, int y) { return frame.pixel(x, frame.height - 1 - y); }

    std::shared_ptr<Window> window;
    std::shared_ptr<View> game;
    ViewCompositor compositor { [this](const View& view) { return &view == game.get(); } };
};

TEST_F(ViewCompositorTest, NothingOverTheGameLeavesItsFrameAsItIs)
{
    window->setBackgroundColor(Color::black());
    const EAGLFrame frame = composite();
    // The window's black lies under the game's view, which covers it.
    EXPECT_EQ(at(frame, 0, 0), kBlue);
    EXPECT_EQ(at(frame, 199, 159), kBlue);
}

TEST_F(ViewCompositorTest, ShapesImagesAndTextAreLaidOverTheGame)
{
    auto box = std::make_shared<View>();
    box->setFrame({ 10, 10, 40, 30 });
    box->setBackgroundColor(Color::red());
    box->layer().setCornerRadius(8);
    box->layer().setBorderWidth(2);
    box->layer().setBorderColor(Color::white());
    window->addSubview(box);

    auto picture = std::make_shared<ImageView>();
    picture->setFrame({ 60, 10, 20, 20 });
    picture->setImage(Image::filled(4, 4, 0x00FF00FFu));
    window->addSubview(picture);

    auto label = std::make_shared<Label>();
    label->setFrame({ 0, 50, 100, 30 });
    label->setBackgroundColor(Color::white());
    label->setTextColor(Color::black());
    label->setText("Hello");
    label->setTextAlignment(TextAlignment::Center);
    window->addSubview(label);

    const EAGLFrame frame = composite();
    EXPECT_EQ(at(frame, 50, 50), 0xFF0000FFu) << "the box's middle";
    EXPECT_EQ(at(frame, 21, 50), 0xFFFFFFFFu) << "its border";
    EXPECT_EQ(at(frame, 20, 20), kBlue) << "outside its rounded corner";
    EXPECT_EQ(at(frame, 140, 40), 0x00FF00FFu) << "the image";
    EXPECT_EQ(at(frame, 10, 110), 0xFFFFFFFFu) << "the label's background beside its text";
    // The text is drawn in the middle of the label, in dark pixels.
    int dark = 0;
    for (int y = 100; y < 160; ++y)
        for (int x = 60; x < 140; ++x)
            dark += (at(frame, x, y) >> 24) < 0x40;
    EXPECT_GT(dark, 40);
}

TEST_F(ViewCompositorTest, ClipsOpacityAndHiddenViewsAreRespected)
{
    auto clip = std::make_shared<View>();
    clip->setFrame({ 0, 0, 20, 20 });
    clip->setClipsToBounds(true);
    window->addSubview(clip);
    auto wide = std::make_shared<View>();
    wide->setFrame({ 0, 0, 60, 20 });
    wide->setBackgroundColor(Color::red());
    clip->addSubview(wide);

    auto faint = std::make_shared<View>();
    faint->setFrame({ 50, 40, 20, 20 });
    faint->setBackgroundColor(Color::white());
    faint->setAlpha(0.5);
    window->addSubview(faint);

    auto hidden = std::make_shared<View>();
    hidden->setFrame({ 80, 0, 20, 20 });
    hidden->setBackgroundColor(Color::red());
    hidden->setHidden(true);
    window->addSubview(hidden);

    const EAGLFrame frame = composite();
    EXPECT_EQ(at(frame, 10, 10), 0xFF0000FFu);
    EXPECT_EQ(at(frame, 60, 10), kBlue) << "cut by its parent's bounds";
    EXPECT_EQ(at(frame, 120, 100), 0x8080FFFFu) << "white at half opacity over blue";
    EXPECT_EQ(at(frame, 180, 10), kBlue) << "hidden";
}

TEST_F(ViewCompositorTest, ATurnedViewIsDrawnTurned)
{
    // A 40 x 10 bar turned a quarter round its centre (50, 40) stands 10 wide and 40 high.
    auto bar = std::make_shared<View>();
    bar->setFrame({ 30, 35, 40, 10 });
    bar->setBackgroundColor(Color::red());
    bar->setTransform(AffineTransform::rotation(3.14159265358979 / 2));
    window->addSubview(bar);
    // And one turned an eighth: the corners of the box around it stay empty.
    auto diamond = std::make_shared<View>();
    diamond->setFrame({ 10, 10, 20, 20 });
    diamond->setBackgroundColor(Color::white());
    diamond->setTransform(AffineTransform::rotation(3.14159265358979 / 4));
    window->addSubview(diamond);

    EAGLFrame frame = composite();
    EXPECT_EQ(at(frame, 100, 50), 0xFF0000FFu) << "inside the standing bar";
    EXPECT_EQ(at(frame, 100, 110), 0xFF0000FFu);
    EXPECT_EQ(at(frame, 70, 80), kBlue) << "where the upright bar would lie";
    EXPECT_EQ(at(frame, 40, 40), 0xFFFFFFFFu) << "the diamond's middle";
    EXPECT_EQ(at(frame, 16, 16), kBlue) << "a corner of the box around it";

    // Turning it further draws it anew.
    const int drawings = compositor.drawings();
    bar->setTransform(AffineTransform::identity());
    frame = composite();
    EXPECT_EQ(compositor.drawings(), drawings + 1);
    EXPECT_EQ(at(frame, 70, 80), 0xFF0000FFu);
}

TEST_F(ViewCompositorTest, AStillScreenIsDrawnOnceAndAgainWhenAViewChanges)
{
    auto label = std::make_shared<Label>();
    label->setFrame({ 0, 0, 100, 40 });
    label->setText("Score 1");
    window->addSubview(label);
    composite();
    composite();
    EXPECT_EQ(compositor.drawings(), 1);
    label->setText("Score 2");
    composite();
    EXPECT_EQ(compositor.drawings(), 2);
    label->setFrame({ 0, 10, 100, 40 });
    composite();
    EXPECT_EQ(compositor.drawings(), 3);
}

// With the compositor's measurer installed, a wrapped label sized to its text holds every line
// drawn: Chinese text breaks between characters at the faces' real advances, which the view
// layer's placeholder advances do not know.
TEST_F(ViewCompositorTest, ALabelSizedByTheCompositorsMeasurerHoldsItsWrappedLines)
{
    const TextMeasurer previous = setTextMeasurer(&ViewCompositor::measureText);
    auto label = std::make_shared<Label>();
    // Ten lines or so of small text: the real line height, a little more than the placeholder's,
    // adds up to more than a line over the label.
    std::string text;
    for (int i = 0; i < 6; ++i)
        text += "每日登录领取奖励，连续七天还有额外的惊喜礼包等你来拿";
    label->setText(text);
    label->setNumberOfLines(0);
    label->setFont(Font::system(5));
    label->setTextColor(Color::white());
    const Size fitted = label->sizeThatFits({ 80, 1000 });
    label->setFrame({ 10, 4, 80, fitted.height });
    window->addSubview(label);

    const TextLayout layout = ViewCompositor::measureText(label->text(), label->font(), 80);
    EXPECT_GE(layout.lineCount, 8) << "the text wraps";
    EXPECT_LE(layout.size.width, 80);
    ASSERT_LT(fitted.height, 70) << "the label fits on the screen";
    const EAGLFrame frame = composite();
    setTextMeasurer(previous);

    // Text pixels (light over the blue game) in the label's rows only, and in its last line.
    const int bottom = static_cast<int>(std::ceil((4 + fitted.height) * 2));
    int outside = 0, lastLine = 0;
    for (int y = 0; y < 160; ++y) {
        for (int x = 0; x < 200; ++x) {
            const bool text = (at(frame, x, y) >> 24) > 0x80;
            if (text && (y < 8 || y >= bottom))
                ++outside;
            if (text && y >= bottom - static_cast<int>(fitted.height * 2 / layout.lineCount) && y < bottom)
                ++lastLine;
        }
    }
    EXPECT_EQ(outside, 0) << "text drawn outside the label of " << fitted.height << " points";
    EXPECT_GT(lastLine, 20) << "the last line is drawn inside the label";

    // The measurer follows the built-in one's rules for line breaks and empty text.
    EXPECT_EQ(ViewCompositor::measureText("", label->font(), 0).lineCount, 0);
    EXPECT_EQ(ViewCompositor::measureText("a\nb\n", label->font(), 0).lineCount, 2);
    EXPECT_EQ(ViewCompositor::measureText("a\n\nb", label->font(), 0).lineCount, 3);
}

} // namespace
} // namespace platform
