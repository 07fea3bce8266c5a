#pragma once

#include "platform/ui/views/EditableText.h"
#include "rt2/iOS/input/VeskoInputEditDelegate.h"

namespace vesko {
class TextInput;
}

// The native text view laid over a script's text area: any length, Return inserts a line
// break, every change is reported with "notify"(1, text) and the view keeps its last line in
// sight.
class VeskoMultiLineEdit : public platform::TextView, public VeskoInputEditDelegate {
public:
    // initWithWidth:ti:
    VeskoMultiLineEdit(float width, vesko::TextInput* textInput);

    void startEditWithX(float x, float y, float width, float height, float textSize,
        const platform::Color& textColor, int maxLength, int returnType) override;
    void setTextAlignment(int alignment) override;
    using platform::EditableText::setText;
    void setText(const std::string& text) override;
    void setInputType(const std::string& type) override;
    void updateBoundWithY(float y, float height) override;
    void updateTextColor(const platform::Color& color) override;
    void updateConfig() override;
    platform::EditableText& editView() override { return *this; }

    void textViewDidChange();
    float viewWidth() const { return m_viewWidth; }

private:
    void scrollToBottom();
    void updateAttributes();

    vesko::TextInput* m_textInput;
    float m_textSize { 0 };
    float m_viewWidth;
    platform::Color m_textColor1 { platform::Color::black() };
    // The text's font and spacing, applied on every update.
    platform::Font m_attributeFont { platform::Font::system(17) };
    double m_attributeSpacing { 0 };
    bool m_attributesSet { false };
};
