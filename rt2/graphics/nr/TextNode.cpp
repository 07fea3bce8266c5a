/*
 * Decodes a text node's property words, breaks its runs into lines, positions those lines and
 * builds their decoration. setProperty and setRuns store fields and mark the node changed.
 * getLinesArr rebuilds m_lines only after such a change, passing each run to layOutRun, which
 * splits runs at CR/LF and wraps them at word-break offsets or at a measured byte cut. place()
 * then turns the lines into m_placed positions and m_underlines, and buildDecoration draws the
 * background, border and underlines into a GraphicsNode. Line elements point at the run formats or
 * at m_defaultFormat, so the runs must stay unchanged while lines exist.
 */
#include "rt2/graphics/nr/TextNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/text/LineBreaks.h"
#include "rt2/core/Log.h"
#include "rt2/graphics/nr/TextMeasure.h"

namespace vesko::nr {

namespace {

// Reads the stream's words of one property value: ints, floats and zero-terminated texts.
class ValueReader {
public:
    // Reads from the front, advancing m_at. A read past the end clears m_ok and yields 0 or an
    // empty view, so a caller can read a whole record and check ok() once.
    ValueReader(const int32_t* words, size_t count)
        : m_words(words)
        , m_count(count)
    {
    }
    bool ok() const { return m_ok; }
    int32_t i()
    {
        if (m_at >= m_count) {
            m_ok = false;
            return 0;
        }
        return m_words[m_at++];
    }
    float f()
    {
        int32_t word = i();
        float value;
        std::memcpy(&value, &word, sizeof value);
        return value;
    }
    // The text starts at the current word and ends at the first zero byte in the remaining words;
    // the cursor then moves past the word holding that zero. E.g. "abcd" has its zero at byte 4,
    // so it advances 4/4+1 = 2 words, while "abc" advances 1. If no zero is found the reader fails
    // and is exhausted.
    std::string_view text()
    {
        if (m_at >= m_count) {
            m_ok = false;
            return {};
        }
        const char* bytes = reinterpret_cast<const char*>(m_words + m_at);
        const size_t room = (m_count - m_at) * sizeof(int32_t);
        const void* zero = std::memchr(bytes, 0, room);
        if (!zero) {
            m_ok = false;
            m_at = m_count;
            return {};
        }
        size_t length = static_cast<size_t>(static_cast<const char*>(zero) - bytes);
        m_at += length / 4 + 1;
        return { bytes, length };
    }

private:
    const int32_t* m_words;
    size_t m_count;
    size_t m_at { 0 };
    bool m_ok { true };
};

// Pixel positions as ints; NaN and values beyond any screen are pinned.
int toInt(float value)
{
    // value == value is false only for NaN. The clamp keeps the float-to-int conversion in range,
    // where it would otherwise be undefined behaviour.
    return value == value ? static_cast<int>(std::clamp(value, -1e9f, 1e9f)) : 0;
}

float measure(std::string_view text, const TextFormat& format)
{
    // Only positive bold and italic values select the style; 0 and negative values read as off.
    return sys_measureTextWidth(text, format.fontFamily, format.bold > 0, format.italic > 0, format.size);
}

} // namespace

// Turns 0xRRGGBB into 0xRRGGBBAA with alpha 0xFF, e.g. 0x336699 becomes 0x336699FF. A value of -1
// gives 0. For values above 0xFFFFFF the shift drops the top byte and the top byte of the result
// is forced to 0xFF.
uint32_t packTextColour(int32_t rgb)
{
    if (rgb == -1)
        return 0;
    uint32_t colour = (static_cast<uint32_t>(rgb) << 8) | 0xFFu;
    if (rgb > 0xFFFFFF)
        colour |= 0xFF000000u;
    return colour;
}

std::deque<size_t> wordBreakOffsets(std::string_view text)
{
    // Unicode line breaking: between Chinese and Japanese characters, after the spaces that
    // end a line, never before closing punctuation or inside a number.
    const std::vector<size_t> offsets = platform::lineBreakOffsets(text);
    // Copied into a deque so that layOutRun can pop offsets from the front as lines consume them.
    return { offsets.begin(), offsets.end() };
}

TextNode::TextNode()
    : DisplayNode(RenderType::Text)
{
    // getLinesArr overwrites these from the node's fields on every rebuild. The exception is the
    // family, which is kept whenever m_fontFamily is empty.
    m_defaultFormat.textColour = 0xFFFFFFFF;
    m_defaultFormat.strokeColour = 0;
    m_defaultFormat.size = 30;
    m_defaultFormat.stroke = 0;
    m_defaultFormat.bold = 0;
    m_defaultFormat.italic = 0;
    m_defaultFormat.fontFamily = "Arial";
    // Starts with one empty run with no format. Empty runs add no elements.
    m_runs.emplace_back();
}

TextNode::~TextNode() = default;

// m_changed makes the next getLinesArr rebuild the lines. The size setters set only m_layoutDirty,
// not m_changed.
void TextNode::markChanged()
{
    m_layoutDirty = 1;
    m_changed = 1;
}

void TextNode::setProperty(int property, const int32_t* words, size_t count)
{
    // Numbers outside 0..TextFlow are ignored without marking the node changed. Every accepted
    // property marks it changed, even when its value fails to read.
    if (property < 0 || property > TextFlow)
        return;
    markChanged();
    ValueReader value(words, count);
    switch (property) {
    case FontFamily: {
        std::string_view family = value.text();
        if (value.ok())
            m_fontFamily.assign(resolveFontFamily(family));
        return;
    }
    case Text: {
        std::string_view text = value.text();
        if (!value.ok())
            return;
        m_text.assign(text);
        // A plain text replaces all runs with one run that has no format, so the styles of an
        // earlier TextFlow are dropped.
        dropLayout();
        m_runs.clear();
        m_runs.push_back({ m_text, nullptr });
        return;
    }
    case TextFlow:
        setRuns(words, count);
        return;
    default:
        break;
    }
    // Each remaining property takes one word. The word is read both as an int and, through memcpy,
    // as a float bit pattern, and each case uses one of the two.
    const int32_t word = value.i();
    if (!value.ok())
        return;
    float real;
    std::memcpy(&real, &word, sizeof real);
    switch (property) {
    case FontSize:
        m_fontSize = real;
        break;
    case LineSpacing:
        m_lineSpacing = word;
        break;
    case TextColour:
        m_textColour = packTextColour(word);
        break;
    case FieldWidth:
        m_fieldWidth = real;
        break;
    case FieldHeight:
        m_fieldHeight = real;
        break;
    // Properties 5, 6 and 20 write the measured width, height and line count. Because the write
    // marks the node changed, the next getLinesArr recomputes all three.
    case 5:
        m_textWidth = real;
        break;
    case 6:
        m_textHeight = real;
        break;
    case HorizontalAlign:
        m_hAlign = word;
        break;
    case VerticalAlign:
        m_vAlign = word;
        break;
    case Bold:
        m_bold = word;
        break;
    case Italic:
        m_italic = word;
        break;
    case WordWrap:
        m_wordWrap = word;
        break;
    case 14:
        m_property14 = word;
        break;
    case MaxChars:
        m_maxChars = word;
        break;
    case FieldType:
        m_fieldType = word;
        break;
    case StrokeColour:
        m_strokeColour = packTextColour(word);
        break;
    case Stroke:
        m_stroke = real;
        break;
    case ScrollV:
        m_scrollV = word;
        break;
    case 20:
        m_lineCount = word;
        break;
    case Multiline:
        m_multiline = word;
        break;
    case Border:
        m_border = word;
        break;
    case BorderColour:
        m_borderColour = word;
        break;
    case Background:
        m_background = word;
        break;
    case BackgroundColour:
        m_backgroundColour = word;
        break;
    case InputType:
        m_inputType = word;
        break;
    default:
        break;
    }
}

void TextNode::dropLayout()
{
    // Lines and placed elements point into the runs: they go before the runs change.
    m_lines.clear();
    m_placed.clear();
    m_underlines.clear();
}

void TextNode::setRuns(const int32_t* words, size_t count)
{
    // The words hold a run count, then a styled flag per run. A flag of 1 is followed by text
    // colour, stroke colour, size and stroke (floats), bold, italic, underline and a family text.
    // Every run ends with its text. Reading stops at the first run that fails, keeping the runs
    // read so far.
    dropLayout();
    m_runs.clear();
    ValueReader value(words, count);
    const int32_t runCount = value.i();
    for (int32_t k = 0; value.ok() && k < runCount; ++k) {
        TextRun run;
        const int32_t styled = value.i();
        if (styled == 1) {
            auto format = std::make_unique<TextFormat>();
            format->textColour = packTextColour(value.i());
            format->strokeColour = packTextColour(value.i());
            format->size = value.f();
            format->stroke = value.f();
            format->bold = value.i();
            format->italic = value.i();
            format->underline = value.i();
            format->fontFamily.assign(value.text());
            // A stroke, bold or italic of -1, or an empty family, takes the node's value at the
            // time of this call. A size of -1 is filled in later by layOutRun.
            if (format->stroke == -1)
                format->stroke = m_stroke;
            if (format->bold == -1)
                format->bold = m_bold;
            if (format->italic == -1)
                format->italic = m_italic;
            if (format->fontFamily.empty())
                format->fontFamily = m_fontFamily;
            run.format = std::move(format);
        }
        std::string_view text = value.text();
        if (!value.ok())
            break;
        run.text.assign(text);
        m_runs.push_back(std::move(run));
    }
}

void TextNode::setTyping(bool typing)
{
    m_typing = typing;
    markChanged();
}

void TextNode::disposeTextData()
{
    markChanged();
    // Also forces the lines to be rebuilt on next use.
    cachedTexture = nullptr;
}

void TextNode::setWidth(float width)
{
    // A width of -1 makes the width automatic, measured from the laid-out lines.
    m_explicitWidth = width;
    invalidate(true);
    // Re-aligned, not re-wrapped: the lines stay as they are.
    if (m_fieldWidth != width) {
        m_layoutDirty = 1;
        m_fieldWidth = width;
    }
}

void TextNode::setHeight(float height)
{
    m_explicitHeight = height;
    invalidate(true);
    if (m_fieldHeight != height) {
        m_layoutDirty = 1;
        m_fieldHeight = height;
    }
}

// The size getters are const for the node's interface, but an automatic size needs the layout,
// which the node caches.
float TextNode::getWidth() const
{
    // -1 marks an automatic width: the widest laid-out line.
    if (m_fieldWidth != -1)
        return m_fieldWidth;
    Rect r;
    const_cast<TextNode*>(this)->measureContentBounds(r);
    return r.width;
}

float TextNode::getHeight() const
{
    if (m_fieldHeight != -1)
        return m_fieldHeight;
    Rect r;
    const_cast<TextNode*>(this)->measureContentBounds(r);
    return r.height;
}

void TextNode::measureContentBounds(Rect& r)
{
    getLinesArr();
    // Automatic sizes use the widest line and textHeight(), which includes the line spacing.
    r = { 0, 0, m_fieldWidth == -1 ? m_textWidth : m_fieldWidth,
        m_fieldHeight == -1 ? textHeight() : m_fieldHeight };
}

float TextNode::textWidth()
{
    getLinesArr();
    return m_textWidth;
}

// A single-line input is one font size tall however many lines were laid out. Otherwise the height
// is the sum of the line heights plus spacing between lines: three 30-pixel lines with spacing 4
// give 90 + 2 × 4 = 98.
float TextNode::textHeight()
{
    getLinesArr();
    if (isInput() && !multiline())
        return m_fontSize;
    return m_textHeight
        + static_cast<float>(std::max(m_lineCount - 1, 0)) * static_cast<float>(m_lineSpacing);
}

TextLine& TextNode::currentLine()
{
    // Lines come into existence only when something touches them. That is why endLine on an
    // untouched index does nothing.
    if (m_lines.size() <= m_currentLine)
        m_lines.resize(m_currentLine + 1);
    return m_lines[m_currentLine];
}

// Adds the finished line's height to the total and keeps the widest width, then moves on. It runs
// at each wrap and each break, and once after the last run.
void TextNode::endLine()
{
    if (m_lines.size() <= m_currentLine)
        return;
    const TextLine& line = m_lines[m_currentLine];
    m_textHeight += line.height;
    m_textWidth = std::max(m_textWidth, line.width);
    ++m_currentLine;
}

const std::vector<TextLine>& TextNode::getLinesArr()
{
    // Cached: only markChanged triggers a rebuild. Width or height changes alone keep the existing
    // lines.
    if (!m_changed)
        return m_lines;
    m_changed = 0;
    m_lines.clear();
    m_placed.clear();
    m_underlines.clear();
    m_currentLine = 0;

    m_defaultFormat.textColour = m_textColour;
    m_defaultFormat.strokeColour = m_strokeColour;
    m_defaultFormat.size = m_fontSize;
    m_defaultFormat.stroke = m_stroke;
    m_defaultFormat.bold = m_bold;
    m_defaultFormat.italic = m_italic;
    if (!m_fontFamily.empty())
        m_defaultFormat.fontFamily = m_fontFamily;

    m_textWidth = 0;
    m_textHeight = 0;
    // A field width of 0 lays out nothing, which leaves zero sizes and a line count of 0.
    if (m_fieldWidth != 0) {
        for (TextRun& run : m_runs) {
            if (run.text.empty()) {
                if (m_lines.size() > m_currentLine) {
                    m_textWidth = std::max(m_textWidth, m_lines[m_currentLine].width);
                    m_textHeight += m_lines[m_currentLine].height;
                }
                continue;
            }
            std::deque<size_t> offsets;
            // Without word wrap there are no offsets, and a line that does not fit is cut at
            // whatever byte count sys_cutTextWithWidth returns.
            if (m_wordWrap >= 1)
                offsets = wordBreakOffsets(run.text);
            layOutRun(run, offsets);
        }
        endLine();
    }
    // Clamped so that the size_t count fits in the int.
    m_lineCount = static_cast<int>(std::min<size_t>(m_lines.size(), INT32_MAX));
    return m_lines;
}

// Places each CR/LF-separated segment of the run on the current line, continuing after that line's
// width. A segment that does not fit takes the longest word-break prefix that fits the room left,
// or else the cut byte count, and the remainder wraps to new lines until it is used up.
void TextNode::layOutRun(TextRun& run, std::deque<size_t>& offsets)
{
    // Written back into the run, so that place() and later rebuilds see a real size.
    if (run.format && run.format->size == -1)
        run.format->size = m_defaultFormat.size;
    const TextFormat& format = run.format ? *run.format : m_defaultFormat;
    const std::string_view text = run.text;

    size_t segmentStart = 0;
    // The <= means text ending in a break still gets an empty last segment. That segment creates a
    // line with the font's height and no elements.
    while (segmentStart <= text.size()) {
        size_t segmentEnd = segmentStart;
        while (segmentEnd < text.size() && text[segmentEnd] != '\r' && text[segmentEnd] != '\n')
            ++segmentEnd;
        const bool broken = segmentEnd < text.size();

        size_t pos = segmentStart;
        for (;;) {
            TextLine& line = currentLine();
            // Each touched line is as tall as the largest font placed on it.
            line.height = std::max(line.height, format.size);
            const std::string_view rest = text.substr(pos, segmentEnd - pos);
            const float x = line.width;
            size_t take = 0;
            bool wrapped = false;
            float width = rest.empty() ? 0 : measure(rest, format);
            // A field width of -1 never wraps.
            if (m_fieldWidth == -1 || x + width <= m_fieldWidth) {
                take = rest.size();
            } else {
                const float room = m_fieldWidth - x;
                if (m_wordWrap >= 1 && !offsets.empty()) {
                    // Offsets at or before pos were already consumed by earlier lines.
                    while (!offsets.empty() && offsets.front() <= pos)
                        offsets.pop_front();
                    // The offsets inside this segment, by bisection for the last one whose prefix
                    // fits: prefix widths grow with their length.
                    auto first = offsets.begin();
                    // Offsets equal to segmentEnd are included. With offsets 3 and 5 in "ab cd"
                    // and room for "ab " only, measuring "ab cd" fails and "ab " fits, so take is
                    // 3 and "cd" wraps.
                    auto last = std::upper_bound(offsets.begin(), offsets.end(), segmentEnd);
                    size_t fits = 0;
                    float fitsWidth = 0;
                    while (first < last) {
                        auto middle = first + (last - first) / 2;
                        float w = measure(text.substr(pos, *middle - pos), format);
                        if (w <= room) {
                            fits = *middle;
                            fitsWidth = w;
                            first = middle + 1;
                        } else {
                            last = middle;
                        }
                    }
                    // fits stays 0 when not even the first offset fits. That leaves take at 0, and
                    // the byte cut below is used instead.
                    if (fits > pos) {
                        take = fits - pos;
                        width = fitsWidth;
                        wrapped = take < rest.size();
                        while (!offsets.empty() && offsets.front() <= fits)
                            offsets.pop_front();
                    }
                }
                if (take == 0) {
                    // -1, or a count covering the rest, takes the whole rest and lets it overflow.
                    // A positive count cuts there and re-measures the prefix. A 0 on a line that
                    // already has content ends that line and retries on a fresh one. A 0 on an
                    // empty line cannot make progress, so it logs and drops the rest of the
                    // segment. Without a renderer the count is 1, so each line gets one byte.
                    int n = sys_cutTextWithWidth(
                        rest, m_fontFamily, format.bold > 0, format.italic > 0, room, format.size);
                    if (n < 0 || static_cast<size_t>(n) >= rest.size()) {
                        take = rest.size();
                    } else if (n >= 1) {
                        take = static_cast<size_t>(n);
                        width = measure(rest.substr(0, take), format);
                        wrapped = true;
                    } else if (!line.elements.empty() || line.width > 0) {
                        endLine();
                        continue;
                    } else {
                        logPrint(LOG_WARNING, "%s measureText warning", "getLinesArr");
                        break;
                    }
                }
            }
            if (take > 0) {
                // The element copies its bytes but keeps a pointer to format, which belongs to the
                // run or to m_defaultFormat.
                line.elements.push_back({ std::string(rest.substr(0, take)), &format, width });
                line.width += width;
                line.byteCount += static_cast<int>(take);
            }
            pos += take;
            // An unwrapped piece leaves the line open, so the next segment or run continues on it.
            if (!wrapped)
                break;
            endLine();
        }

        if (!broken)
            break;
        endLine();
        // CR LF and LF CR are one break; two equal bytes are two.
        size_t next = segmentEnd + 1;
        if (next < text.size() && text[next] != text[segmentEnd]
            && (text[next] == '\r' || text[next] == '\n'))
            ++next;
        segmentStart = next;
    }
}

// Positions the lines. With a fixed height, scrollV (1-based) picks the first line; scrollV 3 over
// 5 lines starts at index 2. In multiline mode scrolling applies only when the text is taller than
// the field.
void TextNode::place()
{
    getLinesArr();
    m_placed.clear();
    m_underlines.clear();
    const float W = m_fieldWidth == -1 ? m_textWidth : m_fieldWidth;
    const float H = textHeight();
    const size_t lines = m_lines.size();
    if (lines == 0)
        return;

    size_t first = 0;
    if (m_fieldHeight != -1) {
        const size_t scroll = static_cast<size_t>(std::max<int64_t>(int64_t(m_scrollV) - 1, 0));
        if (multiline())
            first = H > m_fieldHeight ? std::min(scroll, lines - 1) : 0;
        else
            first = std::min(scroll, lines - 1);
    }

    float y = 0;
    if (m_fieldHeight != -1 && H < m_fieldHeight) {
        // vAlign 2 centres, 1 aligns to the bottom and any other value to the top. E.g. a 40-pixel
        // text in a 100-pixel field, centred, starts at y 30. hAlign uses the same codes for
        // centre and right.
        const float f = m_vAlign == 2 ? 0.5f : m_vAlign == 1 ? 1.0f : 0.0f;
        y = (m_fieldHeight - H) * f;
    }
    float g = m_hAlign == 2 ? 0.5f : m_hAlign == 1 ? 1.0f : 0.0f;
    // A single-line input holding several lines is always left-aligned.
    if (isInput() && !multiline() && lines >= 2)
        g = 0;

    for (size_t k = first; k < lines; ++k) {
        const TextLine& line = m_lines[k];
        // y moves through line centres: half the line height before a line is placed, the other
        // half plus the spacing after.
        y += line.height / 2;
        // The first visible line is always placed. A single-line input stops after it; otherwise
        // placement stops once a line centre passes the field height.
        if (k > first && ((isInput() && !multiline()) || (m_fieldHeight != -1 && m_fieldHeight < y)))
            break;
        // Underlines sit at the bottom edge of their line.
        const int underlineY = toInt(y + line.height / 2);
        float x = std::round(g * (W - line.width));
        for (const TextElement& element : line.elements) {
            float size = element.format->size;
            if (!(size > 0))
                size = m_fontSize;
            // A 20-pixel element on a 30-pixel line whose centre is at 15 is placed at y 20. A
            // size that is not positive falls back to the node's font size.
            m_placed.push_back({ x, y + (line.height - size) / 2, &element });
            if (element.format->underline == 1) {
                uint32_t colour
                    = element.format->textColour ? element.format->textColour : m_defaultFormat.textColour;
                m_underlines.push_back({ toInt(x), underlineY, toInt(element.width), colour });
            }
            x += element.width;
        }
        y += line.height / 2 + static_cast<float>(m_lineSpacing);
    }
}

// Grows the content bounds by a pixel on each side for a border, by twice the stroke on each side,
// and by a 2-pixel margin. E.g. 100×30 with stroke 1 and a border gives x and y of -4 and a size
// of 110×40. A negative stroke adds nothing.
Rect TextNode::drawBounds()
{
    Rect r;
    measureContentBounds(r);
    float w = r.width;
    float h = r.height;
    if (m_border) {
        w += 2;
        h += 2;
    }
    const float s = std::max(m_stroke * 2, 0.0f);
    w += 2 * s;
    h += 2 * s;
    return { r.x - (s + 2), r.y - (s + 2), std::ceil(w) + 4, std::ceil(h) + 4 };
}

void TextNode::buildDecoration()
{
    // Clearing comes before the early return, so a node built earlier is emptied once the
    // underlines, border and background are all gone.
    if (m_decoration)
        m_decoration->clear();
    if (m_underlines.empty() && !m_background && !m_border)
        return;
    // Created lazily with this node's id, only once there is something to draw.
    if (!m_decoration)
        m_decoration = std::make_unique<GraphicsNode>(id());
    GraphicsNode& g = *m_decoration;
    const float width = getWidth();
    const float height = getHeight();
    if (m_background) {
        // A colour of -1 fills with 0.
        g.beginFillColour(m_backgroundColour == -1 ? 0 : packColour(m_backgroundColour, 1));
        g.drawRect(0, 0, width, height);
        g.endFill();
    }
    if (m_border) {
        g.lineStyleColour(1, m_borderColour == -1 ? 0 : packColour(m_borderColour, 1));
        g.drawRect(0, 0, width - 1, height - 1);
    }
    bool first = true;
    uint32_t previous = 0;
    for (const Underline& underline : m_underlines) {
        // The line style is set again only when the colour differs from the previous underline's.
        if (first || underline.colour != previous)
            g.lineStyleColour(2, underline.colour);
        first = false;
        previous = underline.colour;
        g.moveTo(static_cast<float>(underline.x), static_cast<float>(underline.y));
        g.lineTo(static_cast<float>(underline.x + underline.width), static_cast<float>(underline.y));
    }
    g.setContentBounds(drawBounds());
}

void TextNode::prepareForDrawing()
{
    // While an input is being typed into, no text is placed; only the decoration is rebuilt, and
    // m_drawRect keeps its earlier value.
    if (isInput() && m_typing) {
        m_placed.clear();
        m_underlines.clear();
        buildDecoration();
        return;
    }
    // A zero field width leaves m_placed, the decoration and m_drawRect as they were.
    if (m_fieldWidth == 0)
        return;
    // place() must come first, because buildDecoration reads the m_underlines it fills.
    place();
    buildDecoration();
    Rect bounds = drawBounds();
    m_drawRect = { bounds.x, bounds.y, std::ceil(bounds.width), std::ceil(bounds.height) };
}

} // namespace vesko::nr
