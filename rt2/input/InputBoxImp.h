#pragma once

#include <memory>

#include "platform/foundation/NotificationCenter.h"
#include "rt2/input/TextInput.h"

class VeskoInputBoxIOS;
class VeskoWXKeyboard;

namespace vesko {

// The text input over the platform's edit boxes and the keyboard bar.
class InputBoxImp : public TextInput {
public:
    explicit InputBoxImp(TextInputHost host);
    ~InputBoxImp() override;

    void create() override;
    void show(int type, int id, const std::string& configJson) override;
    void hide() override;
    void setBound(const std::string& json) override;
    void setText(const std::string& text, int color) override;

    // Null until create found the root view.
    VeskoInputBoxIOS* inputBox() const { return m_inputBox.get(); }
    VeskoWXKeyboard* keyboard() const { return m_keyboard.get(); }

private:
    void removeKeyboardBar();

    std::unique_ptr<VeskoInputBoxIOS> m_inputBox;
    std::shared_ptr<VeskoWXKeyboard> m_keyboard;
    // Removing the bar ends its editing, which asks for a hide again.
    bool m_removingBar { false };
    // The keyboard's keys, handed to the script as they go down and up.
    platform::ObserverToken m_keyObserver { 0 };
};

} // namespace vesko
