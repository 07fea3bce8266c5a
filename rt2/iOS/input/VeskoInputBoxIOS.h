#pragma once

#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"

namespace platform {
class EditableText;
class View;
} // namespace platform

namespace vesko {
class TextInput;
}

class VeskoInputEditDelegate;
class VeskoMultiLineEdit;
class VeskoSingleLineEdit;

// The edit boxes of the text input: at most one native edit view at a time, laid over the
// script's own input box in the root view, with the keyboard open. Closing it (hide, another
// show, Return in a single line) sends "notify"(2, the box's id). While a box is open the game
// view moves up when the keyboard would cover the box. Main thread only.
class VeskoInputBoxIOS {
public:
    // initWithRootView:ti:
    VeskoInputBoxIOS(std::shared_ptr<platform::View> rootView, vesko::TextInput* textInput);
    ~VeskoInputBoxIOS();
    VeskoInputBoxIOS(const VeskoInputBoxIOS&) = delete;
    VeskoInputBoxIOS& operator=(const VeskoInputBoxIOS&) = delete;

    // enterEditing:InputId:MultiLine:
    void enterEditing(const std::string& json, int inputId, bool multiLine);
    void exitEditing();
    // setText:withColor: (colour 0xRRGGBB)
    void setText(const std::string& text, int color);
    // updateBound: with {"y", "height"}
    void updateBound(const std::string& json);

    bool isEditing() const;
    // The bottom of the open box plus 5 points, 0 without one.
    float getInputBoxBottomY() const;
    int inputId() const { return m_inputId; }
    float scaleY() const { return m_scaleY; }
    VeskoSingleLineEdit& singleLineEdit() { return *m_singleLineEdit; }
    VeskoMultiLineEdit& multiLineEdit() { return *m_multiLineEdit; }

    // 0 left, 1 centred, 2 right.
    static int TextAlignFromString(const std::string& text);

    void keyboardWillChangeFrame(const platform::Notification& notification);

private:
    VeskoInputEditDelegate* editing() const;

    std::shared_ptr<VeskoSingleLineEdit> m_singleLineEdit;
    std::shared_ptr<VeskoMultiLineEdit> m_multiLineEdit;
    vesko::TextInput* m_textInput;
    std::weak_ptr<platform::EditableText> m_editing;
    VeskoInputEditDelegate* m_editingDelegate { nullptr };
    std::weak_ptr<platform::View> m_rootView;
    int m_inputId { 0 };
    float m_scaleY { 1 };
    platform::ObserverToken m_willChange { 0 };
    platform::ObserverToken m_didChange { 0 };
};
