#pragma once

#include <string>

#include "platform/ui/View.h"

namespace platform {

// A view that shows an image, known here only by its name or path. Image views ignore touches
// unless interaction is enabled.
class ImageView : public View {
public:
    explicit ImageView(const Rect& frame = {})
        : View(frame)
    {
        setUserInteractionEnabled(false);
    }

    const std::string& imageName() const { return m_imageName; }
    void setImageName(std::string name) { m_imageName = std::move(name); }

private:
    std::string m_imageName;
};

} // namespace platform
