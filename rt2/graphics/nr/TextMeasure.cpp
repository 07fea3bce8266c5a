/*
 * Sends the width and cut queries of sys_measureTextWidth and sys_cutTextWithWidth to one
 * process-wide TextMeasurer, after mapping the font name through the registered custom fonts. The
 * measurer lives in a function-local static slot. measurer() fills that slot with a
 * CanvasTextMeasurer on first use, or after setTextMeasurer(nullptr), so a replacement installed
 * earlier is used instead. The canvas measurer makes its CanvasText lazily and changes the font
 * path only when the family differs from the previous call.
 */
#include "rt2/graphics/nr/TextMeasure.h"

#include <string>

#include "rt2/core/Log.h"
#include "rt2/graphics/canvas2d/CanvasText.h"
#include "rt2/graphics/nr/NativeRender.h"

namespace vesko {

namespace nr {

namespace {

CanvasFontInfo fontInfo(float size, bool bold, bool italic)
{
    CanvasFontInfo font;
    font.size = size;
    font.bold = bold;
    font.italic = italic;
    return font;
}

class CanvasTextMeasurer final : public TextMeasurer {
public:
    float measure(std::string_view text, std::string_view family, bool bold, bool italic, float size) override
    {
        return select(family).measureText(text, fontInfo(size, bold, italic));
    }
    int cut(std::string_view text, std::string_view family, bool bold, bool italic, float maxWidth,
        float size) override
    {
        return select(family).cutText(text, maxWidth, fontInfo(size, bold, italic));
    }

private:
    // Creates the CanvasText on first use and calls setFontPath only when the family changes.
    // m_hasFamily lets the very first call set even an empty family, which m_family alone could
    // not tell apart from never having been set.
    CanvasText& select(std::string_view family)
    {
        if (!m_text)
            m_text = CanvasText::make();
        if (!m_hasFamily || family != m_family) {
            m_text->setFontPath(family);
            m_family.assign(family);
            m_hasFamily = true;
        }
        return *m_text;
    }

    std::unique_ptr<CanvasText> m_text;
    std::string m_family;
    bool m_hasFamily { false };
};

// As a function-local static it is constructed on first call, so it exists before any measurer()
// or setTextMeasurer call, whatever the static initialisation order.
std::unique_ptr<TextMeasurer>& measurerSlot()
{
    static std::unique_ptr<TextMeasurer> slot;
    return slot;
}

TextMeasurer& measurer()
{
    std::unique_ptr<TextMeasurer>& slot = measurerSlot();
    if (!slot)
        slot = std::make_unique<CanvasTextMeasurer>();
    return *slot;
}

} // namespace

void setTextMeasurer(std::unique_ptr<TextMeasurer> replacement)
{
    measurerSlot() = std::move(replacement);
}

std::string_view resolveFontFamily(std::string_view name)
{
    const auto& fonts = NativeRender::customFonts();
    auto found = fonts.find(name);
    // When found, the returned view points into the map's stored value; otherwise it points into
    // the caller's own name.
    return found == fonts.end() ? name : std::string_view(found->second);
}

} // namespace nr

float sys_measureTextWidth(std::string_view text, std::string_view font, bool bold, bool italic, float size)
{
    // The renderer check comes before measurer(), so without a renderer no CanvasText is ever
    // made.
    if (!NativeRender::renderer()) {
        logPrint(LOG_ERROR, "sys_measureTextWidth: renderer is null");
        return 10.0f;
    }
    return nr::measurer().measure(text, nr::resolveFontFamily(font), bold, italic, size);
}

int sys_cutTextWithWidth(
    std::string_view text, std::string_view font, bool bold, bool italic, float maxWidth, float size)
{
    if (!NativeRender::renderer()) {
        logPrint(LOG_ERROR, "sys_cutTextWithWidth: renderer is null");
        return 1;
    }
    return nr::measurer().cut(text, nr::resolveFontFamily(font), bold, italic, maxWidth, size);
}

} // namespace vesko
