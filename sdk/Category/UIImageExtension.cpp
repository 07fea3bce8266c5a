/*
 * Renders a view tree in software into an RGBA picture. rendImageWithView makes a canvas of
 * premultiplied float pixels, and a Renderer walks the view and its subviews depth first. It maps
 * each canvas pixel centre back into view coordinates through the inverse transform and blends the
 * view's layers in order. Clipping views push a Clip that deeper pixels are tested against, and a
 * partly transparent view with subviews is first drawn on a separate canvas. At the end the float
 * pixels become straight-alpha bytes.
 */
#include "sdk/Category/UIImageExtension.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/images/Image.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/View.h"

namespace {

using platform::AffineTransform;
using platform::Point;
using platform::Rect;

// Premultiplied RGBA in 0 .. 1, one entry per pixel.
struct Pixel {
    float r { 0 };
    float g { 0 };
    float b { 0 };
    float a { 0 };
};

struct Canvas {
    int width;
    int height;
    std::vector<Pixel> pixels;

    // Every pixel starts transparent black. The pixel count is computed in size_t so that w times
    // h cannot overflow int.
    Canvas(int w, int h)
        : width(w)
        , height(h)
        , pixels(static_cast<size_t>(w) * static_cast<size_t>(h))
    {
    }
    // Row-major with no bounds check; forEachPixel keeps x within [0, width) and y within [0,
    // height).
    Pixel& at(int x, int y) { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; }
};

// Source over, with a straight-alpha colour.
void blend(Pixel& dst, float r, float g, float b, float a)
{
    // A fully transparent colour leaves the pixel as it is.
    if (a <= 0)
        return;
    float keep = 1 - a;
    // Example: red at a 0.5 over a transparent pixel gives r 0.5 and a 0.5, which is premultiplied
    // red at half coverage.
    dst.r = r * a + dst.r * keep;
    dst.g = g * a + dst.g * keep;
    dst.b = b * a + dst.b * keep;
    dst.a = a + dst.a * keep;
}

void blendRgba(Pixel& dst, uint32_t rgba, float alpha)
{
    blend(dst, static_cast<float>(rgba >> 24) / 255, static_cast<float>((rgba >> 16) & 0xff) / 255,
        static_cast<float>((rgba >> 8) & 0xff) / 255, static_cast<float>(rgba & 0xff) / 255 * alpha);
}

// Whether p lies in the rectangle with corners rounded by `radius`.
bool insideRounded(const Rect& rect, double radius, Point p)
{
    if (!rect.contains(p))
        return false;
    // The radius is capped at half the shorter side, so a radius of 100 on a 40 by 20 rectangle
    // rounds with 10.
    double r = std::min({ radius, rect.width() / 2, rect.height() / 2 });
    if (r <= 0)
        return true;
    // The point is pulled to the nearest point of the rectangle inset by r, so only corner regions
    // end up away from it. Example: with rect 0,0,10,10 and radius 4, the point (0.5,0.5) clamps
    // to (4,4); its squared distance is 24.5, more than 16, so it lies outside.
    double cx = std::clamp(p.x, rect.minX() + r, rect.maxX() - r);
    double cy = std::clamp(p.y, rect.minY() + r, rect.maxY() - r);
    double dx = p.x - cx;
    double dy = p.y - cy;
    return dx * dx + dy * dy <= r * r;
}

// The image's pixel under p when `image` is stretched over `rect`.
uint32_t sample(const platform::Image& image, const Rect& rect, Point p)
{
    if (!rect.contains(p) || rect.width() <= 0 || rect.height() <= 0)
        return 0;
    // Nearest-pixel sampling without filtering; the min keeps a point on the far edge inside the
    // image.
    int x = static_cast<int>((p.x - rect.minX()) / rect.width() * image.pixelWidth());
    int y = static_cast<int>((p.y - rect.minY()) / rect.height() * image.pixelHeight());
    return image.pixelAt(std::min(x, image.pixelWidth() - 1), std::min(y, image.pixelHeight() - 1));
}

// A view's bounds with rounded corners, as a clip for what its subviews draw.
struct Clip {
    AffineTransform fromImage;
    Rect bounds;
    double radius;
};

// Draws into a canvas it does not own. Group opacity makes temporary Renderers on their own
// canvases.
class Renderer {
public:
    explicit Renderer(Canvas& canvas)
        : m_canvas(canvas)
    {
    }

    // Draws the view and its subviews; `toImage` maps the view's bounds coordinates to the
    // picture's, `clips` are the bounds of the clipping views above it.
    void draw(const platform::View& view, const AffineTransform& toImage, std::vector<Clip>& clips)
    {
        if (view.isHidden() || !(view.alpha() > 0))
            return;
        // Without subviews, scaling each blend's alpha matches group opacity. With subviews,
        // overlapping children would show through each other, so the group is drawn opaque and
        // composited once. Example: two overlapping opaque subviews under alpha 0.5 give coverage
        // 0.5 where they overlap, not 0.75.
        if (view.alpha() < 1 && !view.subviews().empty()) {
            // Opacity applies to the view and its subviews as one picture.
            Canvas group(m_canvas.width, m_canvas.height);
            Renderer(group).drawOpaque(view, toImage, clips);
            float alpha = static_cast<float>(view.alpha());
            for (size_t i = 0; i < group.pixels.size(); ++i) {
                const Pixel& src = group.pixels[i];
                Pixel& dst = m_canvas.pixels[i];
                // The group pixel is already premultiplied, so its colour is scaled by alpha only.
                float keep = 1 - src.a * alpha;
                dst = { src.r * alpha + dst.r * keep, src.g * alpha + dst.g * keep,
                    src.b * alpha + dst.b * keep, src.a * alpha + dst.a * keep };
            }
            return;
        }
        drawWithAlpha(view, toImage, clips, static_cast<float>(view.alpha()));
    }

private:
    void drawOpaque(const platform::View& view, const AffineTransform& toImage, std::vector<Clip>& clips)
    {
        drawWithAlpha(view, toImage, clips, 1);
    }

    void drawWithAlpha(
        const platform::View& view, const AffineTransform& toImage, std::vector<Clip>& clips, float alpha)
    {
        // Pixels are visited in picture space and mapped back into the view, so a transform
        // without an inverse leaves nothing to map.
        std::optional<AffineTransform> fromImage = toImage.inverted();
        if (!fromImage)
            return; // flattened to a line: nothing shows
        const Rect bounds = view.bounds();
        const platform::Layer& layer = view.layer();
        const double radius = layer.cornerRadius();
        const bool masks = layer.masksToBounds();

        const auto* imageView = dynamic_cast<const platform::ImageView*>(&view);
        const auto* button = dynamic_cast<const platform::Button*>(&view);
        std::shared_ptr<platform::Image> picture = imageView ? imageView->image() : nullptr;
        Rect pictureRect = imageView ? imageView->imageRect() : Rect();
        std::shared_ptr<platform::Image> background = button ? button->currentBackgroundImage() : nullptr;
        const platform::Color& colour = view.backgroundColor();

        // The picture of an image view may reach past its bounds unless they clip it.
        Rect reach = picture && !masks ? toImage.apply(pictureRect) : Rect();
        // The blends run in painting order: background colour, layer contents, button background,
        // then the image view's picture on top.
        forEachPixel(toImage.apply(bounds), reach, *fromImage, clips, [&](Point local, Pixel& pixel) {
            bool inBounds = insideRounded(bounds, radius, local);
            if (inBounds) {
                blend(pixel, static_cast<float>(colour.r), static_cast<float>(colour.g),
                    static_cast<float>(colour.b), static_cast<float>(colour.a) * alpha);
                if (layer.contents())
                    blendRgba(pixel, sample(*layer.contents(), bounds, local), alpha);
                if (background)
                    blendRgba(pixel, sample(*background, bounds, local), alpha);
            }
            // An unmasked image view's picture may draw outside the bounds; a masked one draws
            // only inside the rounded bounds.
            if (picture && (inBounds || !masks))
                blendRgba(pixel, sample(*picture, pictureRect, local), alpha);
        });

        // Only the subviews are tested against this view's clip; the view's own drawing and border
        // are not.
        if (masks)
            clips.push_back({ *fromImage, bounds, radius });
        for (const auto& subview : view.subviews())
            draw(*subview, childToImage(*subview, toImage), clips);
        if (masks)
            clips.pop_back();

        // The border is drawn after the subviews, so it lies over them.
        const double width = layer.borderWidth();
        if (width > 0) {
            const platform::Color& border = layer.borderColor();
            Rect inner { bounds.minX() + width, bounds.minY() + width, bounds.width() - 2 * width,
                bounds.height() - 2 * width };
            bool hollow = inner.width() > 0 && inner.height() > 0;
            forEachPixel(toImage.apply(bounds), Rect(), *fromImage, clips, [&](Point local, Pixel& pixel) {
                if (!insideRounded(bounds, radius, local))
                    return;
                // Pixels inside the inner rounded rectangle are skipped, leaving a ring as wide as
                // the border, with inner corners of radius minus width. When the border covers the
                // whole view, every pixel inside the bounds is painted.
                if (hollow && insideRounded(inner, std::max(radius - width, 0.0), local))
                    return;
                blend(pixel, static_cast<float>(border.r), static_cast<float>(border.g),
                    static_cast<float>(border.b), static_cast<float>(border.a) * alpha);
            });
        }
    }

    // A subview's bounds coordinates to the picture's: its anchor point to its position, through
    // its transform, into the superview's bounds coordinates.
    static AffineTransform childToImage(const platform::View& child, const AffineTransform& parentToImage)
    {
        const platform::Layer& layer = child.layer();
        const Rect& b = layer.bounds();
        // Example: bounds 0,0,100,50 with anchor (0.5,0.5) give an anchor of (50,25). With
        // position (60,40) and an identity transform, the child's bounds origin lands at (10,15)
        // in the superview.
        Point anchor { b.minX() + layer.anchorPoint().x * b.width(),
            b.minY() + layer.anchorPoint().y * b.height() };
        return AffineTransform::translation(-anchor.x, -anchor.y)
            .concat(layer.transform())
            .concat(AffineTransform::translation(layer.position().x, layer.position().y))
            .concat(parentToImage);
    }

    // Calls `paint` for every picture pixel of `area` (and of `extra`, when not empty) whose
    // centre passes the clips, with the centre in the view's coordinates.
    template <typename Paint>
    void forEachPixel(Rect area, const Rect& extra, const AffineTransform& fromImage,
        const std::vector<Clip>& clips, Paint paint)
    {
        // The extra rectangle is already in picture coordinates. Joining it with the area lets an
        // unmasked picture's pixels beyond the bounds be visited.
        if (extra.width() > 0 && extra.height() > 0) {
            double x0 = std::min(area.minX(), extra.minX());
            double y0 = std::min(area.minY(), extra.minY());
            area = { x0, y0, std::max(area.maxX(), extra.maxX()) - x0,
                std::max(area.maxY(), extra.maxY()) - y0 };
        }
        // Floor and ceil take in every pixel the area touches, and the clamp keeps the loops
        // inside the canvas.
        int xBegin = static_cast<int>(std::clamp(std::floor(area.minX()), 0.0, double(m_canvas.width)));
        int xEnd = static_cast<int>(std::clamp(std::ceil(area.maxX()), 0.0, double(m_canvas.width)));
        int yBegin = static_cast<int>(std::clamp(std::floor(area.minY()), 0.0, double(m_canvas.height)));
        int yEnd = static_cast<int>(std::clamp(std::ceil(area.maxY()), 0.0, double(m_canvas.height)));
        for (int y = yBegin; y < yEnd; ++y) {
            for (int x = xBegin; x < xEnd; ++x) {
                Point centre { x + 0.5, y + 0.5 };
                bool clipped = false;
                for (const Clip& clip : clips) {
                    // Each clip holds its own picture-to-view transform, so the centre is tested
                    // in that clipping view's coordinates. One failing clip skips the pixel.
                    if (!insideRounded(clip.bounds, clip.radius, clip.fromImage.apply(centre))) {
                        clipped = true;
                        break;
                    }
                }
                if (!clipped)
                    paint(fromImage.apply(centre), m_canvas.at(x, y));
            }
        }
    }

    Canvas& m_canvas;
};

} // namespace

std::shared_ptr<platform::Image> UIImageExtension::rendImageWithView(const platform::View& view)
{
    Rect frame = view.frame();
    double w = std::ceil(frame.width());
    double h = std::ceil(frame.height());
    // The negated test also refuses NaN sizes.
    if (!(w >= 1 && h >= 1) || w > platform::Image::kMaxDimension || h > platform::Image::kMaxDimension)
        return nullptr;
    Canvas canvas(static_cast<int>(w), static_cast<int>(h));
    // The view's own bounds fill the picture; its place in its superview does not count.
    Rect bounds = view.bounds();
    std::vector<Clip> clips;
    // Translating by the negated bounds origin puts that origin at pixel (0,0), so a shifted
    // bounds origin shifts the content.
    Renderer(canvas).draw(view, AffineTransform::translation(-bounds.minX(), -bounds.minY()), clips);

    std::vector<uint8_t> rgba(canvas.pixels.size() * 4);
    auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    for (size_t i = 0; i < canvas.pixels.size(); ++i) {
        const Pixel& p = canvas.pixels[i];
        // Uncovered pixels stay all zero. Covered ones are divided by a to undo premultiplication;
        // for example, r 0.25 at a 0.5 gives 0.5, stored as 128.
        if (p.a <= 0)
            continue;
        rgba[i * 4] = byte(p.r / p.a);
        rgba[i * 4 + 1] = byte(p.g / p.a);
        rgba[i * 4 + 2] = byte(p.b / p.a);
        rgba[i * 4 + 3] = byte(p.a);
    }
    return std::make_shared<platform::Image>(
        platform::Image::Token {}, canvas.width, canvas.height, 1.0, std::move(rgba), std::string());
}
