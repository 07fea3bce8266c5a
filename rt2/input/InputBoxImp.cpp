#include "rt2/input/InputBoxImp.h"

#include "platform/ui/images/Color.h"
#include "platform/ui/views/Keyboard.h"
#include "platform/ui/views/View.h"
#include "rt2/core/Log.h"
#include "rt2/iOS/input/VeskoInputBoxIOS.h"
#include "rt2/iOS/input/VeskoWXKeyboard.h"
#include "rt2/input/TextInputConfig.h"

namespace vesko {

namespace {

// Where the boxes and the bar go in the root view: above the game view.
constexpr size_t kInputSubviewIndex = 5;

} // namespace

InputBoxImp::InputBoxImp(TextInputHost host)
    : TextInput(std::move(host))
{
    // Code 3: a key went down or up ({"type", "key", "code", "keyCode", "shiftKey"}); the page
    // hears it whether a box has the focus or not.
    m_keyObserver = platform::NotificationCenter::defaultCenter().addObserver(
        platform::Keyboard::keyNotification,
        [this](const platform::Notification& notification) { notify(3, notification.userInfo.serialize()); });
}

InputBoxImp::~InputBoxImp()
{
    platform::NotificationCenter::defaultCenter().removeObserver(m_keyObserver);
    // The script wrapper is gone by now, so the closing events reach nobody.
    if (m_inputBox)
        m_inputBox->exitEditing();
    removeKeyboardBar();
}

void InputBoxImp::create()
{
    if (m_inputBox) {
        logPrint(LOG_WARNING, "repeated creation of InputBoxImp");
        return;
    }
    std::shared_ptr<platform::View> root = m_host.rootView ? m_host.rootView() : nullptr;
    if (!root)
        return;
    m_inputBox = std::make_unique<VeskoInputBoxIOS>(root, this);
    m_keyboard = std::make_shared<VeskoWXKeyboard>(platform::Rect());
    m_keyboard->setBackgroundColor(platform::Color::white());
    m_keyboard->setMaxLine(5);
    platform::Font font = platform::Font::system(18);
    m_keyboard->setFont(&font);
    m_keyboard->setTopOrBottomEdge(10);
    m_keyboard->beginUpdateUI(this);
}

void InputBoxImp::removeKeyboardBar()
{
    if (!m_keyboard || m_removingBar)
        return;
    m_removingBar = true;
    m_keyboard->removeFromSuperview();
    m_removingBar = false;
}

void InputBoxImp::show(int type, int id, const std::string& configJson)
{
    if (!m_inputBox)
        return;
    if (m_mode != None && m_mode != KeyboardBar)
        m_inputBox->exitEditing();
    if (m_mode == KeyboardBar && type != KeyboardBar) {
        // The bar gives up the keyboard before a box takes it (its "wxnotify"(4) goes out
        // first); otherwise its end of editing would close the new box.
        removeKeyboardBar();
    }
    m_mode = type;
    if (type == KeyboardBar) {
        if (configJson.empty()) {
            removeKeyboardBar();
            return;
        }
        // The bar joins the root view before it shows, so that its input can take the keyboard.
        if (std::shared_ptr<platform::View> root = m_host.rootView ? m_host.rootView() : nullptr)
            root->insertSubviewAt(m_keyboard, kInputSubviewIndex);
        m_keyboard->show(TextInputConfig::fromJson(configJson));
        return;
    }
    m_inputBox->enterEditing(configJson, id, type == MultiLine);
}

void InputBoxImp::hide()
{
    if (!m_inputBox || m_mode == None)
        return;
    if (m_mode == KeyboardBar)
        removeKeyboardBar();
    else
        m_inputBox->exitEditing();
}

void InputBoxImp::setBound(const std::string& json)
{
    if (m_inputBox && m_mode != KeyboardBar)
        m_inputBox->updateBound(json);
}

void InputBoxImp::setText(const std::string& text, int color)
{
    if (!m_inputBox)
        return;
    if (m_mode == KeyboardBar)
        m_keyboard->setText(text);
    else
        m_inputBox->setText(text, color);
}

} // namespace vesko
