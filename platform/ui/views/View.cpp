/*
 * Implements the view tree over a layer that holds each view's geometry. A view holds its subviews
 * strongly and its superview as a raw pointer, and forwards frame, bounds and centre to the layer.
 * Coordinate conversion climbs to the root through each layer's `toSuperlayer` and descends
 * through `fromSuperlayer`, which can fail and then gives a NaN point. Views under different roots
 * meet in screen space. Layout and display are dirty flags, queued once and cleared by
 * `layoutIfNeeded` and `displayIfNeeded`.
 */
#include "platform/ui/views/View.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/ui/UiLog.h"
#include "platform/ui/ViewDump.h"
#include "platform/ui/layout/Constraints.h"
#include "platform/ui/layout/LayoutPass.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/views/GestureRecognizer.h"
#include "platform/ui/views/ViewController.h"
#include "platform/ui/views/Window.h"

namespace platform {

namespace {

bool isFinite(const Rect& rect)
{
    // NaN or infinity in any of the four fields makes the rectangle unusable.
    return std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) && std::isfinite(rect.size.width)
        && std::isfinite(rect.size.height);
}

// Returned when some layer on the way cannot map a point back; every comparison with NaN is false.
constexpr Point kNowhere { std::numeric_limits<double>::quiet_NaN(),
    std::numeric_limits<double>::quiet_NaN() };

// Whether no view from `view` up to its root is rotated or scaled, so that rectangles keep
// their size on the way.
bool isUprightChain(const View* view)
{
    // Checks the view itself and then each ancestor up to the root.
    for (const View* current = view; current; current = current->superviewPointer()) {
        if (!current->transform().isIdentity())
            return false;
    }
    return true;
}

std::string number(double value)
{
    return formatDumpNumber(value);
}

} // namespace

View::View(const Rect& frame)
    : m_layer(std::make_shared<Layer>())
{
    // Back pointer from the layer; the destructor clears it.
    m_layer->m_view = this;
    Rect initial = frame;
    if (!isFinite(frame)) {
        uiLog("view created with a frame that is not finite; using an empty frame");
        initial = {};
    }
    // Set directly: a view under construction cannot be queued for layout yet.
    m_layer->m_bounds = { 0, 0, initial.size.width, initial.size.height };
    m_layer->m_position
        = { initial.origin.x + initial.size.width / 2, initial.origin.y + initial.size.height / 2 };
}

View::~View()
{
    m_layer->m_view = nullptr;
    // Subviews that outlive this view (someone else holds them) are left without a parent.
    for (auto& child : m_subviews)
        child->m_superview = nullptr;
}

std::shared_ptr<View> View::sharedView()
{
    // Null while no shared pointer owns the view, which is the case during construction and
    // destruction.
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
    // An unchanged frame skips the layer, so no layout is marked.
    if (frame == this->frame())
        return;
    m_layer->setFrame(frame);
}

void View::setBounds(const Rect& bounds)
{
    if (!isFinite(bounds)) {
        uiLog("refused view bounds that are not finite");
        return;
    }
    if (bounds == this->bounds())
        return;
    m_layer->setBounds(bounds);
}

void View::layerGeometryChanged(Size oldSize)
{
    // Only a change of size relays out; moving the bounds origin alone, as scrolling does, marks
    // nothing here.
    if (oldSize == bounds().size)
        return;
    setNeedsLayout();
    if (m_redrawsOnResize)
        setNeedsDisplay();
}

void View::setCenter(Point center)
{
    // The centre is where the anchor point lies: through the frame only while that is the
    // middle of an upright view.
    if (!transform().isIdentity() || m_layer->anchorPoint() != Point { 0.5, 0.5 }) {
        m_layer->setPosition(center);
        return;
    }
    // Through the frame, so that views that follow their frame (windows) see the move.
    Size size = bounds().size;
    // Bounds 100x50 with centre (60, 45) gives frame (10, 20, 100, 50).
    setFrame({ center.x - size.width / 2, center.y - size.height / 2, size.width, size.height });
}

void View::addSubview(const std::shared_ptr<View>& view)
{
    // The end of the list is the front: hit testing walks it backwards.
    insertSubviewAt(view, m_subviews.size());
}

void View::insertSubviewAt(const std::shared_ptr<View>& view, size_t index)
{
    if (!view)
        return;
    // Adding this view or one of its ancestors would make a loop in the tree.
    if (view.get() == this || isDescendantOf(view.get())) {
        uiLog("refused to add a view inside itself");
        return;
    }
    insertSubviewChecked(view, index);
}

void View::insertSubviewChecked(const std::shared_ptr<View>& view, size_t index)
{
    // Read before detaching: re-adding to the same parent only reorders it and sends no move
    // notice.
    bool moved = view->superviewPointer() != this;
    view->detachFromSuperview();
    // The index is clamped after removal: moving the first of 3 subviews to index 3 leaves 2, so
    // it goes to index 2, the end.
    index = std::min(index, m_subviews.size());
    m_subviews.insert(m_subviews.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->m_superview = this;
    // Both are marked: the parent gains a child to place, and the child has a new container.
    setNeedsLayout();
    view->setNeedsLayout();
    // Marks made while the view was still being built (before a shared pointer owned it)
    // could not be queued; they are now.
    if (view->m_needsLayout)
        scheduleLayout(view);
    if (view->m_needsDisplay)
        scheduleDisplay(view);
    if (moved) {
        view->didMoveToSuperview();
        // Safe-area insets depend on where the view sits on screen, which only a view in a window
        // has.
        if (view->window())
            view->notifySafeAreaChanges();
    }
}

void View::bringSubviewToFront(const std::shared_ptr<View>& view)
{
    // Only an existing subview moves, so the loop check of `insertSubviewAt` is not needed.
    if (view && view->superviewPointer() == this)
        insertSubviewChecked(view, m_subviews.size());
}

void View::detachFromSuperview()
{
    View* parent = m_superview;
    // Erasing below may release this view's last strong reference, which is why
    // `removeFromSuperview` holds `self`. After the erase only `parent` is touched.
    m_superview = nullptr;
    if (!parent)
        return;
    auto& siblings = parent->m_subviews;
    auto it = std::find_if(
        siblings.begin(), siblings.end(), [this](const auto& view) { return view.get() == this; });
    if (it != siblings.end())
        siblings.erase(it);
    parent->setNeedsLayout();
}

void View::removeFromSuperview()
{
    // The superview may hold the last reference.
    auto self = sharedView();
    if (!m_superview)
        return;
    detachFromSuperview();
    // Called with the superview already null.
    didMoveToSuperview();
}

bool View::isDescendantOf(const View* view) const
{
    if (!view)
        return false;
    // The view counts as its own descendant.
    for (const View* current = this; current; current = current->m_superview) {
        if (current == view)
            return true;
    }
    return false;
}

// Converts `point` in place into the root's coordinates and returns the root.
const View* View::toRoot(Point& point) const
{
    const View* current = this;
    while (current->m_superview) {
        point = current->m_layer->toSuperlayer(point);
        current = current->m_superview;
    }
    return current;
}

Point View::fromRoot(Point point) const
{
    std::vector<const View*> chain;
    // The root is left out: its coordinates are the starting space.
    for (const View* current = this; current->m_superview; current = current->m_superview)
        chain.push_back(current);
    // Maps down from the root's child to this view, one layer at a time.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        auto local = (*it)->m_layer->fromSuperlayer(point);
        if (!local)
            return kNowhere;
        point = *local;
    }
    return point;
}

std::shared_ptr<Window> View::window() const
{
    Point ignored;
    const View* root = toRoot(ignored);
    auto shared = root->sharedView();
    // Null when the root is not a Window or no shared pointer owns it.
    return std::dynamic_pointer_cast<Window>(std::const_pointer_cast<View>(shared));
}

void View::setContentScaleFactor(double scale)
{
    // Zero, negative, NaN and infinite scales are refused.
    if (!std::isfinite(scale) || scale <= 0) {
        uiLog("refused content scale factor %g", scale);
        return;
    }
    m_contentScaleFactor = scale;
}

void View::setNeedsLayout()
{
    if (m_needsLayout)
        return;
    m_needsLayout = true;
    // During construction `sharedView` is null, so nothing is queued; `insertSubviewChecked`
    // queues the mark once the view is added.
    scheduleLayout(sharedView());
}

void View::layoutIfNeeded()
{
    // Layout code may remove this view from the tree; `self` keeps it alive until the end.
    auto self = sharedView();
    if (m_needsLayout) {
        // Cleared before laying out, so a mark made by `layoutSubviews` queues the view again.
        m_needsLayout = false;
        // Constraints are applied first, so `layoutSubviews` can adjust their result.
        layoutConstrainedSubviews(*this);
        layoutSubviews();
    }
    // Copied because layout may add or remove subviews; children moved elsewhere meanwhile are
    // skipped.
    auto children = m_subviews;
    for (auto& child : children) {
        if (child->superviewPointer() == this)
            child->layoutIfNeeded();
    }
}

void View::sizeToFit()
{
    // Keeps the origin and takes the size the view asks for.
    setFrame({ frame().origin, sizeThatFits(bounds().size) });
}

bool View::rectInScreen(Rect& out) const
{
    Point probe;
    const View* root = toRoot(probe);
    // Only a view inside a window has a place on the screen.
    if (!dynamic_cast<const Window*>(root))
        return false;
    auto toScreen = [root, this](Point p) {
        toRoot(p);
        // The window's layer maps window coordinates onto the screen.
        return root->m_layer->toSuperlayer(p);
    };
    const Rect& b = bounds();
    // Without rotation or scaling only the origin needs mapping.
    if (isUprightChain(this)) {
        out = { toScreen(b.origin), b.size };
        return true;
    }
    // Otherwise the result is the box around the four mapped corners: 100x50 turned a quarter turn
    // gives 50x100.
    Point corners[] = { toScreen({ b.minX(), b.minY() }), toScreen({ b.maxX(), b.minY() }),
        toScreen({ b.minX(), b.maxY() }), toScreen({ b.maxX(), b.maxY() }) };
    double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const Point& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    out = { x0, y0, x1 - x0, y1 - y0 };
    return true;
}

EdgeInsets View::safeAreaInsets() const
{
    Rect mine;
    if (!rectInScreen(mine))
        return {};
    const Screen& screen = Screen::main();
    Rect safe = screen.bounds().inset(screen.safeAreaInsets());
    // A negative limit becomes 0 so that the clamp bounds stay ordered.
    auto clampTo = [](double value, double limit) { return std::clamp(value, 0.0, std::max(limit, 0.0)); };
    // Worked case: a screen safe top of 47 and a view at screen y 0 and 200 high give a top inset
    // of 47; a view at y 100 gives -53, clamped to 0.
    return { clampTo(safe.minY() - mine.minY(), mine.height()),
        clampTo(safe.minX() - mine.minX(), mine.width()), clampTo(mine.maxY() - safe.maxY(), mine.height()),
        clampTo(mine.maxX() - safe.maxX(), mine.width()) };
}

void View::notifySafeAreaChanges()
{
    auto self = sharedView();
    EdgeInsets insets = safeAreaInsets();
    // Only changed insets are reported, but the walk goes on to the children, whose insets can
    // change on their own.
    if (insets != m_reportedSafeAreaInsets) {
        m_reportedSafeAreaInsets = insets;
        safeAreaInsetsDidChange();
    }
    // Copied because the callbacks may change the tree.
    auto children = m_subviews;
    for (auto& child : children)
        child->notifySafeAreaChanges();
}

Point View::convertPointTo(Point point, const View* view) const
{
    const View* fromRootView = toRoot(point);
    // With no target the point stays in root coordinates, which are the window's when the view is
    // in one.
    if (!view)
        return point;
    Point probe;
    const View* toRootView = view->toRoot(probe);
    // Views in different trees are joined through the screen.
    if (toRootView != fromRootView) {
        // Through the screen: each root's layer places its coordinates on the screen.
        auto inTarget = toRootView->m_layer->fromSuperlayer(fromRootView->m_layer->toSuperlayer(point));
        if (!inTarget)
            return kNowhere;
        point = *inTarget;
    }
    return view->fromRoot(point);
}

Point View::convertPointFrom(Point point, const View* view) const
{
    if (view)
        return view->convertPointTo(point, this);
    // With no source the point is taken to be in root coordinates.
    return fromRoot(point);
}

Rect View::convertRectTo(const Rect& rect, const View* view) const
{
    // Keeps the size only when neither chain rotates or scales.
    if (isUprightChain(this) && (!view || isUprightChain(view)))
        return { convertPointTo(rect.origin, view), rect.size };
    Point corners[] = { convertPointTo({ rect.minX(), rect.minY() }, view),
        convertPointTo({ rect.maxX(), rect.minY() }, view),
        convertPointTo({ rect.minX(), rect.maxY() }, view),
        convertPointTo({ rect.maxX(), rect.maxY() }, view) };
    double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const Point& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return { x0, y0, x1 - x0, y1 - y0 };
}

Rect View::convertRectFrom(const Rect& rect, const View* view) const
{
    if (view)
        return view->convertRectTo(rect, this);
    if (isUprightChain(this))
        return { convertPointFrom(rect.origin, nullptr), rect.size };
    Point corners[] = { convertPointFrom({ rect.minX(), rect.minY() }, nullptr),
        convertPointFrom({ rect.maxX(), rect.minY() }, nullptr),
        convertPointFrom({ rect.minX(), rect.maxY() }, nullptr),
        convertPointFrom({ rect.maxX(), rect.maxY() }, nullptr) };
    double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const Point& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return { x0, y0, x1 - x0, y1 - y0 };
}

std::shared_ptr<View> View::hitTest(Point point)
{
    // The point is in this view's coordinates; an alpha below 0.01 counts as invisible.
    if (m_hidden || !m_userInteractionEnabled || alpha() < 0.01 || !pointInside(point))
        return nullptr;
    // No copies of the subview list or of the children's pointers: hit testing runs for
    // every touch over trees of thousands of views, and must not change the tree.
    for (size_t i = m_subviews.size(); i-- > 0;) {
        // Walking backwards makes the frontmost subview win.
        View* child = m_subviews[i].get();
        if (child->m_hidden || !child->m_userInteractionEnabled)
            continue;
        // A point that a child's layer cannot map skips that child.
        auto local = child->m_layer->fromSuperlayer(point);
        if (!local)
            continue;
        if (auto hit = child->hitTest(*local))
            return hit;
    }
    // No child took the point, so this view does.
    return sharedView();
}

std::shared_ptr<View> View::viewWithTag(int tag)
{
    // Depth first: the view itself, then its children in order; the first match wins.
    if (m_tag == tag)
        return sharedView();
    for (auto& child : m_subviews) {
        if (auto found = child->viewWithTag(tag))
            return found;
    }
    return nullptr;
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer)
{
    auto self = sharedView();
    // The recognizer is given a shared pointer to the view, so a view that no shared pointer owns
    // cannot take one.
    if (!recognizer || !self)
        return;
    // A recognizer moves: it leaves its previous view first.
    if (auto previous = recognizer->view(); previous && previous != self)
        previous->removeGestureRecognizer(recognizer);
    // Adding the same recognizer twice keeps one entry.
    if (std::find(m_recognizers.begin(), m_recognizers.end(), recognizer) != m_recognizers.end())
        return;
    recognizer->m_view = self;
    // Reset on every attach, so it starts from its initial state on this view.
    recognizer->reset();
    m_recognizers.push_back(recognizer);
}

void View::removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer)
{
    auto it = std::find(m_recognizers.begin(), m_recognizers.end(), recognizer);
    if (it == m_recognizers.end())
        return;
    (*it)->m_view.reset();
    m_recognizers.erase(it);
}

void View::setNeedsDisplay()
{
    if (m_needsDisplay)
        return;
    m_needsDisplay = true;
    scheduleDisplay(sharedView());
}

void View::displayIfNeeded()
{
    if (!m_needsDisplay)
        return;
    m_needsDisplay = false;
    // The whole bounds are redrawn; the flag is cleared first, so a mark made while drawing queues
    // another pass.
    drawRect(bounds());
}

std::string View::debugAttributes() const
{
    std::string out;
    auto add = [&out](const std::string& part) {
        if (!out.empty())
            out += ' ';
        out += part;
    };
    if (m_hidden)
        add("hidden");
    if (alpha() != 1)
        add("alpha=" + number(alpha()));
    // A fully transparent background is left out.
    if (backgroundColor().a > 0)
        add("bg=" + backgroundColor().hexString());
    if (m_tag != 0)
        add("tag=" + std::to_string(m_tag));
    if (clipsToBounds())
        add("clips");
    if (cornerRadius() != 0)
        add("radius=" + number(cornerRadius()));
    if (borderWidth() > 0)
        add("border=" + number(borderWidth()) + ":" + borderColor().hexString());
    if (m_layer->contents())
        add("contents=" + m_layer->contentsName());
    if (bounds().origin != Point {})
        add("boundsOrigin=" + number(bounds().origin.x) + "," + number(bounds().origin.y));
    if (!transform().isIdentity()) {
        const AffineTransform& t = transform();
        add("transform=[" + number(t.a) + " " + number(t.b) + " " + number(t.c) + " " + number(t.d) + " "
            + number(t.tx) + " " + number(t.ty) + "]");
    }
    if (!m_recognizers.empty()) {
        std::string kinds;
        for (const auto& recognizer : m_recognizers) {
            if (!kinds.empty())
                kinds += ',';
            // Each recognizer is named tap, pan or other by its type.
            kinds += dynamic_cast<const TapGestureRecognizer*>(recognizer.get()) ? "tap"
                : dynamic_cast<const PanGestureRecognizer*>(recognizer.get())    ? "pan"
                                                                                 : "other";
        }
        add("gestures=" + kinds);
    }
    return out;
}

std::shared_ptr<Responder> View::nextResponder() const
{
    // A controller's view passes touches to its controller before its superview.
    if (auto controller = m_viewController.lock())
        return controller;
    return superview();
}

} // namespace platform
