#pragma once

#include <memory>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Responder.h"

namespace platform {

class ViewController;
class Window;

// A rectangle in the view tree. Views are owned through shared pointers: a view holds its
// subviews strongly and its superview weakly, so removing a view from its superview drops
// it unless someone else keeps it. Nothing is drawn; the tree exists for geometry, touches
// and the state that callers read back.
class View : public Responder {
public:
    explicit View(const Rect& frame = {});
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Null when the view is not owned by a shared pointer (such a view cannot join a tree).
    std::shared_ptr<View> sharedView();
    std::shared_ptr<const View> sharedView() const;

    // Geometry. The frame is in the superview's coordinates, the bounds in the view's own;
    // both share one size. Values that are not finite are refused.
    const Rect& frame() const { return m_frame; }
    virtual void setFrame(const Rect& frame);
    const Rect& bounds() const { return m_bounds; }
    // A new size keeps the centre in place, as a frame change around the centre would.
    virtual void setBounds(const Rect& bounds);
    Point center() const;
    void setCenter(Point center);

    // Hierarchy.
    std::shared_ptr<View> superview() const { return m_superview.lock(); }
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    // Appends at the front (last in `subviews`). A view that already has a superview leaves
    // it first. Adding the view itself or one of its ancestors is refused.
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubviewAt(const std::shared_ptr<View>& view, size_t index);
    void bringSubviewToFront(const std::shared_ptr<View>& view);
    void removeFromSuperview();
    bool isDescendantOf(const View* view) const;
    // The window at the root of this view's tree, if the root is a window.
    std::shared_ptr<Window> window() const;

    // Appearance and interaction.
    const Color& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const Color& color) { m_backgroundColor = color; }
    bool isHidden() const { return m_hidden; }
    virtual void setHidden(bool hidden) { m_hidden = hidden; }
    double alpha() const { return m_alpha; }
    void setAlpha(double alpha);
    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }
    // Without it a view receives one touch at a time; later fingers that hit it are dropped.
    bool isMultipleTouchEnabled() const { return m_multipleTouchEnabled; }
    void setMultipleTouchEnabled(bool enabled) { m_multipleTouchEnabled = enabled; }
    // Pixels per point of the view's backing store; 1 until set (GL-backed views set it).
    double contentScaleFactor() const { return m_contentScaleFactor; }
    void setContentScaleFactor(double scale);
    // Border and corner of the backing layer, kept for callers to read back.
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius) { m_cornerRadius = radius; }
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width) { m_borderWidth = width; }
    const Color& borderColor() const { return m_borderColor; }
    void setBorderColor(const Color& color) { m_borderColor = color; }

    // Layout. A view marked as needing layout gets `layoutSubviews` from the next layout pass
    // of the main run loop (`runLayoutPass`) once it is in a window, or from `layoutIfNeeded`.
    // A size change marks the view and its superview; adding a subview marks both views.
    void setNeedsLayout();
    bool needsLayout() const { return m_needsLayout; }
    // Lays out this view when it is marked, then its subviews, depth first.
    void layoutIfNeeded();
    virtual void layoutSubviews() { }
    virtual Size sizeThatFits(Size size) const { return m_bounds.size; }
    void sizeToFit();

    // The part of the view that the screen's unsafe edges (notch, home indicator) cover; zero
    // outside a window. `safeAreaInsetsDidChange` is called when the screen's insets or
    // orientation change the value.
    EdgeInsets safeAreaInsets() const;
    virtual void safeAreaInsetsDidChange() { }

    // Coordinate conversion; a null view means the window's coordinates. Views of different
    // windows convert through the screen.
    Point convertPointTo(Point point, const View* view) const;
    Point convertPointFrom(Point point, const View* view) const;
    Rect convertRectTo(const Rect& rect, const View* view) const;
    Rect convertRectFrom(const Rect& rect, const View* view) const;

    // Hit testing: the deepest visible, interaction-enabled, opaque-enough view that contains
    // the point (in this view's coordinates), front-most subviews first; null when none.
    virtual bool pointInside(Point point) const { return m_bounds.contains(point); }
    virtual std::shared_ptr<View> hitTest(Point point);

    std::shared_ptr<Responder> nextResponder() const override;
    // The controller whose view this is, if any.
    std::shared_ptr<ViewController> viewController() const { return m_viewController.lock(); }

protected:
    // Called after the hierarchy above this view changed (it joined or left a tree).
    virtual void didMoveToSuperview() { }

private:
    friend class ViewController;
    friend class Screen;
    friend void runLayoutPass();

    void insertSubviewChecked(const std::shared_ptr<View>& view, size_t index);
    void detachFromSuperview();
    // This view's rectangle in screen coordinates, or null when not in a window.
    bool rectInScreen(Rect& out) const;
    // Root of this tree and the offset of this view's origin in the root's coordinates.
    const View* rootAndOffset(Point& offset) const;
    void notifySafeAreaChanges();

    Rect m_frame;
    Rect m_bounds;
    std::weak_ptr<View> m_superview;
    std::vector<std::shared_ptr<View>> m_subviews;
    std::weak_ptr<ViewController> m_viewController;
    Color m_backgroundColor { Color::clear() };
    Color m_borderColor { Color::black() };
    double m_alpha { 1 };
    double m_contentScaleFactor { 1 };
    double m_cornerRadius { 0 };
    double m_borderWidth { 0 };
    EdgeInsets m_reportedSafeAreaInsets;
    bool m_hidden { false };
    bool m_userInteractionEnabled { true };
    bool m_multipleTouchEnabled { false };
    bool m_needsLayout { false };
};

} // namespace platform
