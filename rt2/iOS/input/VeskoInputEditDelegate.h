#pragma once

#include <string>

#include "platform/ui/images/Color.h"
#include "platform/ui/views/EditableText.h"

// What the input box asks of the edit view it shows (the single-line field and the text area
// both answer it).
class VeskoInputEditDelegate {
public:
    virtual ~VeskoInputEditDelegate() = default;

    // Lays the view over the script's box (points, already scaled) and sets its look.
    virtual void startEditWithX(float x, float y, float width, float height, float textSize,
        const platform::Color& textColor, int maxLength, int returnType)
        = 0;
    // 0 left, 1 centred, 2 right.
    virtual void setTextAlignment(int alignment) = 0;
    virtual void setText(const std::string& text) = 0;
    // "password", "tel" or anything else.
    virtual void setInputType(const std::string& type) = 0;
    virtual void updateBoundWithY(float y, float height) = 0;
    virtual void updateTextColor(const platform::Color& color) = 0;
    virtual void updateConfig() = 0;

    // The view itself.
    virtual platform::EditableText& editView() = 0;
};

// The text of `view` cut to `maxLength` UTF-16 units (below 0: no limit) before the composed
// character that crosses the limit. The cut text is written back unless an input method is
// still composing, which keeps its text; the cut text is returned either way.
std::u16string cutToMaxLength(platform::EditableText& view, int maxLength);
