#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class FontWeight { Regular, Bold };

// A face at a size in points. Nothing is rasterised, so a face is a name and a weight with
// fixed metrics that make every layout repeatable: lines of 1.2 em; half an em for each
// character below U+0800 (0.55 em in bold faces) and a full em for wider scripts.
struct Font {
    double pointSize { 17 };
    FontWeight weight { FontWeight::Regular };
    std::string name { kSystemName };

    static constexpr const char* kSystemName = ".SFUI-Regular";
    static constexpr const char* kBoldSystemName = ".SFUI-Semibold";

    static Font system(double pointSize) { return { pointSize, FontWeight::Regular, kSystemName }; }
    static Font boldSystem(double pointSize) { return { pointSize, FontWeight::Bold, kBoldSystemName }; }
    // A face by its PostScript name ("Helvetica-Bold"); null for a face this platform does not
    // know, as the platform's own lookup answers.
    static std::optional<Font> named(std::string_view name, double pointSize);

    double lineHeight() const;
    // The advance of one character, by its first UTF-8 byte.
    double advance(unsigned char leadByte) const;

    friend bool operator==(const Font&, const Font&) = default;
};

} // namespace platform
