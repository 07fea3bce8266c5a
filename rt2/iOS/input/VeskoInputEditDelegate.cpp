/*
 * Length limiting shared by the single-line edit and the keyboard bar.
 */
#include "rt2/iOS/input/VeskoInputEditDelegate.h"

#include "rt2/core/TextUtils.h"

std::u16string cutToMaxLength(platform::EditableText& view, int maxLength)
{
    std::u16string text = view.text();
    // Text already within the limit, or with no limit, is returned without touching the view.
    if (maxLength < 0 || static_cast<size_t>(maxLength) >= text.size())
        return text;
    std::u16string cut = vesko::truncateComposedString(text, static_cast<size_t>(maxLength));
    if (cut != text && !view.markedTextRange())
        view.setText(cut);
    return cut;
}
