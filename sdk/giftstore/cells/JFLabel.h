#pragma once

#include "platform/ui/views/Label.h"

// A label that puts its text at the top, the middle or the bottom of its area: the gift rows
// hang an item's name from the top of the space under its tile, where a centred name would
// float away from the tile when it takes one line instead of two.
class JFLabel : public platform::Label {
public:
    enum VerticalAlignment : int { Top = 0, Middle = 1, Bottom = 2 };

    explicit JFLabel(const platform::Rect& frame = {});

    int verticalAlignment() const { return m_verticalAlignment; }
    // 0 top, 1 middle, 2 bottom; any other value centres the text as 1 does.
    void setVerticalAlignment(int alignment);

    platform::Rect textRectForBounds(const platform::Rect& bounds, int lines) const override;
    void drawTextInRect(const platform::Rect& rect) override;

private:
    int m_verticalAlignment { Middle };
};
