#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/images/Color.h"
#include "platform/ui/layout/Geometry.h"
#include "platform/ui/views/Animation.h"

namespace platform {

class Image;
class View;

// The geometry and appearance behind a view. A point p of the layer's bounds maps into its
// superlayer as position + transform(p - a), where a is the anchor point placed in the bounds
// (bounds origin plus anchor point times bounds size); the frame is the upright rectangle
// around the transformed bounds. Every view has exactly one layer, which it creates.
//
// Animations run on the main run loop's clock and only change what `presentationValue`
// reports; the layer's own (model) values stay as set.
class Layer : public std::enable_shared_from_this<Layer> {
public:
    Layer() = default;
    ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // Geometry; values that are not finite are refused with a log line.
    const Rect& bounds() const { return m_bounds; }
    void setBounds(const Rect& bounds);
    Point position() const { return m_position; }
    void setPosition(Point position);
    // In unit coordinates of the bounds: (0.5, 0.5) is the centre.
    Point anchorPoint() const { return m_anchorPoint; }
    void setAnchorPoint(Point anchor);
    const AffineTransform& transform() const { return m_transform; }
    void setTransform(const AffineTransform& transform);
    Rect frame() const;
    // Sets the bounds size and the position so that the untransformed bounds cover `frame`.
    void setFrame(const Rect& frame);

    // Maps a point of this layer's bounds into its superlayer and back. The way back is null
    // when the transform has no inverse (a zero scale).
    Point toSuperlayer(Point point) const;
    std::optional<Point> fromSuperlayer(Point point) const;

    // Appearance, kept for callers and view dumps.
    const std::shared_ptr<Image>& contents() const { return m_contents; }
    void setContents(std::shared_ptr<Image> image) { m_contents = std::move(image); }
    // The contents image's source name; empty without contents.
    std::string contentsName() const;
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool masks) { m_masksToBounds = masks; }
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    const Color& borderColor() const { return m_borderColor; }
    void setBorderColor(const Color& color) { m_borderColor = color; }
    const Color& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const Color& color) { m_backgroundColor = color; }
    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);

    // The view this layer backs; null once the view is gone.
    View* view() const { return m_view; }

    // Animations. Adding under a key that is running replaces that animation, which stops
    // with finished false; an empty key gets a key of its own. The stop handler of a
    // replaced or removed animation runs from the main run loop, the one of an animation that
    // ran to its end at its end time.
    void addAnimation(const BasicAnimation& animation, std::string key);
    void removeAnimation(std::string_view key);
    void removeAllAnimations();
    const BasicAnimation* animationForKey(std::string_view key) const;
    std::vector<std::string> animationKeys() const;

    // A key path's value as set on the layer, and as shown now with the running (or filled)
    // animations applied. NaN for a key path the layer does not animate.
    double modelValue(std::string_view keyPath) const;
    double presentationValue(std::string_view keyPath) const;

private:
    friend class View;

    struct Running {
        BasicAnimation animation;
        std::string key;
        double begin { 0 };
        double from { 0 };
        double to { 0 };
        TimerId timer { 0 };
        bool finished { false };
    };

    Point anchorInBounds() const;
    void geometryChanged(Size oldSize);
    std::optional<double> animatedValue(const Running& running, double now) const;
    void stopRunning(Running running, bool finished);
    void animationReachedEnd(uint64_t serial);

    Rect m_bounds;
    Point m_position;
    Point m_anchorPoint { 0.5, 0.5 };
    AffineTransform m_transform;
    std::shared_ptr<Image> m_contents;
    double m_cornerRadius { 0 };
    double m_borderWidth { 0 };
    double m_opacity { 1 };
    Color m_borderColor { Color::black() };
    Color m_backgroundColor { Color::clear() };
    bool m_masksToBounds { false };
    View* m_view { nullptr };
    std::vector<std::pair<uint64_t, Running>> m_animations;
    uint64_t m_nextSerial { 1 };
};

} // namespace platform
