/*
 * Tests the path from script to native text views. The script's vesko_native.textInput.show(type,
 * id, json) opens a single-line box (type 1), a text area (type 2) or a keyboard bar over the
 * keyboard (type 3). Boxes answer through notify and the bar through wxnotify. The fixture sets a
 * 375 × 667 screen at scale 2 and builds a window and root view. It creates an InputBoxImp whose
 * host hooks return that root and record keyboard offsets, then starts a script engine with
 * collectors for both callbacks. Tests type through the shared Keyboard fake and check views,
 * events and offsets. They also cover TextInputConfig parsing and screen pictures in portrait and
 * landscape.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/EditableText.h"
#include "platform/ui/views/Keyboard.h"
#include "platform/ui/views/Window.h"
#include "rt2/core/ObjectRef.h"
#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/iOS/input/VeskoInputBoxIOS.h"
#include "rt2/iOS/input/VeskoMultiLineEdit.h"
#include "rt2/iOS/input/VeskoSingleLineEdit.h"
#include "rt2/iOS/input/VeskoWXKeyboard.h"
#include "rt2/input/InputBoxImp.h"
#include "rt2/input/TextInputConfig.h"
#include "rt2/script/bindings/input/TextInputBinding.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempHome.h"
#include "tests/support/pictures/ScreenPicture.h"
#include "tests/support/script/ScriptTestEngine.h"

namespace {

using platform::Keyboard;
using platform::KeyboardStyle;
using platform::Rect;

// A text input in a window on a 375 x 667 screen, its script object in a test engine whose
// "notify" and "wxnotify" write down what they get ("n1:text", "w4:text", ...).
class TextInputTest : public vesko::test::ScriptTestEngine {
protected:
    void SetUp() override
    {
        platform::Screen::main().setPortraitSize({ 375, 667 });
        platform::Screen::main().setScale(2);
        Keyboard::shared().reset();
        vesko::ScreenMetrics::reset();
        // The backing store is the view size × scale (750 = 375 × 2), so box values stay in
        // points. The bounds test doubles the backing store and every value doubles with it.
        vesko::ScreenMetrics::setViewGeometry(375, 667, 750, 1334, 2);
        m_window = platform::Window::create(Rect(0, 0, 375, 667));
        m_window->makeKeyAndVisible();
        m_root = std::make_shared<platform::View>(Rect(0, 0, 375, 667));
        m_window->addSubview(m_root);

        vesko::TextInputHost host;
        host.rootView = [this] { return m_root; };
        // Records the offset as a whole number with the keyboard's visibility, e.g. "-154
        // visible".
        host.offsetForKeyBoard = [this](double offset, bool visible) {
            m_offsets.push_back(
                std::to_string(static_cast<int>(offset)) + (visible ? " visible" : " hidden"));
        };
        m_input = vesko::ObjectRef<vesko::InputBoxImp>::adopt(new vesko::InputBoxImp(std::move(host)));
        m_input->create();
        vesko::addTextInputBindingHook();
        textInput = m_input.get();
        start();
        // notify events with code 3 are skipped, so expected strings never contain them.
        eval("var ev = [];"
             "vesko_native.textInput.notify = function (c, v) { if (c !== 3) ev.push('n' + c + ':' + v); };"
             "vesko_native.textInput.wxnotify = function (c, v) { ev.push('w' + c + ':' + v); };");
    }
    void TearDown() override
    {
        stop();
        m_input = nullptr;
        Keyboard::shared().reset();
        vesko::ScreenMetrics::reset();
    }

    // The events since the last call, joined by "|".
    std::string events() { return evalText("var out = ev.join('|'); ev = []; out"); }
    void show(int type, int id, const std::string& json)
    {
        // The JSON is pasted between single quotes unescaped, so it must hold no single quote. A
        // "\\n" in it reaches the JSON parser as an escaped newline.
        eval("vesko_native.textInput.show(" + std::to_string(type) + ", " + std::to_string(id) + ", '" + json
            + "')");
    }
    VeskoInputBoxIOS& box() { return *m_input->inputBox(); }
    VeskoWXKeyboard& bar() { return *m_input->keyboard(); }
    // True only while the view is a direct child of the test's root view.
    bool inRoot(const platform::View& view) const { return view.superviewPointer() == m_root.get(); }

    std::shared_ptr<platform::Window> m_window;
    std::shared_ptr<platform::View> m_root;
    vesko::ObjectRef<vesko::InputBoxImp> m_input;
    std::vector<std::string> m_offsets;
};

TEST_F(TextInputTest, OneBoxAtATimeAndEachCloseIsReported)
{
    // 16711680 is 0xFF0000, which the check below reads as the text colour.
    show(1, 7,
        R"({"x":10,"y":20,"w":100,"h":30,"text":"hi","font_size":16,"font_color":16711680,"textAlign":"center"})");
    VeskoSingleLineEdit& single = box().singleLineEdit();
    EXPECT_TRUE(inRoot(single));
    EXPECT_TRUE(single.isFirstResponder());
    EXPECT_TRUE(Keyboard::shared().isOpen());
    EXPECT_EQ(single.frame(), Rect(10, 20, 100, 30));
    EXPECT_EQ(single.utf8Text(), "hi");
    EXPECT_EQ(single.textAlignment(), platform::TextAlignment::Center);
    EXPECT_EQ(single.textColor(), platform::Color::hex(0xFF0000));

    // Opening a second box closes the first: "n2" carries its id 7, and the single-line view
    // leaves the root.
    show(2, 8, R"({"x":0,"y":0,"w":200,"h":100})");
    EXPECT_EQ(events(), "n2:7");
    EXPECT_FALSE(inRoot(single));
    EXPECT_TRUE(box().multiLineEdit().isFirstResponder());
    // The second hide finds nothing open and reports no close.
    eval("vesko_native.textInput.hide(); vesko_native.textInput.hide()");
    EXPECT_EQ(events(), "n2:8");
    EXPECT_FALSE(Keyboard::shared().isOpen());

    // Return in a single line closes the box without a text event.
    show(1, 9, R"({"w":100,"h":30})");
    Keyboard::shared().type("ok");
    Keyboard::shared().pressReturn();
    // "n1" carries the text after a change and "n2" the closed box's id.
    EXPECT_EQ(events(), "n1:ok|n2:9");
    EXPECT_FALSE(box().isEditing());
}

TEST_F(TextInputTest, MaxLengthCutsWholeCharactersAndSparesComposition)
{
    show(1, 1, R"({"w":100,"h":30,"maxLength":5})");
    VeskoSingleLineEdit& field = box().singleLineEdit();
    Keyboard::shared().type("abcde");
    // "f" is refused at the limit, yet the script still hears "abcde" again; the backspace and the
    // refused emoji each report "abcd".
    Keyboard::shared().type("f");
    EXPECT_EQ(field.utf8Text(), "abcde");
    Keyboard::shared().backspace();
    // The emoji would take units 5 and 6: it goes whole.
    Keyboard::shared().type("\xF0\x9F\x98\x80");
    EXPECT_EQ(field.utf8Text(), "abcd");
    EXPECT_EQ(events(), "n1:abcde|n1:abcde|n1:abcd|n1:abcd");

    // While an input method composes past the limit the field keeps its text; the script
    // hears the cut text.
    Keyboard::shared().compose("\xE3\x81\x8B\xE3\x81\x8B");
    // The field shows the whole composition, while the script gets the text cut to five units:
    // "abcd" plus one character.
    EXPECT_EQ(field.utf8Text(), "abcd\xE3\x81\x8B\xE3\x81\x8B");
    EXPECT_EQ(events(), "n1:abcd\xE3\x81\x8B");
    // Committing the composition applies the cut to the field.
    Keyboard::shared().commitComposition();
    EXPECT_EQ(field.utf8Text(), "abcd\xE3\x81\x8B");
    EXPECT_EQ(events(), "n1:abcd\xE3\x81\x8B");

    // A text area takes any length, and Return breaks the line.
    show(2, 2, R"({"w":100,"h":60,"maxLength":2})");
    events();
    Keyboard::shared().type("long text");
    Keyboard::shared().pressReturn();
    // In the text area Return adds "\n" and reports the text instead of closing.
    EXPECT_EQ(events(), "n1:long text|n1:long text\n");
}

TEST_F(TextInputTest, BoundsFollowTheBackingScale)
{
    // A backing store twice the view's size at its scale: every box value doubles.
    vesko::ScreenMetrics::setViewGeometry(375, 667, 1500, 2668, 2);
    show(2, 3, R"({"x":10,"y":20,"w":100,"h":50,"font_size":12})");
    VeskoMultiLineEdit& area = box().multiLineEdit();
    EXPECT_EQ(area.frame(), Rect(20, 40, 200, 100));
    EXPECT_EQ(area.font().pointSize, 24);
    // Only y and height change, both scaled: 100 becomes 200 and 40 becomes 80.
    eval(R"(vesko_native.textInput.setBound('{"y":100,"height":40}'))");
    EXPECT_EQ(area.frame(), Rect(20, 200, 200, 80));

    // A single-line box keeps its bounds.
    show(1, 4, R"({"x":10,"y":20,"w":100,"h":30})");
    eval(R"(vesko_native.textInput.setBound('{"y":100,"height":40}'))");
    // The single-line frame is still scaled by 2, but setBound left it alone.
    EXPECT_EQ(box().singleLineEdit().frame(), Rect(20, 40, 200, 60));
}

TEST_F(TextInputTest, TheGameViewMakesRoomForADockedKeyboardOnly)
{
    // The box ends at 600 + 5; the docked keyboard's top is 667 - 216 = 451.
    show(1, 1, R"({"y":570,"w":100,"h":30})");
    // 451 − 605 = −154, which moves the game view up so the box clears the keyboard.
    EXPECT_EQ(m_offsets, std::vector<std::string> { "-154 visible" });
    Keyboard::shared().setStyle(KeyboardStyle::Floating);
    // A floating keyboard docks nothing: 667 − 605 = 62, reported as hidden.
    EXPECT_EQ(m_offsets.back(), "62 hidden");
    eval("vesko_native.textInput.hide()");
    // Closing the box reports the full screen height.
    EXPECT_EQ(m_offsets.back(), "667 hidden");
}

TEST_F(TextInputTest, KeyboardBarSingleLine)
{
    // maxLength cuts the default "hello" to "hel". With no confirmType the return key is Done.
    show(3, -1, R"({"defaultValue":"hello","maxLength":3})");
    EXPECT_TRUE(inRoot(bar()));
    EXPECT_FALSE(bar().isMultiline());
    EXPECT_EQ(bar().textField()->utf8Text(), "hel");
    EXPECT_EQ(bar().textField()->returnKeyType(), platform::ReturnKeyType::Done);
    // Shown once, at the docked keyboard's top; the bar sits on it.
    EXPECT_EQ(events(), "w1:451");
    EXPECT_EQ(bar().frame().y() + bar().frame().height(), 451);

    Keyboard::shared().type("p");
    Keyboard::shared().pressReturn();
    // The typed "p" is refused at the limit but still sends "w2" with "hel"; Return then sends
    // "w3" and "w4" and removes the bar.
    EXPECT_EQ(events(), "w2:hel|w3:hel|w4:hel");
    EXPECT_FALSE(inRoot(bar()));

    // With confirmHold, Return sends only "w3" and the bar keeps focus.
    show(3, -1, R"({"defaultValue":"x","confirmHold":"yes"})");
    events();
    Keyboard::shared().pressReturn();
    EXPECT_EQ(events(), "w3:x");
    EXPECT_TRUE(bar().textField()->isFirstResponder());

    // A floating keyboard puts the bar at the bottom of the screen.
    Keyboard::shared().setStyle(KeyboardStyle::Floating);
    EXPECT_EQ(bar().frame().y() + bar().frame().height(), 667);
    // The script's hide completes the editing.
    eval("vesko_native.textInput.hide()");
    EXPECT_EQ(events(), "w4:x");
    EXPECT_FALSE(inRoot(bar()));
}

TEST_F(TextInputTest, KeyboardBarMultiLineGrowsToFiveLines)
{
    show(3, -1, R"({"defaultValue":"abc","confirmType":"SEND","multiple":true})");
    EXPECT_TRUE(bar().isMultiline());
    EXPECT_EQ(bar().sendButton()->title(), "Send");
    EXPECT_TRUE(inRoot(bar()));
    EXPECT_EQ(bar().textView()->utf8Text(), "abc");
    events();

    // The bar is one line of text plus 20, rounded up. After six Returns (seven lines) it is
    // capped at five lines, and the text scrolls instead.
    double line = platform::Font::system(18).lineHeight();
    double oneLine = bar().frame().height();
    EXPECT_EQ(oneLine, std::ceil(line) + 20);
    for (int i = 0; i < 6; ++i)
        Keyboard::shared().pressReturn();
    double five = std::ceil(std::ceil(line * 5)) + 20;
    EXPECT_EQ(bar().frame().height(), five);
    EXPECT_EQ(bar().sendButton()->frame().height(), five);
    EXPECT_GT(bar().textView()->contentOffset().y, 0) << "the text scrolls past five lines";
    EXPECT_EQ(bar().frame().y() + bar().frame().height(), 451);

    events();
    // Tapping Send sends "w3" and "w4" with the full text, six newlines included, and removes the
    // bar.
    bar().sendButton()->sendActionsForControlEvents(platform::ControlEvents::TouchUpInside);
    EXPECT_EQ(events(), "w3:abc\n\n\n\n\n\n|w4:abc\n\n\n\n\n\n");
    EXPECT_FALSE(inRoot(bar()));

    // An empty JSON string opens no bar; the language test uses this to clear each case.
    show(3, -1, "");
    EXPECT_FALSE(inRoot(bar()));
}

TEST_F(TextInputTest, KeyboardBarSendTitleFollowsThePreferredLanguage)
{
    vesko::test::TempHome home;
    auto prefer = [](const char* code) {
        platform::JsonValue languages = platform::JsonValue::array();
        languages.push(code);
        platform::UserDefaults::standard().setObject(platform::UserDefaults::kAppleLanguages, languages);
    };
    struct Case {
        const char* language;
        const char* confirmType;
        const char* title;
    };
    const Case cases[] = {
        { "fr-FR", "send", "Envoyer" }, { "de-DE", "next", "Weiter" }, { "ja-JP", "search", "検索" },
        { "zh-Hans-CN", "done", "完成" }, { "zh-Hant-TW", "go", "前往" },
        { "es-ES", "whatever", "Listo" }, // an unknown type confirms with "Done"
        { "pt-BR", "send", "Send" }, // no such language folder: the English word
    };
    // Each case closes its bar before the next language is set.
    for (const Case& c : cases) {
        prefer(c.language);
        show(3, -1, std::string(R"({"confirmType":")") + c.confirmType + R"(","multiple":true})");
        EXPECT_EQ(bar().sendButton()->title(), c.title) << c.language << " " << c.confirmType;
        show(3, -1, "");
    }
}

TEST_F(TextInputTest, HardwareKeyboardReportsTheScreenHeight)
{
    Keyboard::shared().setStyle(KeyboardStyle::Hardware);
    show(3, -1, R"({"defaultValue":""})");
    // With a hardware keyboard the bar is shown at the screen height, 667, and sits at the bottom.
    EXPECT_EQ(events(), "w1:667");
    EXPECT_EQ(bar().frame().y() + bar().frame().height(), 667);
}

TEST_F(TextInputTest, ABoxOpenedOverTheFocusedBarStaysOpen)
{
    show(3, -1, R"({"defaultValue":"bar"})");
    events();
    // The focused bar finishes with "w4" and leaves the root, while the new box stays open and
    // focused.
    show(1, 5, R"({"w":100,"h":30})");
    EXPECT_EQ(events(), "w4:bar");
    EXPECT_FALSE(inRoot(bar()));
    EXPECT_TRUE(box().isEditing());
    EXPECT_TRUE(box().singleLineEdit().isFirstResponder());
}

TEST_F(TextInputTest, TypedPasswordsAreNotLogged)
{
    vesko::test::LogCapture log;
    // The password type makes the field secure; the script still hears the text, but no log line
    // and no debugAttributes output may contain it.
    show(1, 1, R"({"inputType":"password","w":100,"h":30})");
    EXPECT_TRUE(box().singleLineEdit().isSecureTextEntry());
    Keyboard::shared().type("hunter2secret");
    Keyboard::shared().pressReturn();
    EXPECT_EQ(events(), "n1:hunter2secret|n2:1");
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("hunter2secret"), std::string::npos) << line;
    EXPECT_EQ(box().singleLineEdit().debugAttributes().find("hunter2secret"), std::string::npos);
}

TEST(TextInputConfigTest, ReadsLikeThePlatformJsonReader)
{
    struct Case {
        const char* json;
        int confirmType, maxLength;
        bool confirmHold, multiple;
        const char* defaultValue;
    };
    // Invalid JSON or a non-object gives the defaults: confirmType 0, maxLength −1, false, false
    // and "". confirmType ignores case: done 0, next 1, search 2, go 3, send 4, anything else 0.
    // maxLength takes numeric strings and drops fractions (7.9 gives 7), and defaultValue is taken
    // only from strings. For confirmHold and multiple, "yes", "TRUE", 1, {} and [] read true,
    // while "no", 0 and "1" read false.
    const Case cases[] = {
        { "not json", 0, -1, false, false, "" },
        { "[1]", 0, -1, false, false, "" },
        { R"({"confirmType":"done"})", 0, -1, false, false, "" },
        { R"({"confirmType":"Next","maxLength":"12"})", 1, 12, false, false, "" },
        { R"({"confirmType":"SEARCH","maxLength":7.9})", 2, 7, false, false, "" },
        { R"({"confirmType":"go","defaultValue":5})", 3, -1, false, false, "" },
        { R"({"confirmType":"send","defaultValue":"abc"})", 4, -1, false, false, "abc" },
        { R"({"confirmType":"submit","confirmHold":"yes","multiple":"no"})", 0, -1, true, false, "" },
        { R"({"confirmHold":"TRUE","multiple":1})", 0, -1, true, true, "" },
        { R"({"confirmHold":{},"multiple":[]})", 0, -1, true, true, "" },
        { R"({"confirmHold":0,"multiple":"1"})", 0, -1, false, false, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        vesko::TextInputConfig config = vesko::TextInputConfig::fromJson(c.json);
        EXPECT_EQ(config.confirmType, c.confirmType);
        EXPECT_EQ(config.maxLength, c.maxLength);
        EXPECT_EQ(config.confirmHold, c.confirmHold);
        EXPECT_EQ(config.multiple, c.multiple);
        EXPECT_EQ(config.defaultValue, c.defaultValue);
    }
}

} // namespace

// The keyboard bar as the user sees it over the game, on its docked keyboard's top: one line in
// portrait, several lines with the send button in landscape (a game that runs in landscape
// starts so).
TEST_F(TextInputTest, KeyboardBarPicture)
{
    vesko::test::CompositorTextMeasure measure;
    show(3, -1, R"({"defaultValue":"Hello, keyboard bar"})");
    // Compares the screen with the portrait bar on the docked keyboard against a stored picture.
    EXPECT_TRUE(vesko::test::screenMatchesPicture("ui/keyboard_bar_375x667.png"));
    eval("vesko_native.textInput.hide()");
}

// Turns the screen before the base setup, then swaps in a 667 × 375 geometry, window and root. The
// host hook reads m_root each time it is called, so new views go into the landscape root.
class LandscapeTextInputTest : public TextInputTest {
protected:
    void SetUp() override
    {
        platform::Screen::main().setOrientation(platform::InterfaceOrientation::LandscapeRight);
        TextInputTest::SetUp();
        vesko::ScreenMetrics::setViewGeometry(667, 375, 1334, 750, 2);
        m_window = platform::Window::create(Rect(0, 0, 667, 375));
        m_window->makeKeyAndVisible();
        m_root = std::make_shared<platform::View>(Rect(0, 0, 667, 375));
        m_window->addSubview(m_root);
    }
    void TearDown() override
    {
        TextInputTest::TearDown();
        // Restored after the base teardown, so later tests start in portrait.
        platform::Screen::main().setOrientation(platform::InterfaceOrientation::Portrait);
    }
};

TEST_F(LandscapeTextInputTest, KeyboardBarPicture)
{
    vesko::test::CompositorTextMeasure measure;
    // The escaped "\\n" becomes a newline in the parsed value, giving two lines in the multi-line
    // bar.
    show(3, -1, R"({"defaultValue":"第一行\\n第二行","confirmType":"send","multiple":true})");
    EXPECT_TRUE(bar().isMultiline());
    EXPECT_TRUE(vesko::test::screenMatchesPicture("ui/keyboard_bar_667x375.png"));
    eval("vesko_native.textInput.hide()");
}
