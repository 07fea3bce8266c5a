#pragma once

#include "platform/ui/views/EditableText.h"
#include "rt2/iOS/input/VeskoInputEditDelegate.h"

namespace vesko {
class TextInput;
}

// The native field laid over a script's single-line input: it cuts the text to the box's
// maximum length, reports every change with "notify"(1, text) and closes the box on Return.
class VeskoSingleLineEdit : public platform::EditableTextField, public VeskoInputEditDelegate {
public:
    // init:
    explicit VeskoSingleLineEdit(vesko::TextInput* textInput);

    void startEditWithX(float x, float y, float width, float height, float textSize,
        const platform::Color& textColor, int maxLength, int returnType) override;
    void setTextAlignment(int alignment) override;
    using platform::EditableText::setText;
    void setText(const std::string& text) override;
    void setInputType(const std::string& type) override;
    void updateBoundWithY(float y, float height) override { }
    void updateTextColor(const platform::Color& color) override { setTextColor(color); }
    void updateConfig() override { }
    platform::EditableText& editView() override { return *this; }

    void textFieldTextDidChange();
    bool textFieldShouldReturn();
    int maxLength() const { return m_maxLength; }

protected:
    void didMoveToSuperview() override;

private:
    vesko::TextInput* m_textInput;
    int m_maxLength { -1 };
    // Text changes are reported only between a start of editing and the removal of the view.
    bool m_observing { false };
};
