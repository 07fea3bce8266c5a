/*
 * Tests the UI controls: hex colour parsing, font metrics and text measurement, label and button
 * layout, target-action dispatch, image content modes, stack view distribution, web view loading
 * and text field editing. Fixture tests run in a 375 by 667 key window and use UiDriver to settle
 * layout and display or to tap views, while the plain TEST cases call the pure functions directly.
 * TopLabel and StackedButton override layout hooks so the tests can show that the base classes
 * draw and place their parts through those hooks.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/ui/images/Color.h"
#include "platform/ui/layout/StackView.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/text/TextMeasure.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/TextField.h"
#include "platform/ui/views/WebView.h"
#include "platform/ui/views/Window.h"
#include "tests/platform/ui/UiTest.h"
#include "tests/support/ui/UiDriver.h"

using namespace platform;

namespace {

class Controls : public vesko::test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        window = Window::create({ 0, 0, 375, 667 });
        window->makeKeyAndVisible();
    }

    std::shared_ptr<Window> window;
    vesko::test::UiDriver ui;
};

TEST(Colors, HexTextsParseOrAreRefused)
{
    struct Case {
        const char* text;
        std::optional<Color> expected;
    };
    // Three, six and eight hex digits are accepted after an optional "#" or "0x". The three-digit
    // form doubles each digit, so "#f80" is ff 88 00 = 255, 136, 0, and an eight-digit text ends
    // in alpha, 0x80 = 128. Other digit counts, non-hex digits and an empty text give nullopt.
    std::vector<Case> cases {
        { "#843515", Color::rgb255(132, 53, 21) },
        { "843515", Color::rgb255(132, 53, 21) },
        { "0xFFFFFF", Color::white() },
        { "#f80", Color::rgb255(255, 136, 0) },
        { "#00000080", Color::black(128 / 255.0) },
        { "", std::nullopt },
        { "#", std::nullopt },
        { "#12345", std::nullopt },
        { "#GG0000", std::nullopt },
        { "#1234567890", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Color::parseHex(c.text), c.expected) << c.text;
    EXPECT_EQ(Color::hex(0x843515), Color::rgb255(132, 53, 21));
    // Only the low 24 bits count: 0xFF00FF00 keeps 0x00FF00, pure green.
    EXPECT_EQ(Color::hex(0xFF00FF00), Color::rgb255(0, 255, 0)); // bits above the colour ignored

    // The P3 tag is kept apart: the same components in two spaces are two colours.
    Color p3 = Color::displayP3(132 / 255.0, 53 / 255.0, 21 / 255.0);
    // Equality compares the colour space as well as the components.
    EXPECT_NE(p3, Color::rgb255(132, 53, 21));
    EXPECT_EQ(p3.hexString(), "p3:#843515FF");
    EXPECT_EQ(p3.withAlpha(0.5).space, ColorSpace::DisplayP3);
}

TEST(Fonts, NamedFacesAndTheSystemFontHaveFixedMetrics)
{
    // Faces are looked up by name and the "-Bold" suffix sets the weight; an unknown or empty name
    // gives no font.
    auto bold = Font::named("Helvetica-Bold", 20);
    ASSERT_TRUE(bold);
    EXPECT_EQ(bold->weight, FontWeight::Bold);
    EXPECT_EQ(Font::named("Helvetica", 20)->weight, FontWeight::Regular);
    EXPECT_FALSE(Font::named("NoSuchFace-Bold", 20));
    EXPECT_FALSE(Font::named("", 20));

    // Line height is 1.2 em: 20 × 1.2 = 24.
    EXPECT_DOUBLE_EQ(bold->lineHeight(), 24);
    // Bold Latin letters are 0.55 em wide, 4 × 11 = 44; regular ones are 0.5 em, 4 × 10 = 40.
    EXPECT_DOUBLE_EQ(measureText("abcd", *bold).size.width, 44); // 0.55 em each
    EXPECT_DOUBLE_EQ(measureText("abcd", Font::boldSystem(20)).size.width, 44);
    EXPECT_DOUBLE_EQ(measureText("abcd", Font::system(20)).size.width, 40);
    // Six bytes make two characters of a full 20-point em, 40 in all.
    EXPECT_DOUBLE_EQ(measureText("\xE9\x81\x93\xE5\x85\xB7", *bold).size.width, 40); // CJK: a full em
    // Sizes that make no sense measure as nothing rather than as NaN.
    EXPECT_EQ(
        measureText("abc", Font::system(std::numeric_limits<double>::quiet_NaN())).size, (Size { 0, 0 }));
}

// A label that puts its text at the top, as the screens' own top-aligned label does.
class TopLabel : public Label {
public:
    using Label::Label;
    // Keeps the size the base class computes for the text, but moves it to the top of the bounds.
    Rect textRectForBounds(const Rect& bounds, int lines) const override
    {
        Rect rect = Label::textRectForBounds(bounds, lines);
        rect.origin.y = bounds.origin.y;
        return rect;
    }
    void drawTextInRect(const Rect& rect) override
    {
        // The base class gets a rect already the size of the text, so its centring cannot move the
        // text; given the full bounds, it would centre it in them.
        Label::drawTextInRect(textRectForBounds(rect, numberOfLines()));
    }
};

TEST_F(Controls, LabelsDrawWhereTheirSubclassesPutTheText)
{
    auto plain = std::make_shared<Label>(Rect { 0, 0, 100, 60 });
    auto top = std::make_shared<TopLabel>(Rect { 0, 100, 100, 60 });
    for (auto& label : { std::static_pointer_cast<Label>(plain), std::static_pointer_cast<Label>(top) }) {
        // A 10-point system font gives 12-point lines and 5-point letters, so "abcd" measures 20
        // by 12.
        label->setFont(Font::system(10)); // lines of 12
        label->setText("abcd");
        label->setTextAlignment(TextAlignment::Center);
        window->addSubview(label);
    }
    EXPECT_FALSE(plain->drawnRect()); // nothing is drawn before the display pass
    ui.settle();
    // Centred in 100 by 60: x = (100 − 20) / 2 = 40, y = (60 − 12) / 2 = 24.
    EXPECT_EQ(plain->drawnTextRect(), (Rect { 40, 24, 20, 12 })); // centred both ways
    // Drawn at y 0, not the frame's 100: the rects are in the label's own coordinates.
    EXPECT_EQ(top->drawnRect(), (Rect { 0, 0, 20, 12 }));
    EXPECT_EQ(top->drawnTextRect(), (Rect { 0, 0, 20, 12 }));

    // Resizing or new text draws again; lines beyond the limit are cut.
    top->setNumberOfLines(2);
    top->setText("a\nb\nc");
    top->setFrame({ 0, 100, 100, 30 });
    ui.settle();
    // Two of the three lines are kept: one letter wide, 5, and two lines tall, 24.
    EXPECT_EQ(top->drawnTextRect(), (Rect { 0, 0, 5, 24 }));
}

// A button that splits its content like the store's product buttons: image above, title below.
class StackedButton : public Button {
public:
    using Button::Button;
    // The image takes the top 70 % of the content rect and the title the rest; in 80 by 100 that
    // is 80 by 70 over 80 by 30.
    Rect imageRectForContentRect(const Rect& r) const override
    {
        return { 0, 0, r.width(), r.height() * 0.7 };
    }
    Rect titleRectForContentRect(const Rect& r) const override
    {
        return { 0, r.height() * 0.7, r.width(), r.height() - r.height() * 0.7 };
    }
};

TEST_F(Controls, ButtonsShowPerStateLooksAndPlaceTheirParts)
{
    auto button = std::make_shared<Button>(Rect { 0, 0, 200, 50 });
    window->addSubview(button);
    auto normal = Image::filled(20, 20, 0xFF0000FF, "icon");
    auto selectedImage = Image::filled(20, 20, 0x00FF00FF, "icon_selected");
    button->setTitle("Buy");
    button->setTitle("Bought", ControlState::Selected);
    button->setTitleColor(Color::rgb255(132, 53, 21));
    button->setImage(normal);
    button->setImage(selectedImage, ControlState::Selected);
    button->setBackgroundImage(Image::filled(4, 4, 0xFFFFFFFF, "bg"));
    button->titleLabel()->setFont(Font::system(10));

    struct Case {
        bool selected, highlighted, enabled;
        std::string title;
        std::string image;
    };
    // Each case sets the three flags and checks which title and image show: states with nothing of
    // their own fall back, down to the normal ones. The title colour and background image, set
    // only for normal, show in every case.
    std::vector<Case> cases {
        { false, false, true, "Buy", "icon" },
        { true, false, true, "Bought", "icon_selected" },
        { true, true, true, "Bought", "icon_selected" }, // highlighted-selected falls back to selected
        { false, true, true, "Buy", "icon" },
        { false, false, false, "Buy", "icon" },
    };
    for (const auto& c : cases) {
        button->setSelected(c.selected);
        button->setHighlighted(c.highlighted);
        button->setEnabled(c.enabled);
        EXPECT_EQ(button->title(), c.title);
        EXPECT_EQ(button->titleLabel()->text(), c.title);
        EXPECT_EQ(vesko::test::UiDriver::imageNameOf(*button), c.image);
        EXPECT_EQ(button->titleLabel()->textColor(), Color::rgb255(132, 53, 21));
        EXPECT_EQ(button->currentBackgroundImage()->sourceName(), "bg");
    }

    // Image and title side by side, centred together; each moved by its insets.
    button->setSelected(false);
    button->setEnabled(true);
    button->layoutIfNeeded();
    // "Buy" at 10 points is 15 wide, so image and title form a group 35 wide centred in 200: (200
    // − 35) / 2 = 82.5. Vertically the image sits at (50 − 20) / 2 = 15 and the title at (50 − 12)
    // / 2 = 19.
    EXPECT_EQ(button->imageView()->frame(), (Rect { 82.5, 15, 20, 20 })); // group 20 + 15 wide
    EXPECT_EQ(button->titleLabel()->frame(), (Rect { 102.5, 19, 15, 12 }));
    button->setContentEdgeInsets({ 0, 10, 0, 0 });
    button->setTitleEdgeInsets({ 0, 10, 0, 0 });
    button->layoutIfNeeded();
    // A left content inset of 10 leaves 190 from x = 10, so 10 + (190 − 35) / 2 = 87.5. The title
    // would sit beside the image at 107.5; its own left inset of 10 moves it by half, 5, to 112.5.
    EXPECT_EQ(button->imageView()->frame(), (Rect { 87.5, 15, 20, 20 }));
    EXPECT_EQ(button->titleLabel()->frame(), (Rect { 112.5, 19, 15, 12 }));

    auto stacked = std::make_shared<StackedButton>(Rect { 0, 100, 80, 100 });
    stacked->setTitle("ttt");
    stacked->setImage(normal);
    window->addSubview(stacked);
    stacked->layoutIfNeeded();
    EXPECT_EQ(stacked->imageView()->frame(), (Rect { 0, 0, 80, 70 }));
    EXPECT_EQ(stacked->titleLabel()->frame(), (Rect { 0, 70, 80, 30 }));
}

TEST_F(Controls, TargetActionsIgnoreAnIdenticalSecondRegistration)
{
    auto button = std::make_shared<Button>(Rect { 0, 0, 100, 40 });
    window->addSubview(button);
    std::vector<std::string> calls;
    int owner = 0, other = 0;
    auto record = [&calls](std::string name) { return [&calls, name](Control&) { calls.push_back(name); }; };
    // Same target, action and event as before, so it is ignored and "buy again" never runs; a
    // different event or target counts as new, giving three.
    button->addTarget(&owner, "buy", ControlEvents::TouchUpInside, record("buy"));
    button->addTarget(&owner, "buy", ControlEvents::TouchUpInside, record("buy again"));
    button->addTarget(&owner, "press", ControlEvents::TouchDown, record("down"));
    button->addTarget(&other, "buy", ControlEvents::TouchUpInside, record("other"));
    EXPECT_EQ(button->targetActionCount(), 3u);

    ASSERT_TRUE(ui.tap(button));
    // A tap sends touch-down first, then touch-up-inside to its actions in registration order.
    EXPECT_EQ(calls, (std::vector<std::string> { "down", "buy", "other" }));

    calls.clear();
    // The empty action name removes owner's TouchUpInside action whatever its name; the other
    // target and owner's touch-down action stay.
    button->removeTarget(&owner, "", ControlEvents::TouchUpInside);
    ASSERT_TRUE(ui.tap(button));
    EXPECT_EQ(calls, (std::vector<std::string> { "down", "other" }));
}

TEST(ImageViews, ContentModesPlaceTheImage)
{
    Rect bounds { 0, 0, 100, 50 };
    Size image { 20, 10 };
    struct Case {
        ContentMode mode;
        Rect expected;
    };
    // A 20 by 10 image in 100 by 50: aspect fit scales it by 5 to fill exactly, Center places it
    // at (100 − 20) / 2 = 40 and (50 − 10) / 2 = 20, and Left keeps x at 0 and centres y.
    std::vector<Case> cases {
        { ContentMode::ScaleToFill, bounds },
        { ContentMode::ScaleAspectFit, { 0, 0, 100, 50 } },
        { ContentMode::Center, { 40, 20, 20, 10 } },
        { ContentMode::TopLeft, { 0, 0, 20, 10 } },
        { ContentMode::BottomRight, { 80, 40, 20, 10 } },
        { ContentMode::Left, { 0, 20, 20, 10 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(imageRectForContentMode(c.mode, image, bounds), c.expected) << static_cast<int>(c.mode);
    Size tall { 10, 50 };
    // A 10 by 50 image fits at scale min(100/10, 50/50) = 1, centred at x 45; fill uses the max,
    // 10, giving 100 by 500 at y = (50 − 500) / 2 = −225.
    EXPECT_EQ(imageRectForContentMode(ContentMode::ScaleAspectFit, tall, bounds), (Rect { 45, 0, 10, 50 }));
    EXPECT_EQ(
        imageRectForContentMode(ContentMode::ScaleAspectFill, tall, bounds), (Rect { 0, -225, 100, 500 }));
    // An empty image has no aspect to keep.
    EXPECT_EQ(imageRectForContentMode(ContentMode::ScaleAspectFit, {}, bounds), (Rect { 50, 25, 0, 0 }));

    ImageView view(Image::filled(20, 10, 0, "x"));
    // An image view built from an image takes that image's size as its frame.
    EXPECT_EQ(view.frame(), (Rect { 0, 0, 20, 10 }));
    EXPECT_EQ(view.imageName(), "x");
}

TEST_F(Controls, StackViewsKeepTheirValuesAndShareTheirLengthEqually)
{
    auto stack = std::make_shared<StackView>(Rect { 30, 78, 317, 38 });
    // FillEqually shares the width left after spacing: (317 − 3 × 5) / 4 = 75.5, so the fourth tab
    // starts at 3 × (75.5 + 5) = 241.5.
    stack->setDistribution(StackDistribution::FillEqually);
    stack->setSpacing(5);
    std::vector<std::shared_ptr<View>> tabs;
    for (int i = 0; i < 4; ++i) {
        tabs.push_back(std::make_shared<Button>());
        stack->addArrangedSubview(tabs.back());
    }
    auto loose = std::make_shared<View>(Rect { 1, 2, 3, 4 });
    // Added with addSubview, not as an arranged view, so the stack leaves its frame as it is.
    stack->addSubview(loose);
    window->addSubview(stack);
    stack->layoutIfNeeded();
    EXPECT_EQ(tabs[0]->frame(), (Rect { 0, 0, 75.5, 38 }));
    EXPECT_EQ(tabs[3]->frame(), (Rect { 241.5, 0, 75.5, 38 }));
    EXPECT_EQ(loose->frame(), (Rect { 1, 2, 3, 4 }));

    // Other distributions are kept but arrange nothing.
    stack->setDistribution(StackDistribution::EqualSpacing);
    stack->setAxis(LayoutAxis::Vertical);
    // The frames keep their FillEqually values because EqualSpacing lays nothing out.
    stack->layoutIfNeeded();
    EXPECT_EQ(tabs[0]->frame(), (Rect { 0, 0, 75.5, 38 }));
    EXPECT_EQ(stack->distribution(), StackDistribution::EqualSpacing);

    // Removing an arranged view from its superview also drops it from the arranged list.
    tabs[1]->removeFromSuperview();
    EXPECT_EQ(stack->arrangedSubviews().size(), 3u);
}

TEST_F(Controls, WebViewsRecordWhatTheyWereAskedToLoad)
{
    auto web = std::make_shared<WebView>(Rect { 0, 0, 80, 150 });
    EXPECT_FALSE(web->loadedData());
    // The explicit length keeps the embedded NUL, so all 8 bytes are recorded.
    web->loadData(std::string("GIF89a\0\1", 8), "image/gif", "", "");
    web->setHidden(true);
    ASSERT_TRUE(web->loadedData());
    EXPECT_EQ(web->loadedData()->data.size(), 8u);
    EXPECT_EQ(web->loadedData()->mimeType, "image/gif");
    EXPECT_EQ(web->loadCount(), 1);
    EXPECT_TRUE(web->isHidden());
}

TEST_F(Controls, TextFieldsEditThroughTheirDelegateChecks)
{
    auto field = std::make_shared<TextField>(Rect { 0, 0, 200, 30 });
    window->addSubview(field);
    std::vector<std::string> events;
    auto record
        = [&events](const char* name) { return [&events, name](Control&) { events.push_back(name); }; };
    field->addTarget(nullptr, "begin", ControlEvents::EditingDidBegin, record("begin"));
    field->addTarget(nullptr, "changed", ControlEvents::EditingChanged, record("changed"));
    field->addTarget(nullptr, "end", ControlEvents::EditingDidEnd, record("end"));
    // Refuses any replacement containing 'x'; a refused insert leaves the text unchanged and sends
    // no changed event.
    field->setShouldChange([](const std::string&, size_t, size_t, const std::string& replacement) {
        return replacement.find('x') == std::string::npos;
    });
    // The limit counts bytes, not characters, as the CJK steps below show.
    field->setMaxLength(6);

    // Text goes in only while the field is editing; the tap makes it first responder and sends the
    // begin event.
    EXPECT_FALSE(field->insertText("a")); // not editing yet
    ASSERT_TRUE(ui.tap(field));
    EXPECT_TRUE(field->isEditing());
    EXPECT_TRUE(field->insertText("ab"));
    EXPECT_FALSE(field->insertText("x"));
    EXPECT_TRUE(field->insertText("\xE9\x81\x93")); // one CJK character, three bytes
    // "ab" plus the 3-byte character is 5 bytes; two more would make 7, over 6.
    EXPECT_FALSE(field->insertText("cd")); // over six bytes
    EXPECT_TRUE(field->deleteBackward()); // the whole character goes
    EXPECT_EQ(field->text(), "ab");
    field->pressReturn();
    EXPECT_FALSE(field->isEditing());
    // Three changed events: the two accepted inserts and the delete.
    EXPECT_EQ(events, (std::vector<std::string> { "begin", "changed", "changed", "changed", "end" }));

    // The delegate may keep editing from starting, and the clear button empties the field.
    field->setShouldBeginEditing([] { return false; });
    EXPECT_FALSE(field->becomeFirstResponder());
    bool mayClear = false;
    field->setShouldClear([&mayClear] { return mayClear; });
    EXPECT_FALSE(field->clearText());
    mayClear = true;
    EXPECT_TRUE(field->clearText());
    EXPECT_EQ(field->text(), "");
}

} // namespace
