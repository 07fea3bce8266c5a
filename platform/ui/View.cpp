/*
 * Implements the view tree's geometry, hierarchy, layout marking, safe-area reporting, coordinate
 * conversion and hit testing. The frame and bounds setters keep one shared size, and a size change
 * marks the view through scheduleLayout. Upward walks go through rootAndOffset, which sums each
 * view's frame origin minus bounds origin up to the root; window, rectInScreen, safeAreaInsets and
 * the conversions build on it. Downward walks in layout, safe-area notification and hit testing
 * iterate a copy of the subview list, so callbacks that rearrange the tree do not disturb the
 * loop. A view needs shared ownership before it can take subviews.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/LayoutPass.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UiLog.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

bool isFinite(const Rect& rect)
{
    return std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) && std::isfinite(rect.size.width)
        && std::isfinite(rect.size.height);
}

// A view's position inside its superview's coordinates.
Point offsetInSuperview(const View& view)
{
    // Frame origin (10,20) with bounds origin (0,5) gives (10,15): content scrolled by 5 sits 5
    // higher in the superview.
    return { view.frame().origin.x - view.bounds().origin.x, view.frame().origin.y - view.bounds().origin.y };
}

} // namespace

View::View(const Rect& frame)
{
    if (isFinite(frame))
        m_frame = frame;
    else
        uiLog("view created with a frame that is not finite; using an empty frame");
    // Bounds always start at origin zero with the frame's size; a refused frame leaves the default
    // one.
    m_bounds = { 0, 0, m_frame.size.width, m_frame.size.height };
}

View::~View() = default;

std::shared_ptr<View> View::sharedView()
{
    // Null when no shared pointer owns this object, which is what the hierarchy checks below rely
    // on.
    return std::static_pointer_cast<View>(weak_from_this().lock());
}

std::shared_ptr<const View> View::sharedView() const
{
    return std::static_pointer_cast<const View>(weak_from_this().lock());
}

void View::setFrame(const Rect& frame)
{
    if (!isFinite(frame)) {
        uiLog("refused a view frame that is not finite");
        return;
    }
    if (frame == m_frame)
        return;
    // Only a size change needs layout; a pure move keeps the bounds size and its origin untouched.
    bool resized = frame.size != m_frame.size;
    m_frame = frame;
    m_bounds.size = frame.size;
    if (resized)
        setNeedsLayout();
}

void View::setBounds(const Rect& bounds)
{
    if (!isFinite(bounds)) {
        uiLog("refused view bounds that are not finite");
        return;
    }
    if (bounds == m_bounds)
        return;
    bool resized = bounds.size != m_bounds.size;
    // The centre is read before the bounds change so the frame is rebuilt around it: centre
    // (50,50) with a new size of 40x20 gives frame (30,40,40,20).
    Point oldCenter = center();
    m_bounds = bounds;
    m_frame = { oldCenter.x - bounds.size.width / 2, oldCenter.y - bounds.size.height / 2, bounds.size.width,
        bounds.size.height };
    if (resized)
        setNeedsLayout();
}

Point View::center() const
{
    return { m_frame.origin.x + m_frame.size.width / 2, m_frame.origin.y + m_frame.size.height / 2 };
}

void View::setCenter(Point center)
{
    // Routed through setFrame, so a non-finite centre is refused and an unchanged position does
    // nothing.
    setFrame({ center.x - m_frame.size.width / 2, center.y - m_frame.size.height / 2, m_frame.size.width,
        m_frame.size.height });
}

void View::addSubview(const std::shared_ptr<View>& view)
{
    insertSubviewAt(view, m_subviews.size());
}

void View::insertSubviewAt(const std::shared_ptr<View>& view, size_t index)
{
    if (!view)
        return;
    // This check stops cycles: `view` must not be this view or any of its ancestors.
    if (view.get() == this || isDescendantOf(view.get())) {
        uiLog("refused to add a view inside itself");
        return;
    }
    // The child's weak superview pointer is taken from sharedView, so an unshared parent could not
    // be recorded.
    if (!sharedView()) {
        uiLog("refused to add a subview to a view that is not shared");
        return;
    }
    insertSubviewChecked(view, index);
}

void View::insertSubviewChecked(const std::shared_ptr<View>& view, size_t index)
{
    // Computed before detaching, so a view re-inserted into this same view (as bringSubviewToFront
    // does) is only reordered, without didMoveToSuperview or safe-area notices.
    bool moved = view->superview().get() != this;
    view->detachFromSuperview();
    // Clamped after detaching, because detaching from this view shrinks the list by one; an index
    // past the end appends.
    index = std::min(index, m_subviews.size());
    m_subviews.insert(m_subviews.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->m_superview = sharedView();
    setNeedsLayout();
    view->setNeedsLayout();
    if (moved) {
        view->didMoveToSuperview();
        // Safe-area values exist only inside a window, so the subtree is notified only when it
        // lands in one.
        if (view->window())
            view->notifySafeAreaChanges();
    }
}

void View::bringSubviewToFront(const std::shared_ptr<View>& view)
{
    if (view && view->superview().get() == this)
        insertSubviewChecked(view, m_subviews.size());
}

void View::detachFromSuperview()
{
    auto parent = m_superview.lock();
    m_superview.reset();
    if (!parent)
        return;
    auto& siblings = parent->m_subviews;
    auto it = std::find_if(
        siblings.begin(), siblings.end(), [this](const auto& view) { return view.get() == this; });
    // The erase may drop this view's last owner, so the superview pointer is cleared first and
    // only `parent` is used afterwards.
    if (it != siblings.end())
        siblings.erase(it);
    parent->setNeedsLayout();
}

void View::removeFromSuperview()
{
    // The superview may hold the last reference.
    auto self = sharedView();
    // didMoveToSuperview fires only on an actual removal; `self` keeps this view alive through the
    // detach.
    if (!m_superview.lock())
        return;
    detachFromSuperview();
    didMoveToSuperview();
}

bool View::isDescendantOf(const View* view) const
{
    if (!view)
        return false;
    for (const View* current = this; current;) {
        if (current == view)
            return true;
        auto parent = current->m_superview.lock();
        current = parent.get();
    }
    return false;
}

const View* View::rootAndOffset(Point& offset) const
{
    offset = {};
    const View* current = this;
    std::shared_ptr<View> keep;
    // Each step adds frame origin minus bounds origin: a view at (10,10) in a parent at (100,0) in
    // the root gives (110,10).
    while (auto parent = current->m_superview.lock()) {
        Point step = offsetInSuperview(*current);
        offset.x += step.x;
        offset.y += step.y;
        keep = std::move(parent);
        current = keep.get();
    }
    // The root outlives this call: it holds the chain down to this view.
    return current;
}

std::shared_ptr<Window> View::window() const
{
    Point offset;
    const View* root = rootAndOffset(offset);
    auto shared = root->sharedView();
    // Null when the root is not a window or is not shared.
    return std::dynamic_pointer_cast<Window>(std::const_pointer_cast<View>(shared));
}

void View::setAlpha(double alpha)
{
    if (std::isnan(alpha))
        return;
    // std::clamp would pass NaN through, so NaN is ignored; 1.5 becomes 1 and -0.2 becomes 0.
    m_alpha = std::clamp(alpha, 0.0, 1.0);
}

void View::setContentScaleFactor(double scale)
{
    if (!std::isfinite(scale) || scale <= 0) {
        uiLog("refused content scale factor %g", scale);
        return;
    }
    m_contentScaleFactor = scale;
}

void View::setNeedsLayout()
{
    // A marked view is not scheduled again until its flag is cleared, so the layout pass receives
    // it once.
    if (m_needsLayout)
        return;
    m_needsLayout = true;
    scheduleLayout(sharedView());
}

void View::layoutIfNeeded()
{
    auto self = sharedView();
    if (m_needsLayout) {
        // The flag is cleared before layoutSubviews, so a setNeedsLayout made inside it schedules
        // this view again.
        m_needsLayout = false;
        layoutSubviews();
    }
    auto children = m_subviews;
    for (auto& child : children) {
        // Skips children that an earlier layoutSubviews moved out of this view.
        if (child->superview().get() == this)
            child->layoutIfNeeded();
    }
}

void View::sizeToFit()
{
    // Keeps the origin and offers the current bounds size as the proposal.
    setFrame({ m_frame.origin, sizeThatFits(m_bounds.size) });
}

bool View::rectInScreen(Rect& out) const
{
    Point offset;
    const View* root = rootAndOffset(offset);
    if (!dynamic_cast<const Window*>(root))
        return false;
    // A window at (0,0) and a view with frame (10,20) and bounds origin (0,5) give offset (10,15);
    // adding the bounds origin back yields (10,20).
    out = { m_bounds.origin.x + offset.x - root->m_bounds.origin.x + root->m_frame.origin.x,
        m_bounds.origin.y + offset.y - root->m_bounds.origin.y + root->m_frame.origin.y, m_bounds.size.width,
        m_bounds.size.height };
    return true;
}

EdgeInsets View::safeAreaInsets() const
{
    Rect mine;
    if (!rectInScreen(mine))
        return {};
    const Screen& screen = Screen::main();
    Rect safe = screen.bounds().inset(screen.safeAreaInsets());
    auto clampTo = [](double value, double limit) { return std::clamp(value, 0.0, std::max(limit, 0.0)); };
    // Each inset is how far an unsafe edge reaches into the view, clamped to the view's extent.
    // With the safe top at 44, a view spanning y 0..100 gets 44 for the first value; one starting
    // at y 60 gets 0.
    return { clampTo(safe.minY() - mine.minY(), mine.height()),
        clampTo(safe.minX() - mine.minX(), mine.width()), clampTo(mine.maxY() - safe.maxY(), mine.height()),
        clampTo(mine.maxX() - safe.maxX(), mine.width()) };
}

void View::notifySafeAreaChanges()
{
    auto self = sharedView();
    EdgeInsets insets = safeAreaInsets();
    // Only changes are reported, measured against the last value told. Children are visited even
    // when this view's value is unchanged.
    if (insets != m_reportedSafeAreaInsets) {
        m_reportedSafeAreaInsets = insets;
        safeAreaInsetsDidChange();
    }
    auto children = m_subviews;
    for (auto& child : children)
        child->notifySafeAreaChanges();
}

Point View::convertPointTo(Point point, const View* view) const
{
    Point fromOffset;
    const View* fromRoot = rootAndOffset(fromOffset);
    Point inRoot { point.x + fromOffset.x, point.y + fromOffset.y };
    if (!view)
        return inRoot;
    Point toOffset;
    const View* toRoot = view->rootAndOffset(toOffset);
    // With window A at x 0 and window B at x 100, x 150 in A's coordinates becomes 50 in B's.
    if (toRoot != fromRoot) {
        // Through the screen: each root's frame places its coordinates on the screen.
        inRoot.x += fromRoot->m_frame.origin.x - fromRoot->m_bounds.origin.x - toRoot->m_frame.origin.x
            + toRoot->m_bounds.origin.x;
        inRoot.y += fromRoot->m_frame.origin.y - fromRoot->m_bounds.origin.y - toRoot->m_frame.origin.y
            + toRoot->m_bounds.origin.y;
    }
    // Moves from the target's root into the target's own coordinates.
    return { inRoot.x - toOffset.x, inRoot.y - toOffset.y };
}

Point View::convertPointFrom(Point point, const View* view) const
{
    // A null `view` means window coordinates, so only this view's offset in its root is removed.
    if (view)
        return view->convertPointTo(point, this);
    Point offset;
    rootAndOffset(offset);
    return { point.x - offset.x, point.y - offset.y };
}

Rect View::convertRectTo(const Rect& rect, const View* view) const
{
    // Only the origin moves; sizes carry over because conversion never scales.
    return { convertPointTo(rect.origin, view), rect.size };
}

Rect View::convertRectFrom(const Rect& rect, const View* view) const
{
    return { convertPointFrom(rect.origin, view), rect.size };
}

std::shared_ptr<View> View::hitTest(Point point)
{
    // Any of these conditions removes the whole subtree from the search.
    if (m_hidden || !m_userInteractionEnabled || m_alpha < 0.01 || !pointInside(point))
        return nullptr;
    auto children = m_subviews;
    // Reverse order, so later, front-most subviews win. The point is shifted into each child's
    // coordinates.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        const View& child = **it;
        Point offset = offsetInSuperview(child);
        if (auto hit = (*it)->hitTest({ point.x - offset.x, point.y - offset.y }))
            return hit;
    }
    // No subview took the point, so this view is the hit.
    return sharedView();
}

std::shared_ptr<Responder> View::nextResponder() const
{
    // A controller's root view hands events to its controller before its superview.
    if (auto controller = m_viewController.lock())
        return controller;
    return superview();
}

} // namespace platform
