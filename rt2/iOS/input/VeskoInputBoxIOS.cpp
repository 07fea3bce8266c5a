/*
 * Shows one of two native edit views, both made once in the constructor, over a script's input
 * box. enterEditing closes any open box and picks the single-line or multi-line edit. It scales
 * the script's JSON geometry into view points, configures the edit through VeskoInputEditDelegate
 * and inserts it into the root view. exitEditing removes it and reports notify(2, id). The weak
 * m_editing and the raw m_editingDelegate together mark the open box. A keyboard will-change
 * observer passes the host how far the keyboard's top lies below the box's bottom.
 */
#include "rt2/iOS/input/VeskoInputBoxIOS.h"

#include <cmath>

#include "platform/foundation/Json.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/views/Keyboard.h"
#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/iOS/input/KeyboardFrame.h"
#include "rt2/iOS/input/VeskoMultiLineEdit.h"
#include "rt2/iOS/input/VeskoSingleLineEdit.h"
#include "rt2/input/TextInput.h"

namespace {

// The root view's subview index where boxes and the bar go: above the game, below the board.
constexpr size_t kInputSubviewIndex = 5;

float readFloat(const platform::JsonValue& object, const char* key)
{
    return static_cast<float>(object[key].doubleValue());
}

// A ratio of the backing store to the view, 1 while either is unknown.
float axisScale(int pixels, int points, float contentScale)
{
    // The !(contentScale > 0) form also catches NaN.
    if (points <= 0 || !(contentScale > 0))
        return 1;
    // With 1125 pixels, 375 points and a content scale of 2, the factor is 1125/375/2 = 1.5. With
    // 750 pixels it is 1.
    float scale = static_cast<float>(pixels) / static_cast<float>(points) / contentScale;
    return std::isfinite(scale) && scale > 0 ? scale : 1;
}

// A box without a limit takes any length (a missing limit must not mean an empty box).
int maxLengthOf(const platform::JsonValue& value)
{
    // A missing or null limit gives -1, which cutToMaxLength treats as no limit.
    return value.isNumber() || value.isString() ? value.intValue() : -1;
}

platform::Color colorFromRgb(int rgb)
{
    // Only the low 24 bits count: 0x12FF0000 becomes 0xFF0000.
    return platform::Color::hex(static_cast<uint32_t>(rgb) & 0xFFFFFF);
}

} // namespace

VeskoInputBoxIOS::VeskoInputBoxIOS(std::shared_ptr<platform::View> rootView, vesko::TextInput* textInput)
    : m_textInput(textInput)
    , m_rootView(rootView)
{
    auto& center = platform::NotificationCenter::defaultCenter();
    // The lambda captures this; the destructor removes both observers.
    m_willChange = center.addObserver(platform::Keyboard::willChangeFrameNotification,
        [this](const platform::Notification& notification) { keyboardWillChangeFrame(notification); });
    // The did-change notification needs nothing: the will-change one has moved the view.
    m_didChange = center.addObserver(
        platform::Keyboard::didChangeFrameNotification, [](const platform::Notification&) {});
    m_singleLineEdit = std::make_shared<VeskoSingleLineEdit>(textInput);
    // The multi-line edit takes the root view's width as it is now, or 0 without a root view.
    m_multiLineEdit = std::make_shared<VeskoMultiLineEdit>(
        rootView ? static_cast<float>(rootView->bounds().width()) : 0.0f, textInput);
}

VeskoInputBoxIOS::~VeskoInputBoxIOS()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(m_willChange);
    center.removeObserver(m_didChange);
}

int VeskoInputBoxIOS::TextAlignFromString(const std::string& text)
{
    if (text == "center")
        return 1;
    if (text == "right")
        return 2;
    return 0;
}

VeskoInputEditDelegate* VeskoInputBoxIOS::editing() const
{
    // The raw delegate pointer is used only while the weak view is alive.
    return m_editing.expired() ? nullptr : m_editingDelegate;
}

bool VeskoInputBoxIOS::isEditing() const
{
    return editing() != nullptr;
}

void VeskoInputBoxIOS::enterEditing(const std::string& json, int inputId, bool multiLine)
{
    // Only one box is open at a time. Closing the old one sends notify(2) with its own id before
    // m_inputId is overwritten.
    if (isEditing())
        exitEditing();
    m_inputId = inputId;
    VeskoInputEditDelegate* edit = multiLine ? static_cast<VeskoInputEditDelegate*>(m_multiLineEdit.get())
                                             : static_cast<VeskoInputEditDelegate*>(m_singleLineEdit.get());

    std::optional<platform::JsonValue> parsed = platform::JsonValue::parse(json);
    // JSON that does not parse, or is not an object, becomes an empty object, so every field reads
    // as its default.
    platform::JsonValue config = parsed && parsed->isObject() ? *parsed : platform::JsonValue::object();

    float contentScale = vesko::ScreenMetrics::getDevicePixelRatio();
    float scaleX = axisScale(vesko::ScreenMetrics::getScreenPixelWidth(),
        vesko::ScreenMetrics::getWindowInnerWidth(), contentScale);
    float scaleY = axisScale(vesko::ScreenMetrics::getScreenPixelHeight(),
        vesko::ScreenMetrics::getWindowInnerHeight(), contentScale);
    // The Y factor is kept so that updateBound scales later y and height values the same way.
    m_scaleY = scaleY;

    edit->setInputType(config["inputType"].asString());
    edit->setTextAlignment(TextAlignFromString(config["textAlign"].asString()));
    edit->setText(config["text"].asString());
    // x, w and the font size use scaleX; y and h use scaleY.
    edit->startEditWithX(readFloat(config, "x") * scaleX, readFloat(config, "y") * scaleY,
        readFloat(config, "w") * scaleX, readFloat(config, "h") * scaleY,
        readFloat(config, "font_size") * scaleX, colorFromRgb(config["font_color"].intValue()),
        maxLengthOf(config["maxLength"]), config["returnType"].intValue());

    std::shared_ptr<platform::View> root = m_rootView.lock();
    // Without a root view the edit is configured but neither shown nor recorded, so isEditing
    // stays false.
    if (!root)
        return;
    std::shared_ptr<platform::EditableText> view = multiLine
        ? std::static_pointer_cast<platform::EditableText>(m_multiLineEdit)
        : std::static_pointer_cast<platform::EditableText>(m_singleLineEdit);
    m_editing = view;
    m_editingDelegate = edit;
    root->insertSubviewAt(view, kInputSubviewIndex);
    view->becomeFirstResponder();
}

void VeskoInputBoxIOS::exitEditing()
{
    std::shared_ptr<platform::EditableText> view = m_editing.lock();
    if (!view)
        return;
    // The state is cleared before the view resigns, so anything fired during resign or removal
    // sees no open box.
    m_editing.reset();
    m_editingDelegate = nullptr;
    view->resignFirstResponder();
    view->removeFromSuperview();
    // The id reported is the one from the last enterEditing.
    if (m_textInput)
        m_textInput->notify(2, m_inputId);
}

void VeskoInputBoxIOS::setText(const std::string& text, int color)
{
    VeskoInputEditDelegate* edit = editing();
    if (!edit)
        return;
    edit->updateTextColor(colorFromRgb(color));
    edit->setText(text);
    edit->updateConfig();
}

void VeskoInputBoxIOS::updateBound(const std::string& json)
{
    VeskoInputEditDelegate* edit = editing();
    if (!edit)
        return;
    std::optional<platform::JsonValue> parsed = platform::JsonValue::parse(json);
    if (!parsed || !parsed->isObject())
        return;
    // Only y and height change, both scaled by the m_scaleY of the last enterEditing.
    edit->updateBoundWithY(readFloat(*parsed, "y") * m_scaleY, readFloat(*parsed, "height") * m_scaleY);
}

float VeskoInputBoxIOS::getInputBoxBottomY() const
{
    std::shared_ptr<platform::EditableText> view = m_editing.lock();
    if (!view)
        return 0;
    return static_cast<float>(view->frame().y() + view->frame().height() + 5);
}

void VeskoInputBoxIOS::keyboardWillChangeFrame(const platform::Notification& notification)
{
    platform::Rect end = platform::Keyboard::frameEnd(notification);
    bool floating = isKeyboardFrameFloating(end);
    // A floating keyboard is treated as ending at the screen's bottom, so its top is the screen's
    // height.
    double top = floating ? platform::Screen::main().bounds().height() : end.y();
    float bottom = getInputBoxBottomY();
    // The box is reported as covered only while a box is open and the keyboard is visible and
    // docked.
    bool visible = isEditing() && isKeyboardFrameVisible(end) && !floating;
    if (m_textInput && m_textInput->host().offsetForKeyBoard)
        m_textInput->host().offsetForKeyBoard(static_cast<float>(static_cast<int>(top) - bottom), visible);
}
