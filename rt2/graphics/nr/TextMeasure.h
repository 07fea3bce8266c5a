#pragma once

#include <memory>
#include <string_view>

namespace vesko {

namespace nr {

// What text nodes measure with. The default goes through the 2D canvas's text layer (the font
// layer the runtime installs), so that nodes measure exactly what the canvas draws; tests put
// a fixed one in its place.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // The advance width of the UTF-8 text.
    virtual float measure(std::string_view text, std::string_view family, bool bold, bool italic, float size)
        = 0;
    // The byte length of the longest prefix that fits `maxWidth` (-1 when everything fits).
    virtual int cut(
        std::string_view text, std::string_view family, bool bold, bool italic, float maxWidth, float size)
        = 0;
};

// Replaces the measurer; null goes back to the default one (made afresh, so it picks up the text
// layer installed by then).
void setTextMeasurer(std::unique_ptr<TextMeasurer> measurer);

// The family a text is measured and drawn with: the custom font registered under `name`
// (nrSetCustomFont), else the name itself.
std::string_view resolveFontFamily(std::string_view name);

} // namespace nr

// The width of `text` in the font (family or custom-font name, style, size). Without a native
// renderer: a log line and 10.
float sys_measureTextWidth(std::string_view text, std::string_view font, bool bold, bool italic, float size);
// The byte length of the longest prefix of `text` that fits `maxWidth`, -1 when all of it fits.
// Without a native renderer: a log line and 1.
int sys_cutTextWithWidth(
    std::string_view text, std::string_view font, bool bold, bool italic, float maxWidth, float size);

} // namespace vesko
