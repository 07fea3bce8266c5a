#pragma once

namespace platform {

// The system font at a size in points; the only face the view layer's text uses.
struct Font {
    double pointSize { 17 };

    static constexpr Font system(double pointSize) { return { pointSize }; }

    friend bool operator==(const Font&, const Font&) = default;
};

} // namespace platform
