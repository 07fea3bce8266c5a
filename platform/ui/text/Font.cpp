/*
 * Resolves fonts by name against a fixed table and gives each font fixed metrics that depend only
 * on its size and weight. Every metric goes through sizeOf, so a negative or non-finite point size
 * measures as zero.
 */
#include "platform/ui/text/Font.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// One table row: a face name and the weight it measures with. Oblique and medium faces count as
// regular here.
struct KnownFace {
    std::string_view name;
    FontWeight weight;
};

// The faces the maker's screens and the runtime ask for by name, and their common relatives.
constexpr KnownFace kKnownFaces[] = {
    { "Helvetica", FontWeight::Regular },
    { "Helvetica-Bold", FontWeight::Bold },
    { "Helvetica-Oblique", FontWeight::Regular },
    { "Helvetica-BoldOblique", FontWeight::Bold },
    { "HelveticaNeue", FontWeight::Regular },
    { "HelveticaNeue-Bold", FontWeight::Bold },
    { "HelveticaNeue-Medium", FontWeight::Regular },
    { "Arial", FontWeight::Regular },
    { "ArialMT", FontWeight::Regular },
    { "Arial-BoldMT", FontWeight::Bold },
    { "Courier", FontWeight::Regular },
    { "Courier-Bold", FontWeight::Bold },
    { "PingFangSC-Regular", FontWeight::Regular },
    { "PingFangSC-Medium", FontWeight::Regular },
    { "PingFangSC-Semibold", FontWeight::Bold },
    { Font::kSystemName, FontWeight::Regular },
    { Font::kBoldSystemName, FontWeight::Bold },
};

// Clamps only the size used for metrics: NaN, infinity and negatives give 0, while pointSize
// itself stays as set.
double sizeOf(const Font& font)
{
    return std::isfinite(font.pointSize) ? std::max(font.pointSize, 0.0) : 0.0;
}

} // namespace

std::optional<Font> Font::named(std::string_view name, double pointSize)
{
    // A linear search where the first exact, case-sensitive match wins. The font keeps the
    // caller's size as given, even a negative one.
    for (const auto& face : kKnownFaces) {
        if (face.name == name)
            return Font { pointSize, face.weight, std::string(name) };
    }
    return std::nullopt;
}

double Font::lineHeight() const
{
    // A 17-point font, for example, gives lines of 20.4 points.
    return sizeOf(*this) * 1.2;
}

double Font::advance(unsigned char leadByte) const
{
    double em = sizeOf(*this);
    // Lead bytes from 0xE0 up start three- and four-byte sequences, so characters from U+0800 take
    // a full em. Continuation and invalid bytes fall to the half-em case.
    if (leadByte >= 0xE0)
        return em;
    // A regular 17-point ASCII letter advances 8.5 points; a bold one advances 9.35.
    return weight == FontWeight::Bold ? em * 0.55 : em / 2;
}

} // namespace platform
