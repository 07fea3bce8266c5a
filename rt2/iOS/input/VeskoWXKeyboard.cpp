/*
 * A bar above the keyboard that edits text for the script. beginUpdateUI sizes it to one line at
 * the screen's bottom and adds its subviews. show sets up either a single-line field, confirmed
 * with Return, or a multi-line text view with a send button, then focuses it. Events reach the
 * text input as wxnotify: 1 with the keyboard's top when it opens, 2 on a change, 3 on a confirm,
 * and 4 at the end, just before hide. Two keyboard observers keep the bar on the keyboard's top
 * edge.
 */
#include "rt2/iOS/input/VeskoWXKeyboard.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/layout/Screen.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/EditableText.h"
#include "platform/ui/views/Keyboard.h"
#include "platform/ui/views/Label.h"
#include "rt2/core/TextUtils.h"
#include "rt2/iOS/input/KeyboardFrame.h"
#include "rt2/iOS/input/VeskoInputEditDelegate.h"
#include "rt2/iOS/periphery/Localization.h"
#include "rt2/input/TextInput.h"
#include "rt2/input/TextInputConfig.h"

namespace {

// The send button's width; the field and the text view take the bar's width minus this.
constexpr double kButtonWidth = 60;

double screenHeight()
{
    return platform::Screen::main().bounds().height();
}

// In the bar a limit of 0 means none, as below 0 does.
int barLimit(int maxLength)
{
    // A limit of 0 becomes -1, and 5 stays 5.
    return maxLength > 0 ? maxLength : -1;
}

platform::Color grey(int level)
{
    return platform::Color::rgb255(
        static_cast<uint8_t>(level), static_cast<uint8_t>(level), static_cast<uint8_t>(level));
}

} // namespace

VeskoWXKeyboard::VeskoWXKeyboard(const platform::Rect& frame)
    : platform::View(frame)
{
    setBorderWidth(1);
    setBorderColor(grey(165));
    auto& center = platform::NotificationCenter::defaultCenter();
    // The will-change and did-change notifications share this one handler.
    auto handler = [this](const platform::Notification& notification) { keyboardHandleNotify(notification); };
    m_willChange = center.addObserver(platform::Keyboard::willChangeFrameNotification, handler);
    m_didChange = center.addObserver(platform::Keyboard::didChangeFrameNotification, handler);
}

VeskoWXKeyboard::~VeskoWXKeyboard()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(m_willChange);
    center.removeObserver(m_didChange);
}

void VeskoWXKeyboard::beginUpdateUI(vesko::TextInput* textInput)
{
    m_textInput = textInput;
    platform::Rect screen = platform::Screen::main().bounds();
    // With a line height of 20.3 the bar is 21 points plus the edge above and below.
    double barHeight = std::ceil(lineHeight()) + 2 * m_topOrBottomEdge;
    setFrame(platform::Rect(0, screen.height() - barHeight, screen.width(), barHeight));
    // This is set before setup, because sendButton and line read m_btnH when they first create
    // their views.
    m_btnH = barHeight;
    setup();
}

void VeskoWXKeyboard::setup()
{
    // The getters create each view on first use.
    addSubview(textView());
    addSubview(sendButton());
    sendButton()->addSubview(line());
    sendButton()->addTarget(this, "onButtonSend:", platform::ControlEvents::TouchUpInside,
        [this](platform::Control&) { onButtonSend(); });
    addSubview(textField());
}

std::shared_ptr<platform::EditableTextField> VeskoWXKeyboard::textField()
{
    // The field is created once with the bounds of that moment; later bounds changes do not resize
    // it.
    if (!m_textField) {
        m_textField = std::make_shared<platform::EditableTextField>(
            platform::Rect(0, m_topOrBottomEdge, bounds().width() - kButtonWidth, std::ceil(lineHeight())));
        m_textField->onTextDidChange = [this] { textFieldTextDidChange(); };
        m_textField->shouldReturn = [this] { return textFieldShouldReturn(); };
        m_textField->onDidEndEditing = [this] { textFieldDidEndEditing(); };
        m_textField->setFont(m_font);
        m_textField->setEnablesReturnKeyAutomatically(true);
    }
    return m_textField;
}

std::shared_ptr<platform::TextView> VeskoWXKeyboard::textView()
{
    if (!m_textView) {
        m_textView = std::make_shared<platform::TextView>(
            platform::Rect(0, m_topOrBottomEdge, bounds().width() - kButtonWidth, std::ceil(lineHeight())));
        m_textView->onTextDidChange = [this] { textViewDidChange(); };
        m_textView->setFont(m_font);
        m_textView->setEnablesReturnKeyAutomatically(true);
        m_textView->setTextContainerInset({});
        m_textView->setLineFragmentPadding(0);
    }
    return m_textView;
}

std::shared_ptr<platform::Button> VeskoWXKeyboard::sendButton()
{
    if (!m_sendBtn) {
        m_sendBtn = std::make_shared<platform::Button>(
            platform::Rect(bounds().width() - kButtonWidth, 0, kButtonWidth, m_btnH));
        m_sendBtn->setTitle("");
        m_sendBtn->setTitleColor(grey(60));
        m_sendBtn->setBackgroundColor(platform::Color::white());
        m_sendBtn->titleLabel()->setFont(platform::Font::system(14));
    }
    return m_sendBtn;
}

std::shared_ptr<platform::View> VeskoWXKeyboard::line()
{
    if (!m_line) {
        m_line = std::make_shared<platform::View>(platform::Rect(0, 5, 1, m_btnH - 10));
        m_line->setBackgroundColor(grey(194));
    }
    return m_line;
}

void VeskoWXKeyboard::show(const vesko::TextInputConfig& config)
{
    // The flag stays set while the views are swapped, so textFieldDidEndEditing sends no 4 and no
    // hide while the field leaves the bar.
    m_showing = true;
    double height = frame().height();
    // The bar starts at the screen's bottom until a keyboard notification gives the real top.
    m_keyboardY = screenHeight();
    setFrame(platform::Rect(0, m_keyboardY - height, frame().width(), height));
    // The flag is cleared so that exactly one wxnotify(1) follows: from the next keyboard
    // notification, or from the fallback below.
    m_showEventSend = false;

    m_multiline = config.multiple;
    m_confirmHold = config.confirmHold;
    m_maxLength = config.maxLength;
    m_text = platform::utf8ToUtf16(config.defaultValue);
    // Only a limit above 0 cuts the default text.
    if (m_maxLength > 0 && m_text.size() > static_cast<size_t>(m_maxLength))
        m_text = vesko::truncateComposedString(m_text, static_cast<size_t>(m_maxLength));

    std::shared_ptr<platform::EditableText> input;
    if (m_multiline) {
        textField()->removeFromSuperview();
        static constexpr const char* kTitles[] = { "Done", "Next", "Search", "Go", "Send" };
        // A confirmType outside 1 to 4 takes index 0: 4 gives "Send", 7 gives "Done".
        int type = config.confirmType >= 1 && config.confirmType <= 4 ? config.confirmType : 0;
        sendButton()->setTitle(sys_localizedUIKitString(kTitles[type]));
        textView()->setText(m_text);
        addSubview(textView());
        addSubview(sendButton());
        resizeTextView();
        input = textView();
    } else {
        sendButton()->removeFromSuperview();
        textView()->removeFromSuperview();
        textField()->setText(m_text);
        static constexpr platform::ReturnKeyType kReturnKeys[]
            = { platform::ReturnKeyType::Done, platform::ReturnKeyType::Next, platform::ReturnKeyType::Search,
                  platform::ReturnKeyType::Go, platform::ReturnKeyType::Send };
        int type = config.confirmType >= 1 && config.confirmType <= 4 ? config.confirmType : 0;
        textField()->setReturnKeyType(kReturnKeys[type]);
        addSubview(textField());
        resizeTextField();
        input = textField();
    }
    m_showing = false;

    // The keyboard opens; a software keyboard announces its frame at once.
    input->becomeFirstResponder();
    // If focusing already brought a keyboard notification, that notification sent 1 with the
    // keyboard's top. Otherwise the screen's bottom is sent.
    if (!m_showEventSend) {
        if (m_textInput)
            m_textInput->wxnotify(1, static_cast<int>(m_keyboardY));
        m_showEventSend = true;
    }
}

void VeskoWXKeyboard::setText(const std::string& text)
{
    std::u16string value = platform::utf8ToUtf16(text);
    // The same limit rule as in show: 0 or below means no cut.
    if (m_maxLength > 0 && value.size() > static_cast<size_t>(m_maxLength))
        value = vesko::truncateComposedString(value, static_cast<size_t>(m_maxLength));
    m_text = value;
    if (m_multiline) {
        textView()->setText(m_text);
        resizeTextView();
    } else {
        textField()->setText(m_text);
    }
}

void VeskoWXKeyboard::resizeTextField()
{
    platform::Rect field = textField()->frame();
    textField()->setFrame(platform::Rect(field.x(), field.y(), field.width(), lineHeight()));
    // The bar grows upward from m_keyboardY so that it stays on the keyboard.
    double h = lineHeight() + 2 * m_topOrBottomEdge;
    setFrame(platform::Rect(0, m_keyboardY - h, frame().width(), h));
}

void VeskoWXKeyboard::resizeTextView()
{
    platform::EdgeInsets inset = textView()->textContainerInset();
    // The height is capped at m_maxLine lines plus the insets. A line height of 20, m_maxLine 4
    // and zero insets give at most 80.
    double t = std::min(
        textView()->contentHeight(), std::ceil(lineHeight() * m_maxLine + inset.top + inset.bottom));
    platform::Rect view = textView()->frame();
    textView()->setFrame(platform::Rect(view.x(), view.y(), view.width(), t));
    textView()->scrollSelectionToVisible();
    // The send button and the divider follow the bar's new height.
    double h = std::ceil(t) + 2 * m_topOrBottomEdge;
    setFrame(platform::Rect(0, m_keyboardY - h, frame().width(), h));
    platform::Rect button = sendButton()->frame();
    sendButton()->setFrame(platform::Rect(button.x(), button.y(), button.width(), h));
    platform::Rect divider = line()->frame();
    line()->setFrame(platform::Rect(divider.x(), divider.y(), divider.width(), h - 10));
}

void VeskoWXKeyboard::textFieldTextDidChange()
{
    // The field's text is cut to the bar's limit and reported with 2.
    std::u16string cut = cutToMaxLength(*textField(), barLimit(m_maxLength));
    if (m_textInput)
        m_textInput->wxnotify(2, platform::utf16ToUtf8(cut));
}

void VeskoWXKeyboard::textViewDidChange()
{
    std::u16string cut = cutToMaxLength(*textView(), barLimit(m_maxLength));
    // A change is reported only when the text differs from the one stored last; what is sent is
    // the view's text after any write-back.
    if (cut != m_text && m_textInput)
        m_textInput->wxnotify(2, textView()->utf8Text());
    m_text = cut;
    resizeTextView();
}

bool VeskoWXKeyboard::textFieldShouldReturn()
{
    if (m_textInput)
        m_textInput->wxnotify(3, textField()->utf8Text());
    // With confirmHold set the field keeps the keyboard, and Return inserts nothing.
    if (m_confirmHold)
        return false;
    textField()->resignFirstResponder();
    return true;
}

void VeskoWXKeyboard::textFieldDidEndEditing()
{
    // Ending that happens while show swaps the views is ignored.
    if (m_showing)
        return;
    if (!m_textInput)
        return;
    // A 4 with the final text comes before hide.
    m_textInput->wxnotify(4, textField()->utf8Text());
    m_textInput->hide();
}

void VeskoWXKeyboard::onButtonSend()
{
    std::string text = textView()->utf8Text();
    if (m_textInput)
        m_textInput->wxnotify(3, text);
    // With confirmHold set, the send reports 3 only and the bar stays open.
    if (m_confirmHold)
        return;
    textView()->resignFirstResponder();
    if (m_textInput) {
        m_textInput->wxnotify(4, text);
        m_textInput->hide();
    }
}

void VeskoWXKeyboard::keyboardHandleNotify(const platform::Notification& notification)
{
    double duration = platform::Keyboard::animationDuration(notification);
    platform::Rect end = platform::Keyboard::frameEnd(notification);
    // The keyboard's end frame gives the bar's anchor.
    m_keyboardY = end.y();
    // The first notification after show reports 1 with the keyboard's end top.
    if (!m_showEventSend && m_textInput) {
        m_textInput->wxnotify(1, static_cast<int>(end.y()));
        m_showEventSend = true;
    }
    bool visible = isKeyboardFrameVisible(end);
    bool floating = isKeyboardFrameFloating(end);
    // A hidden or floating keyboard puts the bar back at the screen's bottom.
    if (!visible || floating)
        m_keyboardY = screenHeight();
    updateViewPosWithKeyboardY(m_keyboardY, duration, visible);
}

void VeskoWXKeyboard::updateViewPosWithKeyboardY(double keyboardY, double, bool)
{
    // Nothing is drawn here, so the move the keyboard's animation would show is made at once.
    double y = std::min(keyboardY, screenHeight()) - frame().height();
    // The anchor is limited to the screen's height: a screen of 812, a keyboard top of 500 and a
    // bar 40 high give y = 460.
    setFrame(platform::Rect(frame().x(), y, frame().width(), frame().height()));
}

void VeskoWXKeyboard::didMoveToSuperview()
{
    // Leaving the window ends editing, as it ends for the text views inside.
    if (window())
        return;
    // Either text view, if it exists, gives up the keyboard.
    if (m_textField)
        m_textField->resignFirstResponder();
    if (m_textView)
        m_textView->resignFirstResponder();
}
