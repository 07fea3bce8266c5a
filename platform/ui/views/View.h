#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/images/Color.h"
#include "platform/ui/layout/Geometry.h"
#include "platform/ui/views/Layer.h"
#include "platform/ui/views/Responder.h"

namespace platform {

class GestureRecognizer;
class ViewController;
class Window;

// A rectangle in the view tree. Views are owned through shared pointers: a view holds its
// subviews strongly and its superview weakly, so removing a view from its superview drops
// it unless someone else keeps it. Nothing is drawn; the tree exists for geometry, touches
// and the state that callers read back. A view's geometry and appearance live in its layer.
class View : public Responder {
public:
    explicit View(const Rect& frame = {});
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Null when the view is not owned by a shared pointer (such a view cannot join a tree).
    std::shared_ptr<View> sharedView();
    std::shared_ptr<const View> sharedView() const;

    Layer& layer() { return *m_layer; }
    const Layer& layer() const { return *m_layer; }

    // Geometry. The frame is in the superview's coordinates: the upright rectangle around the
    // transformed bounds. The bounds are in the view's own coordinates (a bounds origin
    // scrolls the content). Values that are not finite are refused.
    Rect frame() const { return m_layer->frame(); }
    virtual void setFrame(const Rect& frame);
    const Rect& bounds() const { return m_layer->bounds(); }
    // A new size keeps the centre in place, as a frame change around the centre would.
    virtual void setBounds(const Rect& bounds);
    Point center() const { return m_layer->position(); }
    void setCenter(Point center);
    // Rotation and scale around the centre; the bounds stay, the frame follows.
    const AffineTransform& transform() const { return m_layer->transform(); }
    void setTransform(const AffineTransform& transform) { m_layer->setTransform(transform); }

    // Hierarchy.
    // Null for a view that is not in a tree, and while the superview is still being built
    // (a view may add subviews in its constructor, before a shared pointer owns it).
    std::shared_ptr<View> superview() const { return m_superview ? m_superview->sharedView() : nullptr; }
    // The same without taking a reference, for walks up the tree.
    View* superviewPointer() const { return m_superview; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    // Appends at the front (last in `subviews`). A view that already has a superview leaves
    // it first, so adding a subview again brings it to the front. Adding the view itself or
    // one of its ancestors is refused.
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubviewAt(const std::shared_ptr<View>& view, size_t index);
    void bringSubviewToFront(const std::shared_ptr<View>& view);
    void removeFromSuperview();
    bool isDescendantOf(const View* view) const;
    // The window at the root of this view's tree, if the root is a window.
    std::shared_ptr<Window> window() const;

    // A number callers give a view to find it again; 0 by default.
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // This view when its tag matches, else the first match in its subtree, depth first in
    // subview order; null when none.
    std::shared_ptr<View> viewWithTag(int tag);

    // Appearance and interaction.
    const Color& backgroundColor() const { return m_layer->backgroundColor(); }
    void setBackgroundColor(const Color& color) { m_layer->setBackgroundColor(color); }
    bool isHidden() const { return m_hidden; }
    virtual void setHidden(bool hidden) { m_hidden = hidden; }
    double alpha() const { return m_layer->opacity(); }
    void setAlpha(double alpha) { m_layer->setOpacity(alpha); }
    bool clipsToBounds() const { return m_layer->masksToBounds(); }
    void setClipsToBounds(bool clips) { m_layer->setMasksToBounds(clips); }
    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }
    // Without it a view receives one touch at a time; later fingers that hit it are dropped.
    bool isMultipleTouchEnabled() const { return m_multipleTouchEnabled; }
    void setMultipleTouchEnabled(bool enabled) { m_multipleTouchEnabled = enabled; }
    // Pixels per point of the view's backing store; 1 until set (GL-backed views set it).
    double contentScaleFactor() const { return m_contentScaleFactor; }
    void setContentScaleFactor(double scale);
    // Border and corner of the backing layer, kept for callers to read back.
    double cornerRadius() const { return m_layer->cornerRadius(); }
    void setCornerRadius(double radius) { m_layer->setCornerRadius(radius); }
    double borderWidth() const { return m_layer->borderWidth(); }
    void setBorderWidth(double width) { m_layer->setBorderWidth(width); }
    const Color& borderColor() const { return m_layer->borderColor(); }
    void setBorderColor(const Color& color) { m_layer->setBorderColor(color); }

    // Gesture recognisers, driven by the window's touch delivery. A recogniser belongs to
    // one view at a time: adding it here takes it from its previous view.
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const
    {
        return m_recognizers;
    }

    // Layout. A view marked as needing layout gets `layoutSubviews` from the next layout pass
    // of the main run loop (`runLayoutPass`) once it is in a window, or from `layoutIfNeeded`.
    // A size change marks the view and its superview; adding a subview marks both views.
    void setNeedsLayout();
    bool needsLayout() const { return m_needsLayout; }
    // Lays out this view when it is marked (its subviews with layout rules first, then
    // `layoutSubviews`), then its subviews, depth first.
    void layoutIfNeeded();
    virtual void layoutSubviews() { }
    virtual Size sizeThatFits(Size size) const { return bounds().size; }
    void sizeToFit();

    // Drawing. Nothing is rasterised, but views that draw (labels) record what they drew.
    // A marked view in a window gets `drawRect` with its bounds after the layout pass.
    void setNeedsDisplay();
    bool needsDisplay() const { return m_needsDisplay; }
    void displayIfNeeded();
    virtual void drawRect(const Rect& rect) { }

    // The part of the view that the screen's unsafe edges (notch, home indicator) cover; zero
    // outside a window. `safeAreaInsetsDidChange` is called when the screen's insets or
    // orientation change the value.
    EdgeInsets safeAreaInsets() const;
    virtual void safeAreaInsetsDidChange() { }

    // Coordinate conversion through every frame, bounds origin and transform on the way; a
    // null view means the window's coordinates. Views of different windows convert through
    // the screen. A rectangle converts to the upright rectangle around its mapped corners.
    Point convertPointTo(Point point, const View* view) const;
    Point convertPointFrom(Point point, const View* view) const;
    Rect convertRectTo(const Rect& rect, const View* view) const;
    Rect convertRectFrom(const Rect& rect, const View* view) const;

    // Hit testing: the deepest visible, interaction-enabled, opaque-enough view that contains
    // the point (in this view's coordinates), front-most subviews first; null when none.
    // Views nearly transparent (alpha below 0.01) count as hidden. Overrides of these two
    // must not change the tree.
    virtual bool pointInside(Point point) const { return bounds().contains(point); }
    virtual std::shared_ptr<View> hitTest(Point point);

    std::shared_ptr<Responder> nextResponder() const override;
    // The controller whose view this is, if any.
    std::shared_ptr<ViewController> viewController() const { return m_viewController.lock(); }

    // One line of this view's own state for tree dumps ("text=\"OK\" image=bg"), without the
    // geometry; subclasses add their own parts after their base's.
    virtual std::string debugAttributes() const;

protected:
    // Called after the hierarchy above this view changed (it joined or left a tree).
    virtual void didMoveToSuperview() { }
    // Views whose drawing depends on their size (labels) are redrawn when it changes.
    void setRedrawsOnResize(bool redraws) { m_redrawsOnResize = redraws; }

private:
    friend class Layer;
    friend class ViewController;
    friend class Screen;
    friend void runLayoutPass();
    friend void runDisplayPass();

    void insertSubviewChecked(const std::shared_ptr<View>& view, size_t index);
    void detachFromSuperview();
    void layerGeometryChanged(Size oldSize);
    // This view's rectangle in screen coordinates, or false when not in a window.
    bool rectInScreen(Rect& out) const;
    // The root of this tree and the point mapped into the root's bounds coordinates.
    const View* toRoot(Point& point) const;
    // The point, given in the root's bounds coordinates, mapped into this view.
    Point fromRoot(Point point) const;
    void notifySafeAreaChanges();

    std::shared_ptr<Layer> m_layer;
    // Not owning: a view holds its subviews, and clears their link when it goes.
    View* m_superview { nullptr };
    std::vector<std::shared_ptr<View>> m_subviews;
    std::vector<std::shared_ptr<GestureRecognizer>> m_recognizers;
    std::weak_ptr<ViewController> m_viewController;
    double m_contentScaleFactor { 1 };
    EdgeInsets m_reportedSafeAreaInsets;
    int m_tag { 0 };
    bool m_hidden { false };
    bool m_userInteractionEnabled { true };
    bool m_multipleTouchEnabled { false };
    bool m_needsLayout { false };
    bool m_needsDisplay { false };
    bool m_redrawsOnResize { false };
};

} // namespace platform
