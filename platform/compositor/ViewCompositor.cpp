/*
 * Draws the application's windows, views and toasts into a premultiplied RGBA overlay the size of
 * a GL frame, then lays that overlay over the frame. update() first hashes everything the views
 * show into a signature and repaints (drawTree) only when it or the frame size changed. drawTree
 * walks the windows through walkWindows and paints each view with Painter: the game's view clears
 * its area, upright views draw straight in, and turned views draw upright into a buffer of their
 * own and are resampled over the overlay. It then scans the overlay into row spans, which blend()
 * either copies or blends into the frame, flipping rows because the frame is stored bottom first.
 * measureText sizes text with the same line breaking.
 */
#include "platform/compositor/ViewCompositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/compositor/TextPainter.h"
#include "platform/gl/EAGLLayer.h"
#include "platform/text/LineBreaks.h"
#include "platform/ui/layout/AppWindows.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/EditableText.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/TextField.h"
#include "platform/ui/views/Toast.h"
#include "platform/ui/views/Window.h"

namespace platform {

namespace {

// A rectangle in overlay pixels.
struct Box {
    double left { 0 }, top { 0 }, right { 0 }, bottom { 0 };
    // Zero or negative size counts as empty, which is what intersect yields for boxes that do not
    // overlap.
    bool empty() const { return right <= left || bottom <= top; }
    Box intersect(const Box& other) const
    {
        return { std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
            std::min(bottom, other.bottom) };
    }
};

// Where a view's bounds land in overlay pixels when its transforms turn them: the corner of its
// bounds' origin and the steps one pixel of its own drawing (at the overlay's scale) takes across
// and down.
struct Turned {
    double x { 0 }, y { 0 };
    double acrossX { 0 }, acrossY { 0 };
    double downX { 0 }, downY { 0 };
};

// FNV-1a over what the views show: equal hashes, equal pictures.
struct Signature {
    // The standard 64-bit FNV-1a offset basis; the multiplier below is the FNV prime.
    uint64_t value { 1469598103934665603ull };
    void add(const void* data, size_t size)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i)
            value = (value ^ bytes[i]) * 1099511628211ull;
    }
    // Hashes the raw bytes of a value; for a pointer that is its address, so an object is
    // recognised by identity, not by content.
    template <typename T> void add(const T& v) { add(&v, sizeof v); }
    // The length goes in first, so "ab" then "c" hashes differently from "a" then "bc".
    void add(const std::string& text)
    {
        add(text.size());
        add(text.data(), text.size());
    }
    void add(const Color& c)
    {
        add(c.r);
        add(c.g);
        add(c.b);
        add(c.a);
    }
};

// How much of pixel column [x, x + 1) lies between `from` and `to`.
double spanCoverage(double x, double from, double to)
{
    // For x = 3, from = 3.25, to = 10: min(4, 10) − max(3, 3.25) = 0.75 of the column.
    return std::clamp(std::min(x + 1, to) - std::max(x, from), 0.0, 1.0);
}

// The coverage of pixel (x, y) (its top-left corner) by a rounded rectangle: 1 inside, 0
// outside, a ramp of one pixel across the edge. Away from the corners the edges are straight,
// and coverage is the product of the pixel's overlap across and down.
double roundedCoverage(double x, double y, const Box& r, double radius)
{
    const double halfWidth = (r.right - r.left) / 2, halfHeight = (r.bottom - r.top) / 2;
    // The radius is capped at half the shorter side, so a 20 × 10 box never rounds by more than 5.
    radius = std::clamp(radius, 0.0, std::min(halfWidth, halfHeight));
    const double cx = x + 0.5, cy = y + 0.5;
    // A corner pixel is one whose centre lies within the radius of both a vertical and a
    // horizontal edge; radii of half a pixel or less are treated as square.
    const bool inCorner = radius > 0.5 && (cx < r.left + radius || cx > r.right - radius)
        && (cy < r.top + radius || cy > r.bottom - radius);
    if (!inCorner)
        return spanCoverage(x, r.left, r.right) * spanCoverage(y, r.top, r.bottom);
    // qx and qy are how far the centre lies beyond the inner rectangle whose corners are the arcs'
    // centres; the result below is the signed distance to the rounded edge, negative inside.
    const double qx = std::fabs(cx - (r.left + halfWidth)) - (halfWidth - radius);
    const double qy = std::fabs(cy - (r.top + halfHeight)) - (halfHeight - radius);
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    const double distance = outside + std::min(std::max(qx, qy), 0.0) - radius;
    // A centre on the arc gets 0.5. Box 0..20 with radius 5 at pixel (0, 0): qx = qy = 4.5,
    // distance = hypot(4.5, 4.5) − 5 ≈ 1.36, so coverage 0.
    return std::clamp(0.5 - distance, 0.0, 1.0);
}

// Paints into a pixel buffer it does not own, width × height × 4 bytes of premultiplied RGBA, rows
// top first.
class Painter {
public:
    Painter(uint8_t* pixels, int width, int height)
        : m_pixels(pixels)
        , m_width(width)
        , m_height(height)
    {
    }

    // Lays premultiplied (r, g, b, a) over pixel (x, y).
    void blend(int x, int y, double r, double g, double b, double a)
    {
        // No bounds check: callers clip to the buffer first. Sums above 255 from rounding are
        // capped.
        uint8_t* p = m_pixels + (static_cast<size_t>(y) * m_width + x) * 4;
        const double keep = 1 - a;
        p[0] = static_cast<uint8_t>(std::lround(std::min(255.0, r * 255 + p[0] * keep)));
        p[1] = static_cast<uint8_t>(std::lround(std::min(255.0, g * 255 + p[1] * keep)));
        p[2] = static_cast<uint8_t>(std::lround(std::min(255.0, b * 255 + p[2] * keep)));
        p[3] = static_cast<uint8_t>(std::lround(std::min(255.0, a * 255 + p[3] * keep)));
    }

    template <typename Coverage>
    void paint(const Box& area, const Box& clip, const Color& colour, double opacity, Coverage coverage)
    {
        const double alpha = std::clamp(colour.a * opacity, 0.0, 1.0);
        if (alpha <= 0)
            return;
        // Clipping to the buffer as well keeps every x and y below a valid index.
        const Box box = area.intersect(clip).intersect({ 0, 0, double(m_width), double(m_height) });
        if (box.empty())
            return;
        // At full alpha the straight colour equals its premultiplied form, so this pixel can be
        // copied as is.
        const uint8_t solid[4] = { static_cast<uint8_t>(std::lround(std::clamp(colour.r, 0.0, 1.0) * 255)),
            static_cast<uint8_t>(std::lround(std::clamp(colour.g, 0.0, 1.0) * 255)),
            static_cast<uint8_t>(std::lround(std::clamp(colour.b, 0.0, 1.0) * 255)), 255 };
        // Rows and columns run from the truncated start to the rounded-up end, so partly covered
        // edge pixels are visited and get their share through coverage.
        for (int y = static_cast<int>(box.top); y < static_cast<int>(std::ceil(box.bottom)); ++y) {
            uint8_t* row = m_pixels + static_cast<size_t>(y) * m_width * 4;
            for (int x = static_cast<int>(box.left); x < static_cast<int>(std::ceil(box.right)); ++x) {
                const double c = coverage(x, y);
                if (c >= 1 && alpha >= 1) {
                    std::memcpy(row + x * 4, solid, 4); // opaque: no blend
                    continue;
                }
                const double a = alpha * c;
                // The colour is premultiplied by coverage times alpha before blending.
                if (a > 0)
                    blend(x, y, colour.r * a, colour.g * a, colour.b * a, a);
            }
        }
    }

    void fill(const Box& r, double radius, const Color& colour, double opacity, const Box& clip)
    {
        paint(r, clip, colour, opacity, [&](double x, double y) { return roundedCoverage(x, y, r, radius); });
    }

    void stroke(
        const Box& r, double radius, double width, const Color& colour, double opacity, const Box& clip)
    {
        // The inner box is inset by the stroke width and rounds by the radius less that width, so
        // the ring keeps its thickness around the corners; when the width swallows the box, the
        // whole shape is filled.
        const Box inner { r.left + width, r.top + width, r.right - width, r.bottom - width };
        paint(r, clip, colour, opacity, [&](double x, double y) {
            const double in = inner.empty() ? 0 : roundedCoverage(x, y, inner, std::max(0.0, radius - width));
            return std::max(0.0, roundedCoverage(x, y, r, radius) - in);
        });
    }

    // Pixels under the game's view: what lies below it does not show through it.
    void clear(const Box& r, const Box& clip)
    {
        const Box box = r.intersect(clip).intersect({ 0, 0, double(m_width), double(m_height) });
        if (box.empty())
            return;
        // Edges round to whole pixels, and the pixels become fully transparent, which also erases
        // whatever windows behind drew there.
        const int x0 = static_cast<int>(std::lround(box.left)), x1 = static_cast<int>(std::lround(box.right));
        for (int y = static_cast<int>(std::lround(box.top)); y < static_cast<int>(std::lround(box.bottom));
             ++y)
            std::memset(
                m_pixels + (static_cast<size_t>(y) * m_width + x0) * 4, 0, static_cast<size_t>(x1 - x0) * 4);
    }

    // An image scaled into `dest` (bilinear), within `clip` and the rounded corners of `shape`.
    void image(const Image& picture, const Box& dest, const Box& clip, double opacity, const Box& shape,
        double radius)
    {
        const int sw = picture.pixelWidth(), sh = picture.pixelHeight();
        if (sw <= 0 || sh <= 0 || dest.empty())
            return;
        const Box box = dest.intersect(clip).intersect({ 0, 0, double(m_width), double(m_height) });
        if (box.empty())
            return;
        // Source texels per destination pixel: a 100-texel-wide image into a 50 px box gives sx =
        // 2.
        const double sx = sw / (dest.right - dest.left), sy = sh / (dest.bottom - dest.top);
        // A texel premultiplied, as floats: transparent texels bring no colour into the filter.
        auto texel = [&](int x, int y, double* out) {
            // Out-of-range coordinates repeat the edge texels. The pixel value is read with red in
            // the top byte and alpha in the low byte.
            const uint32_t p = picture.pixelAt(std::clamp(x, 0, sw - 1), std::clamp(y, 0, sh - 1));
            const double a = (p & 0xFF) / 255.0;
            out[0] = ((p >> 24) & 0xFF) / 255.0 * a;
            out[1] = ((p >> 16) & 0xFF) / 255.0 * a;
            out[2] = ((p >> 8) & 0xFF) / 255.0 * a;
            out[3] = a;
        };
        for (int y = static_cast<int>(box.top); y < static_cast<int>(std::ceil(box.bottom)); ++y) {
            for (int x = static_cast<int>(box.left); x < static_cast<int>(std::ceil(box.right)); ++x) {
                // The destination pixel's centre mapped into texel space, less 0.5 so texel
                // centres fall on integers: with sx = 2 the first pixel maps to u = 0.5, half of
                // texel 0 and half of texel 1.
                const double u = (x + 0.5 - dest.left) * sx - 0.5, v = (y + 0.5 - dest.top) * sy - 0.5;
                const int u0 = static_cast<int>(std::floor(u)), v0 = static_cast<int>(std::floor(v));
                const double fu = u - u0, fv = v - v0;
                double t00[4], t10[4], t01[4], t11[4], rgba[4];
                texel(u0, v0, t00);
                texel(u0 + 1, v0, t10);
                texel(u0, v0 + 1, t01);
                texel(u0 + 1, v0 + 1, t11);
                for (int c = 0; c < 4; ++c)
                    rgba[c] = (t00[c] * (1 - fu) + t10[c] * fu) * (1 - fv)
                        + (t01[c] * (1 - fu) + t11[c] * fu) * fv;
                // With a radius, the rounded shape masks the image as well; without one only the
                // clip bounds it.
                const double k = opacity * (radius > 0 ? roundedCoverage(x, y, shape, radius) : 1);
                if (rgba[3] * k > 0)
                    blend(x, y, rgba[0] * k, rgba[1] * k, rgba[2] * k, rgba[3] * k);
            }
        }
    }

    // Premultiplied pixels laid over the overlay with their top-left corner at (turned.x,
    // turned.y), each pixel a step across and down as `turned` says (bilinear), within `clip`.
    void turned(const uint8_t* pixels, int width, int height, const Turned& turned, const Box& clip);

    // The clip is widened to whole pixels and kept inside the buffer.
    compositor::PaintTarget target(const Box& clip) const
    {
        const Box box = clip.intersect({ 0, 0, double(m_width), double(m_height) });
        return { m_pixels, m_width, m_height, static_cast<int>(std::floor(box.left)),
            static_cast<int>(std::floor(box.top)), static_cast<int>(std::ceil(box.right)),
            static_cast<int>(std::ceil(box.bottom)) };
    }

private:
    uint8_t* m_pixels;
    int m_width;
    int m_height;
};

void Painter::turned(const uint8_t* pixels, int width, int height, const Turned& t, const Box& clip)
{
    // Determinant of the 2 × 2 step matrix; near zero the view is squashed to a line and nothing
    // is drawn.
    const double determinant = t.acrossX * t.downY - t.downX * t.acrossY;
    if (std::fabs(determinant) < 1e-12)
        return;
    const Box box = clip.intersect({ 0, 0, double(m_width), double(m_height) });
    if (box.empty())
        return;
    // Texels outside the view's buffer read as transparent, so its edges fade over one pixel
    // instead of smearing.
    auto texel = [&](int x, int y, int c) -> double {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 0;
        return pixels[(static_cast<size_t>(y) * width + x) * 4 + c] / 255.0;
    };
    for (int y = static_cast<int>(box.top); y < static_cast<int>(std::ceil(box.bottom)); ++y) {
        for (int x = static_cast<int>(box.left); x < static_cast<int>(std::ceil(box.right)); ++x) {
            // The pixel's centre in the view's own pixels.
            const double dx = x + 0.5 - t.x, dy = y + 0.5 - t.y;
            // Inverts the steps by Cramer's rule: the overlay offset (dx, dy) = u·across + v·down
            // is solved for u and v, again shifted by half a texel.
            const double u = (dx * t.downY - dy * t.downX) / determinant - 0.5;
            const double v = (dy * t.acrossX - dx * t.acrossY) / determinant - 0.5;
            // Pixels more than one texel outside the view's own pixels cannot receive any colour
            // and are skipped.
            if (u < -1 || v < -1 || u > width || v > height)
                continue;
            const int u0 = static_cast<int>(std::floor(u)), v0 = static_cast<int>(std::floor(v));
            const double fu = u - u0, fv = v - v0;
            double rgba[4];
            for (int c = 0; c < 4; ++c)
                rgba[c] = (texel(u0, v0, c) * (1 - fu) + texel(u0 + 1, v0, c) * fu) * (1 - fv)
                    + (texel(u0, v0 + 1, c) * (1 - fu) + texel(u0 + 1, v0 + 1, c) * fu) * fv;
            // The source pixels are already premultiplied, so they blend without scaling.
            if (rgba[3] > 0)
                blend(x, y, rgba[0], rgba[1], rgba[2], rgba[3]);
        }
    }
}

uint32_t rgbOf(const Color& c)
{
    // Channels are clamped to 0…1; (1, 0.5, 0) gives 0xFF8000, since 127.5 rounds to 128.
    auto channel = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

// The lines of a text within `width` pixels: the text's own line breaks, then, when it may wrap,
// the Unicode line breaks (between Chinese characters, after spaces, numbers whole).
std::vector<std::string> lineBreaks(const std::string& text, bool wrap, double width, bool bold, float size)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // The `<=` admits a final empty paragraph: "a\n" yields "a" and "", and an empty text yields
    // one empty line.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view paragraph = std::string_view(text).substr(start, end - start);
        if (wrap) {
            // Each wrapped piece is measured at the drawing size and bold flag, and each resulting
            // line passes through trimLineEnd.
            for (std::string_view line : wrapParagraph(paragraph, width, [&](std::string_view piece) {
                     return compositor::measureLine(piece, bold, size).width;
                 }))
                lines.emplace_back(trimLineEnd(line));
        } else {
            lines.emplace_back(paragraph);
        }
        if (end == text.size())
            break;
        start = end + 1;
    }
    return lines;
}

// A text block laid into `box`: centred vertically as labels are, aligned across, shrunk to fit
// the width when one line does not.
void drawText(Painter& painter, const std::string& text, const Font& font, const Color& colour,
    TextAlignment alignment, int numberOfLines, const Box& box, double scale, double opacity, const Box& clip,
    bool fromTop = false)
{
    if (text.empty() || colour.a * opacity <= 0)
        return;
    const bool bold = font.weight == FontWeight::Bold;
    float size = static_cast<float>(font.pointSize * scale);
    if (!(size > 0) || size > 1024)
        return;
    const double width = box.right - box.left;
    // Only a limit of exactly one line disables wrapping; 0 means no limit.
    std::vector<std::string> lines = lineBreaks(text, numberOfLines != 1, width, bold, size);
    if (numberOfLines > 0 && lines.size() > static_cast<size_t>(numberOfLines))
        lines.resize(static_cast<size_t>(numberOfLines));
    double widest = 0;
    for (const std::string& line : lines)
        widest = std::max<double>(widest, compositor::measureLine(line, bold, size).width);
    // Wider than the box: the font shrinks to fit, down to half its size, and legible text stays
    // inside its label.
    if (widest > width && widest > 0)
        size = static_cast<float>(std::max(size * width / widest, size * 0.5));
    // "Hg" sets one line height for every line regardless of its glyphs, with 15 % extra spacing.
    const compositor::LineMetrics metrics = compositor::measureLine("Hg", bold, size);
    const double lineHeight = (metrics.ascent + metrics.descent) * 1.15;
    // Text views start at the top; otherwise the block is centred, and a block taller than the box
    // overflows equally above and below.
    double y = fromTop
        ? box.top
        : box.top + ((box.bottom - box.top) - lineHeight * static_cast<double>(lines.size())) / 2;
    // Lines are cut only by `clip`, so text overflowing `box` still shows wherever the clip
    // allows.
    const compositor::PaintTarget target = painter.target(clip.intersect(box.empty() ? clip : clip));
    for (const std::string& line : lines) {
        const double lineWidth = compositor::measureLine(line, bold, size).width;
        double x = box.left;
        if (alignment == TextAlignment::Center)
            x += (width - lineWidth) / 2;
        else if (alignment == TextAlignment::Right)
            x += width - lineWidth;
        // The spare 15 % of the line is split above and below: ascent 16 and descent 4 give a 23
        // px line and a baseline 17.5 below its top.
        const double baseline = y + (lineHeight - metrics.ascent - metrics.descent) / 2 + metrics.ascent;
        compositor::drawLine(target, line, bold, size, static_cast<float>(x), static_cast<float>(baseline),
            rgbOf(colour), static_cast<float>(opacity * colour.a));
        y += lineHeight;
    }
}

// The text of an edit box: one line centred down a text field, the lines of a text view from
// its top inset, scrolled by its offset; secure entry shows a dot per character.
void drawEditableText(
    Painter& painter, const EditableText& edit, const Box& box, double scale, double opacity, const Box& clip)
{
    std::string text = edit.utf8Text();
    if (edit.isSecureTextEntry()) {
        std::string dots;
        // One bullet per element of text(), independent of the UTF-8 length.
        for (size_t i = 0; i < edit.text().size(); ++i)
            dots += "\u2022";
        text = dots;
    }
    const Box clipped = clip.intersect(box);
    if (const auto* view = dynamic_cast<const TextView*>(&edit)) {
        const EdgeInsets inset = view->textContainerInset();
        const double padding = view->lineFragmentPadding();
        // Insets and padding are in points times scale; a positive content offset moves the text
        // up, and the bottom is not inset.
        const Box area { box.left + (inset.left + padding) * scale,
            box.top + (inset.top - view->contentOffset().y) * scale,
            box.right - (inset.right + padding) * scale, box.bottom };
        drawText(painter, text, edit.font(), edit.textColor(), edit.textAlignment(), 0, area, scale, opacity,
            clipped, true);
        return;
    }
    // A text field's text is one line, centred down its box.
    drawText(
        painter, text, edit.font(), edit.textColor(), edit.textAlignment(), 1, box, scale, opacity, clipped);
}

// The dest box of an image in a view of box `r` by content mode.
Box imageBox(const Image& image, const Box& r, ContentMode mode, double scale)
{
    // Image size in points times scale; an image without size fills the whole box.
    const double w = r.right - r.left, h = r.bottom - r.top;
    const double iw = image.size().width * scale, ih = image.size().height * scale;
    if (iw <= 0 || ih <= 0)
        return r;
    double dw = w, dh = h;
    // Box 200 × 100, image 100 × 100 at scale 1: fit takes k = 1 (100 × 100, 50 px in from the
    // left), fill takes k = 2 (200 × 200, 50 px over the top and bottom).
    if (mode == ContentMode::ScaleAspectFit || mode == ContentMode::ScaleAspectFill) {
        const double k
            = mode == ContentMode::ScaleAspectFit ? std::min(w / iw, h / ih) : std::max(w / iw, h / ih);
        dw = iw * k;
        dh = ih * k;
    } else if (mode != ContentMode::ScaleToFill && mode != ContentMode::Redraw) {
        dw = iw;
        dh = ih;
    }
    const double left = r.left + (w - dw) / 2, top = r.top + (h - dh) / 2;
    return { left, top, left + dw, top + dh };
}

} // namespace

// The predicate picks out the game's own view, whose area drawTree clears instead of painting.
ViewCompositor::ViewCompositor(std::function<bool(const View&)> isGameView)
    : m_isGameView(std::move(isGameView))
{
}

namespace {

// Walks the visible windows front to back in drawing order, handing each visible view its box
// in overlay pixels (around its corners when it is turned), its clip, its opacity, and where it
// lands when a transform turns it (null when it stays upright).
template <typename Visit> void walkWindows(double scale, Visit&& visit)
{
    std::vector<std::shared_ptr<Window>> windows;
    for (const std::shared_ptr<Window>& window : applicationWindows()) {
        if (window && !window->isHidden())
            windows.push_back(window);
    }
    // Lower window levels come first so higher levels paint over them; within a level the order
    // stamp decides, and the stable sort keeps equal stamps in list order.
    std::stable_sort(windows.begin(), windows.end(), [](const auto& a, const auto& b) {
        return a->windowLevel() != b->windowLevel() ? a->windowLevel() < b->windowLevel()
                                                    : a->orderStamp() < b->orderStamp();
    });
    struct Item {
        const View* view;
        Box clip;
        double opacity;
        bool turned;
    };
    for (const std::shared_ptr<Window>& window : windows) {
        // An explicit stack: the window's root clip is practically unbounded, and parents are
        // visited before their subviews.
        std::vector<Item> pending { { window.get(), { -1e9, -1e9, 1e9, 1e9 }, 1.0, false } };
        const Rect windowFrame = window->frame();
        while (!pending.empty()) {
            Item item = pending.back();
            pending.pop_back();
            const View& view = *item.view;
            const double opacity = item.opacity * view.alpha();
            // A hidden or nearly transparent view is skipped with its whole subtree, since its
            // subviews are never pushed.
            if (view.isHidden() || opacity < 0.01)
                continue;
            const Rect bounds = view.bounds();
            const Rect r = view.convertRectTo(bounds, nullptr);
            // The converted rectangle, offset by the window's frame origin and times scale.
            const Box box { (r.x() + windowFrame.x()) * scale, (r.y() + windowFrame.y()) * scale,
                (r.x() + windowFrame.x() + r.width()) * scale,
                (r.y() + windowFrame.y() + r.height()) * scale };
            // Only a view under a transform that turns it needs its corners mapped one by one.
            const bool turned = item.turned || !(view.transform().b == 0 && view.transform().c == 0);
            Turned corners;
            if (turned && bounds.width() > 0 && bounds.height() > 0) {
                const Point origin = view.convertPointTo({ bounds.x(), bounds.y() }, nullptr);
                const Point across
                    = view.convertPointTo({ bounds.x() + bounds.width(), bounds.y() }, nullptr);
                const Point down = view.convertPointTo({ bounds.x(), bounds.y() + bounds.height() }, nullptr);
                // Steps per point of bounds, which also serve per own pixel since own drawing and
                // overlay share the scale. A 100-wide view rotated a quarter turn with across at
                // (0, 100) gives acrossX 0 and acrossY 1.
                corners = { (origin.x + windowFrame.x()) * scale, (origin.y + windowFrame.y()) * scale,
                    (across.x - origin.x) / bounds.width(), (across.y - origin.y) / bounds.width(),
                    (down.x - origin.x) / bounds.height(), (down.y - origin.y) / bounds.height() };
            }
            // Views that end up unturned, including zero-size views whose steps stay zero, are
            // passed as upright and drawn directly.
            const bool upright = std::fabs(corners.acrossY) < 1e-9 && std::fabs(corners.downX) < 1e-9;
            visit(view, box, item.clip, opacity, turned && !upright ? &corners : nullptr);
            // A turned view that clips cuts its subviews to the upright box around it.
            const Box childClip = view.clipsToBounds() ? item.clip.intersect(box) : item.clip;
            const auto& children = view.subviews();
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                pending.push_back({ it->get(), childClip, opacity, turned });
        }
    }
}

// A view's own drawing (background, contents, image or text, border) into `box` of `painter`.
void drawView(
    Painter& painter, const View& view, const Box& box, const Box& clip, double opacity, double scale)
{
    // The corner radius in overlay pixels.
    const double radius = view.cornerRadius() * scale;
    // Contents, images and text are cut to the box only when the view clips; background and border
    // use the outer clip.
    const Box shapeClip = view.clipsToBounds() ? clip.intersect(box) : clip;
    painter.fill(box, radius, view.backgroundColor(), opacity, clip);
    // Layer contents are stretched over the whole box.
    if (const auto& contents = view.layer().contents())
        painter.image(*contents, box, shapeClip, opacity, box, radius);
    // Only the first matching type draws, so the order of these checks decides which drawing a
    // view gets.
    if (const auto* imageView = dynamic_cast<const ImageView*>(&view)) {
        if (const auto& image = imageView->image())
            painter.image(*image, imageBox(*image, box, imageView->contentMode(), scale), shapeClip, opacity,
                box, radius);
    } else if (const auto* button = dynamic_cast<const Button*>(&view)) {
        if (auto background = button->currentBackgroundImage())
            painter.image(*background, box, shapeClip, opacity, box, radius);
    } else if (const auto* label = dynamic_cast<const Label*>(&view)) {
        drawText(painter, label->text(), label->font(), label->textColor(), label->textAlignment(),
            label->numberOfLines(), box, scale, opacity, shapeClip);
    } else if (const auto* field = dynamic_cast<const TextField*>(&view)) {
        // An empty field shows its placeholder in mid grey.
        const bool placeholder = field->text().empty();
        const Box inset { box.left + 4 * scale, box.top, box.right - 4 * scale, box.bottom };
        drawText(painter, placeholder ? field->placeholder() : field->text(), field->font(),
            placeholder ? Color { 0.6, 0.6, 0.6, 1 } : field->textColor(), TextAlignment::Left, 1, inset,
            scale, opacity, shapeClip);
    } else if (const auto* editable = dynamic_cast<const EditableText*>(&view)) {
        drawEditableText(painter, *editable, box, scale, opacity, shapeClip);
    }
    // The border goes last, over everything the view drew.
    if (view.borderWidth() > 0)
        painter.stroke(box, radius, view.borderWidth() * scale, view.borderColor(), opacity, clip);
}

// Toasts: white text on a rounded black plate at 75 % over everything, centred on the screen
// and as wide as their text up to four fifths of it, wrapped inside; several at once stack
// downwards in the order they were shown.
constexpr double kToastFontSize = 15;
// Paddings, gap and radius are in points, multiplied by scale when used.
constexpr double kToastPaddingX = 16;
constexpr double kToastPaddingY = 10;
constexpr double kToastGap = 8;
constexpr double kToastRadius = 8;

void drawToasts(Painter& painter, const std::vector<ToastRecord>& toasts, int width, int height, double scale)
{
    if (toasts.empty())
        return;
    const Font font = Font::system(kToastFontSize);
    const float size = static_cast<float>(kToastFontSize * scale);
    // Width 1000 at scale 2 leaves 800 − 64 = 736 px for text.
    const double maxText = width * 0.8 - 2 * kToastPaddingX * scale;
    const compositor::LineMetrics metrics = compositor::measureLine("Hg", false, size);
    const double lineHeight = (metrics.ascent + metrics.descent) * 1.15;
    struct Plate {
        const ToastRecord* toast;
        double width;
        double height;
    };
    std::vector<Plate> plates;
    double total = 0;
    for (const ToastRecord& toast : toasts) {
        // An empty toast gets no plate and takes no gap.
        if (toast.text.empty())
            continue;
        double widest = 0;
        const std::vector<std::string> lines = lineBreaks(toast.text, true, maxText, false, size);
        for (const std::string& line : lines)
            widest = std::max<double>(widest, compositor::measureLine(line, false, size).width);
        // Plate width is the widest line, capped at maxText, plus padding; height is one line
        // height per line plus padding.
        const Plate plate { &toast, std::min(widest, maxText) + 2 * kToastPaddingX * scale,
            lineHeight * static_cast<double>(lines.size()) + 2 * kToastPaddingY * scale };
        // Gaps are counted only between plates, so the stack is centred by its true height below.
        total += plate.height + (plates.empty() ? 0 : kToastGap * scale);
        plates.push_back(plate);
    }
    const Box screen { 0, 0, static_cast<double>(width), static_cast<double>(height) };
    double top = (height - total) / 2;
    for (const Plate& plate : plates) {
        const double left = (width - plate.width) / 2;
        const Box box { left, top, left + plate.width, top + plate.height };
        painter.fill(box, kToastRadius * scale, Color { 0, 0, 0, 0.75 }, 1, screen);
        const Box text { box.left + kToastPaddingX * scale, box.top + kToastPaddingY * scale,
            box.right - kToastPaddingX * scale, box.bottom - kToastPaddingY * scale };
        // The plates are drawn in turn with the screen as clip; the text is centred, with no line
        // limit.
        drawText(painter, plate.toast->text, font, Color { 1, 1, 1, 1 }, TextAlignment::Center, 0, text,
            scale, 1, screen);
        top += plate.height + kToastGap * scale;
    }
}

// The largest side of a turned view's own drawing, in pixels.
constexpr int kMaxTurnedSide = 4096;

} // namespace

void ViewCompositor::drawTree(int width, int height, double scale)
{
    // The overlay starts fully transparent, so pixels no view paints let the frame show.
    m_overlay.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    Painter painter(m_overlay.data(), width, height);
    std::vector<uint8_t> own;
    walkWindows(
        scale, [&](const View& view, const Box& box, const Box& clip, double opacity, const Turned* turned) {
            // Only the cleared area is skipped: walkWindows still visits the game view's subviews,
            // which draw over it.
            if (m_isGameView && m_isGameView(view)) {
                painter.clear(box, clip);
                return;
            }
            if (!turned) {
                drawView(painter, view, box, clip, opacity, scale);
                return;
            }
            // A turned view is drawn upright on its own, then laid over the overlay turned.
            const double ownWidth = view.bounds().width() * scale, ownHeight = view.bounds().height() * scale;
            const int pixelsWide = static_cast<int>(std::ceil(ownWidth)),
                      pixelsHigh = static_cast<int>(std::ceil(ownHeight));
            if (pixelsWide <= 0 || pixelsHigh <= 0 || pixelsWide > kMaxTurnedSide
                || pixelsHigh > kMaxTurnedSide)
                return;
            // The buffer is reused from one turned view to the next, zeroed each time.
            own.assign(static_cast<size_t>(pixelsWide) * pixelsHigh * 4, 0);
            Painter ownPainter(own.data(), pixelsWide, pixelsHigh);
            const Box ownBox { 0, 0, ownWidth, ownHeight };
            // Opacity is applied here, so the resampling below lays the pixels over unchanged.
            drawView(ownPainter, view, ownBox, ownBox, opacity, scale);
            // The turned pixels are bounded by the view's upright box within its clip.
            painter.turned(own.data(), pixelsWide, pixelsHigh, *turned, box.intersect(clip));
        });
    // Toasts are drawn after all windows, so they lie over everything.
    drawToasts(painter, visibleToasts(), width, height, scale);
    // The runs of each row that hold anything: only they are blended, and long opaque runs are
    // copied.
    m_spans.clear();
    // Start inverted, so when no row holds content endRow stays at or below firstRow.
    m_firstRow = height;
    m_endRow = 0;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = m_overlay.data() + static_cast<size_t>(y) * width * 4;
        int x = 0;
        while (x < width) {
            while (x < width && row[x * 4 + 3] == 0)
                ++x;
            if (x == width)
                break;
            const int start = x;
            while (x < width && row[x * 4 + 3] != 0)
                ++x;
            // Split out opaque runs long enough to be worth a copy.
            int from = start;
            // A run with alpha 128, then kOpaqueRun or more pixels at 255, then 128 gives three
            // spans: blended, copied, blended.
            for (int i = start; i < x;) {
                if (row[i * 4 + 3] != 255) {
                    ++i;
                    continue;
                }
                int end = i;
                while (end < x && row[end * 4 + 3] == 255)
                    ++end;
                if (end - i >= kOpaqueRun) {
                    if (i > from)
                        m_spans.push_back({ y, from, i, false });
                    m_spans.push_back({ y, i, end, true });
                    from = end;
                }
                // Opaque stretches shorter than kOpaqueRun stay inside the blended span.
                i = end;
            }
            if (x > from)
                m_spans.push_back({ y, from, x, false });
            m_firstRow = std::min(m_firstRow, y);
            m_endRow = y + 1;
        }
    }
    // Counts repaints; calls whose signature matched do not add to it.
    ++m_drawings;
}

void ViewCompositor::composite(EAGLFrame& frame)
{
    // Blending runs only when the overlay holds something.
    if (update(frame.width, frame.height))
        blend(frame);
}

bool ViewCompositor::update(int width, int height)
{
    if (width <= 0 || height <= 0)
        return false;
    const double screenWidth = Screen::main().bounds().width();
    // Frame pixels per screen point: a 2048 px frame on a 1024-point screen gives 2; a zero screen
    // width falls back to the screen's scale.
    const double scale = screenWidth > 0 ? width / screenWidth : Screen::main().scale();

    // The signature takes the frame size, then for each visited view its identity, geometry,
    // opacity and the drawn properties below; images count by address.
    Signature signature;
    signature.add(width);
    signature.add(height);
    walkWindows(
        scale, [&](const View& view, const Box& box, const Box& clip, double opacity, const Turned* turned) {
            signature.add(&view);
            if (turned)
                signature.add(*turned);
            signature.add(box);
            signature.add(clip);
            signature.add(opacity);
            signature.add(view.backgroundColor());
            signature.add(view.cornerRadius());
            signature.add(view.borderWidth());
            signature.add(view.borderColor());
            signature.add(view.layer().contents().get());
            if (const auto* imageView = dynamic_cast<const ImageView*>(&view)) {
                signature.add(imageView->image().get());
                signature.add(imageView->contentMode());
            } else if (const auto* button = dynamic_cast<const Button*>(&view)) {
                signature.add(button->currentBackgroundImage().get());
            } else if (const auto* label = dynamic_cast<const Label*>(&view)) {
                signature.add(label->text());
                signature.add(label->font().pointSize);
                signature.add(label->font().weight);
                signature.add(label->textColor());
                signature.add(label->textAlignment());
                signature.add(label->numberOfLines());
            } else if (const auto* field = dynamic_cast<const TextField*>(&view)) {
                signature.add(field->text());
                signature.add(field->placeholder());
                signature.add(field->textColor());
            } else if (const auto* editable = dynamic_cast<const EditableText*>(&view)) {
                signature.add(editable->utf8Text());
                signature.add(editable->font().pointSize);
                signature.add(editable->font().weight);
                signature.add(editable->textColor());
                signature.add(editable->textAlignment());
                signature.add(editable->isSecureTextEntry());
                if (const auto* textView = dynamic_cast<const TextView*>(editable))
                    signature.add(textView->contentOffset());
            }
        });
    // A toast's text and the time it was shown are hashed for each visible toast.
    for (const ToastRecord& toast : visibleToasts()) {
        signature.add(toast.text);
        signature.add(toast.shownAt);
    }
    // Unchanged signature and size keep the last overlay and spans as they are.
    if (!m_hasSignature || signature.value != m_signature || width != m_width || height != m_height) {
        m_width = width;
        m_height = height;
        m_signature = signature.value;
        m_hasSignature = true;
        drawTree(width, height, scale);
    }
    // True when the overlay, new or kept, holds any visible pixel.
    return m_endRow > m_firstRow;
}

namespace {

// Premultiplied `from` over `to`, `count` pixels: to = from + to * (255 - from alpha) / 255,
// rounded to nearest, per channel.
void blendRun(const uint8_t* from, uint8_t* to, int count)
{
    // The SSE2 loop handles four pixels (16 bytes) per pass; the scalar loop finishes the
    // remaining zero to three, or all of them without SSE2.
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(128);
    auto scale = [&](__m128i pixels, __m128i source) {
        // The source's alpha in each of its pixels' four channels.
        __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(source, 0xFF), 0xFF);
        __m128i t = _mm_add_epi16(_mm_mullo_epi16(pixels, _mm_sub_epi16(full, alpha)), half);
        // Divides by 255 with rounding: target 200, alpha 128 gives 200·127 + 128 = 25528, plus
        // 25528 >> 8 = 99, then >> 8 = 100, as the scalar formula gives.
        return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
    for (; i + 4 <= count; i += 4) {
        const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i * 4));
        const __m128i target = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + i * 4));
        const __m128i low = scale(_mm_unpacklo_epi8(target, zero), _mm_unpacklo_epi8(source, zero));
        const __m128i high = scale(_mm_unpackhi_epi8(target, zero), _mm_unpackhi_epi8(source, zero));
        // The saturating byte add of the source stands for the scalar loop's cap at 255.
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(to + i * 4), _mm_adds_epu8(_mm_packus_epi16(low, high), source));
    }
#endif
    for (; i < count; ++i) {
        const uint8_t* f = from + i * 4;
        uint8_t* t = to + i * 4;
        const unsigned keep = 255 - f[3];
        for (int c = 0; c < 4; ++c)
            t[c] = static_cast<uint8_t>(std::min(255u, f[c] + (t[c] * keep + 127) / 255));
    }
}

} // namespace

TextLayout ViewCompositor::measureText(std::string_view text, const Font& font, double maxWidth)
{
    if (text.empty())
        return {};
    // Text is laid out at screen pixels (at least scale 1) and the sizes divided back into points.
    const double scale = std::max(1.0, Screen::main().scale());
    const bool bold = font.weight == FontWeight::Bold;
    const float size = static_cast<float>(font.pointSize * scale);
    if (!(size > 0) || size > 1024)
        return {};
    // Zero, negative or infinite widths disable wrapping.
    const bool wrap = maxWidth > 0 && std::isfinite(maxWidth);
    std::vector<std::string> lines
        = lineBreaks(std::string(text), wrap, wrap ? maxWidth * scale : 0, bold, size);
    // A final line break starts no line of its own.
    if (text.back() == '\n' && lines.size() > 1 && lines.back().empty())
        lines.pop_back();
    double widest = 0;
    for (const std::string& line : lines)
        widest = std::max<double>(widest, compositor::measureLine(line, bold, size).width);
    const compositor::LineMetrics metrics = compositor::measureLine("Hg", bold, size);
    const double lineHeight = (metrics.ascent + metrics.descent) * 1.15;
    const int count = static_cast<int>(lines.size());
    // Width and height in points plus the line count; height is count line heights at 1.15
    // spacing.
    return { { widest / scale, lineHeight * count / scale }, count };
}

const uint8_t* ViewCompositor::overlay() const
{
    // Null when nothing was drawn or the buffer is smaller than the recorded size.
    if (m_endRow <= m_firstRow || m_overlay.size() < static_cast<size_t>(m_width) * m_height * 4)
        return nullptr;
    return m_overlay.data();
}

void ViewCompositor::blend(EAGLFrame& frame) const
{
    const int width = frame.width, height = frame.height;
    // A frame of another size than the overlay was drawn for is left untouched.
    if (width != m_width || height != m_height || frame.rgba.size() < static_cast<size_t>(width) * height * 4)
        return;
    // Premultiplied overlay over the frame, whose rows come bottom first.
    for (const Span& span : m_spans) {
        const uint8_t* from = m_overlay.data() + (static_cast<size_t>(span.row) * width + span.begin) * 4;
        // Overlay row y lands on frame row height − 1 − y: with height 1080, row 0 goes to row
        // 1079.
        uint8_t* to
            = frame.rgba.data() + (static_cast<size_t>(height - 1 - span.row) * width + span.begin) * 4;
        const int count = span.end - span.begin;
        // Opaque spans replace the frame's pixels; the others are blended over them.
        if (span.opaque)
            std::memcpy(to, from, static_cast<size_t>(count) * 4);
        else
            blendRun(from, to, count);
    }
}

} // namespace platform
