/*
 * Tests drive the shared keyboard against editable text views in a 375x667 key window, turning
 * each will-change-frame notification into an "x,y width" string so a test can compare the frames
 * announced after each step. SetUp resets the keyboard before building the window, and TearDown
 * removes the observer before resetting again, so no open keyboard or observer carries into the
 * next test. The tests cover focus moving between fields, the three keyboard styles, marked-text
 * composition, backspace over a four-byte character, and line counting in a text view.
 */
#include "platform/ui/views/Keyboard.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/ui/layout/Screen.h"
#include "platform/ui/views/EditableText.h"
#include "platform/ui/views/Window.h"

namespace {

using namespace platform;

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The portrait height fixes where a closed keyboard sits: its frame ends at y 667, the
        // bottom of this screen.
        Screen::main().setPortraitSize({ 375, 667 });
        Keyboard::shared().reset();
        m_window = Window::create(Rect(0, 0, 375, 667));
        m_window->makeKeyAndVisible();
        // The observer captures this, so it must be removed in TearDown; a notification posted
        // after the fixture is gone would otherwise write into a dead vector.
        m_token = NotificationCenter::defaultCenter().addObserver(
            Keyboard::willChangeFrameNotification, [this](const Notification& notification) {
                Rect end = Keyboard::frameEnd(notification);
                // Coordinates are cast to int, so the strings compare whole points and never carry
                // decimals.
                m_frames.push_back(std::to_string(static_cast<int>(end.x())) + ","
                    + std::to_string(static_cast<int>(end.y())) + " "
                    + std::to_string(static_cast<int>(end.width())));
            });
    }
    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(m_token);
        Keyboard::shared().reset();
    }

    template <typename T> std::shared_ptr<T> add()
    {
        auto view = std::make_shared<T>(Rect(0, 0, 200, 100));
        m_window->addSubview(view);
        return view;
    }
    // Frames are joined with "|" and then cleared, so each call reports only what was announced
    // since the previous call.
    std::string frames()
    {
        std::string out;
        for (const std::string& frame : m_frames)
            out += (out.empty() ? "" : "|") + frame;
        m_frames.clear();
        return out;
    }

    std::shared_ptr<Window> m_window;
    ObserverToken m_token { 0 };
    std::vector<std::string> m_frames;
};

TEST_F(KeyboardTest, OpensForTheFirstResponderAndAnnouncesEachStyle)
{
    auto first = add<EditableTextField>();
    auto second = add<EditableTextField>();
    EXPECT_FALSE(std::make_shared<EditableTextField>()->becomeFirstResponder()) << "not in a window";

    ASSERT_TRUE(first->becomeFirstResponder());
    // A docked keyboard opens with its top at y 451 on the 667-point screen, which makes it 216
    // points tall across the full 375 width.
    EXPECT_EQ(frames(), "0,451 375");
    // Focus moves without closing the keyboard.
    ASSERT_TRUE(second->becomeFirstResponder());
    EXPECT_FALSE(first->isFirstResponder());
    // An empty string means no frame was announced: focus moved but the keyboard stayed put.
    EXPECT_EQ(frames(), "");

    Keyboard::shared().setStyle(KeyboardStyle::Floating);
    EXPECT_EQ(frames(), "27,391 320");
    Keyboard::shared().setStyle(KeyboardStyle::Hardware);
    // Switching to the hardware style announces no frame here.
    EXPECT_EQ(frames(), "");
    Keyboard::shared().setStyle(KeyboardStyle::Docked);
    // Leaving the window ends editing and closes the keyboard.
    second->removeFromSuperview();
    EXPECT_FALSE(second->isFirstResponder());
    EXPECT_FALSE(Keyboard::shared().isOpen());
    // Docked style reopens at y 451, then removing the editing field closes the keyboard to y 667,
    // just below the screen.
    EXPECT_EQ(frames(), "0,451 375|0,667 375");
}

TEST_F(KeyboardTest, CompositionReplacesItselfUntilCommitted)
{
    auto field = add<EditableTextField>();
    int changes = 0;
    field->onTextDidChange = [&changes] { ++changes; };
    // With no first responder the text is dropped and no change is counted.
    Keyboard::shared().type("lost"); // no first responder: nowhere to go
    field->becomeFirstResponder();
    Keyboard::shared().type("a");
    Keyboard::shared().compose("k");
    Keyboard::shared().compose("\xE3\x81\x8B");
    EXPECT_EQ(field->utf8Text(), "a\xE3\x81\x8B");
    // The marked range counts one character from index 1, not the three bytes the UTF-8 sequence
    // takes.
    EXPECT_EQ(field->markedTextRange(), (TextRange { 1, 1 }));
    // Typing commits: the marked text is replaced by the typed text and the marked range is
    // cleared.
    Keyboard::shared().type("\xE5\x8A\xA0");
    EXPECT_EQ(field->utf8Text(), "a\xE5\x8A\xA0");
    EXPECT_FALSE(field->markedTextRange());
    Keyboard::shared().type("\xF0\x9F\x98\x80");
    Keyboard::shared().backspace();
    EXPECT_EQ(field->utf8Text(), "a\xE5\x8A\xA0") << "a surrogate pair goes whole";
    // Six changes: type "a", two compositions, the committing type, the four-byte type and the
    // backspace; the dropped "lost" never counts.
    EXPECT_EQ(changes, 6);
}

TEST_F(KeyboardTest, TextViewLinesGrowWithBreaksAndWidth)
{
    auto view = add<TextView>();
    view->setFont(Font::system(10));
    // Zero inset and padding leave the full 200-point width for text, so 50 glyphs of 5 points
    // (250 points) must wrap onto a second line, and the leading break makes three.
    view->setTextContainerInset({});
    view->setLineFragmentPadding(0);
    view->becomeFirstResponder();
    EXPECT_EQ(view->lineCount(), 1);
    Keyboard::shared().pressReturn();
    Keyboard::shared().type(std::string(50, 'x')); // 50 x 5 points on a 200-point line
    EXPECT_EQ(view->utf8Text(), "\n" + std::string(50, 'x'));
    EXPECT_EQ(view->lineCount(), 3);
    EXPECT_EQ(view->contentHeight(), 3 * Font::system(10).lineHeight());
}

} // namespace
