/*
 * Moves a view's bounds origin (the content offset) by code or by a dragged finger, and reports
 * each move. Every change goes through `applyOffset`, which skips unchanged offsets, marks layout,
 * calls the subclass hook and then the delegate. An animated `setContentOffset` records the start
 * point, target and start time, and a repeating timer of 1/60 s calls `animationStep` until the
 * duration has passed. `stopAnimation` cancels that timer whenever a new offset is set or a finger
 * lands. The touch overrides follow the first finger that touches down and turn its movement past
 * the threshold into a clamped offset.
 */
#include "platform/ui/views/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/UiLog.h"
#include "platform/ui/ViewDump.h"
#include "platform/ui/views/Animation.h"

namespace platform {

namespace {

bool isFinite(Point p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// The first touch of a set that belongs to the tracked finger, or null.
const Touch* findFinger(const TouchSet& touches, int64_t identifier)
{
    // The first match wins; a set that does not hold the tracked finger gives null, as it does
    // while no finger is tracked (identifier -1).
    for (const auto& touch : touches) {
        if (touch->identifier() == identifier)
            return touch.get();
    }
    return nullptr;
}

} // namespace

ScrollView::ScrollView(const Rect& frame)
    : View(frame)
{
}

ScrollView::~ScrollView()
{
    // The timer callback holds the view only weakly, so it is cancelled here and does not keep
    // firing after the view is gone.
    if (m_animationTimer)
        RunLoop::main().cancelTimer(m_animationTimer);
}

void ScrollView::setContentOffset(Point offset, Animated animated)
{
    // The check comes before `stopAnimation`, so a refused offset leaves a running animation
    // going.
    if (!isFinite(offset)) {
        uiLog("refused a content offset that is not finite");
        return;
    }
    stopAnimation();
    // An animated change to the current offset applies at once. `applyOffset` then sees no change,
    // so there is no scroll callback and no end-of-animation callback.
    if (animated == Animated::No || offset == contentOffset()) {
        applyOffset(offset);
        return;
    }
    m_animationFrom = contentOffset();
    m_animationTo = offset;
    m_animationStart = RunLoop::main().now();
    // The timer holds the view weakly: a scroll view that goes away ends its animation.
    std::weak_ptr<View> weak = sharedView();
    // The cast holds because only a scroll view sets up this timer around its own shared pointer.
    m_animationTimer = RunLoop::main().addTimer(1.0 / 60, true, [weak] {
        if (auto view = weak.lock())
            static_cast<ScrollView&>(*view).animationStep();
    });
}

void ScrollView::animationStep()
{
    // Worked case: an animation started at 10.0 gives a fraction of 0.5 at 10.15; from 10.3 on the
    // fraction is at least 1 and the exact target is applied.
    double fraction = (RunLoop::main().now() - m_animationStart) / kScrollAnimationDuration;
    if (fraction >= 1) {
        // The animation stops before the last offset is applied, so the delegate sees
        // `isAnimatingScroll` false in both of its callbacks.
        stopAnimation();
        applyOffset(m_animationTo);
        if (auto delegate = m_delegate.lock())
            delegate->scrollViewDidEndScrollingAnimation(*this);
        return;
    }
    double progress = applyTiming(TimingFunction::EaseOut, fraction);
    // Linear blend by the eased progress: from y 0 to y 100 with a progress of 0.75 gives y 75.
    applyOffset({ m_animationFrom.x + (m_animationTo.x - m_animationFrom.x) * progress,
        m_animationFrom.y + (m_animationTo.y - m_animationFrom.y) * progress });
}

void ScrollView::stopAnimation()
{
    if (!m_animationTimer)
        return;
    RunLoop::main().cancelTimer(m_animationTimer);
    // Zero marks "no animation", which is what `isAnimatingScroll` reads.
    m_animationTimer = 0;
}

void ScrollView::applyOffset(Point offset)
{
    // An unchanged offset returns here, so neither the hook nor the delegate hears of it.
    if (offset == contentOffset())
        return;
    // The delegate may drop the last other reference to this view.
    auto self = sharedView();
    setBounds({ offset, bounds().size });
    // A new offset shows other content: views that lay out what is visible (tables,
    // collections) do so again.
    setNeedsLayout();
    contentOffsetDidChange();
    if (auto delegate = m_delegate.lock())
        delegate->scrollViewDidScroll(*this);
}

void ScrollView::setContentSize(Size size)
{
    if (!std::isfinite(size.width) || !std::isfinite(size.height)) {
        uiLog("refused a content size that is not finite");
        return;
    }
    // Negative sizes become 0: {-5, 200} is stored as {0, 200}.
    m_contentSize = { std::max(size.width, 0.0), std::max(size.height, 0.0) };
}

void ScrollView::setContentInset(const EdgeInsets& insets)
{
    if (!std::isfinite(insets.top) || !std::isfinite(insets.left) || !std::isfinite(insets.bottom)
        || !std::isfinite(insets.right)) {
        uiLog("refused content insets that are not finite");
        return;
    }
    m_contentInset = insets;
}

Point ScrollView::minimumContentOffset() const
{
    // Insets let the offset go below zero: a top inset of 20 gives a minimum y of -20.
    return { -m_contentInset.left, -m_contentInset.top };
}

Point ScrollView::maximumContentOffset() const
{
    Point low = minimumContentOffset();
    Size size = bounds().size;
    // Worked case: content 1000 high, no bottom inset, bounds 800 high gives a maximum y of 200.
    // Content 500 high gives -300, which the max lifts to the minimum, so that axis cannot move.
    return { std::max(low.x, m_contentSize.width + m_contentInset.right - size.width),
        std::max(low.y, m_contentSize.height + m_contentInset.bottom - size.height) };
}

Point ScrollView::clampedOffset(Point offset) const
{
    Point low = minimumContentOffset();
    Point high = maximumContentOffset();
    // `std::clamp` needs low no greater than high, which `maximumContentOffset` ensures by taking
    // the max with the minimum.
    return { std::clamp(offset.x, low.x, high.x), std::clamp(offset.y, low.y, high.y) };
}

void ScrollView::touchesBegan(const TouchSet& touches, const Event& event)
{
    // Only one finger drives the content; other fingers that land while it is down are ignored
    // here.
    if (m_trackedFinger < 0 && !touches.empty()) {
        m_trackedFinger = touches.front()->identifier();
        // Window coordinates, so moving the content under the finger does not change the distance
        // measured from touch-down.
        m_touchDownLocation = touches.front()->locationInView(nullptr);
        m_touchDownOffset = contentOffset();
        m_fingerMoved = false;
        // A finger on the content stops an animated scroll where it is.
        stopAnimation();
    }
    // The base class passes the touches on along the responder chain.
    View::touchesBegan(touches, event);
}

void ScrollView::touchesMoved(const TouchSet& touches, const Event& event)
{
    if (const Touch* finger = findFinger(touches, m_trackedFinger)) {
        Point now = finger->locationInView(nullptr);
        double dx = now.x - m_touchDownLocation.x;
        double dy = now.y - m_touchDownLocation.y;
        // Distance from touch-down: dx 6 and dy 8 give 10, which reaches the threshold. Once set,
        // the flag stays until the next touch-down.
        if (!m_fingerMoved && std::hypot(dx, dy) >= kDragThreshold)
            m_fingerMoved = true;
        // With scrolling disabled the flag is still set, so a drag is still told apart from a tap.
        if (m_fingerMoved && m_scrollEnabled) {
            if (!m_dragging) {
                m_dragging = true;
                if (auto delegate = m_delegate.lock())
                    delegate->scrollViewWillBeginDragging(*this);
            }
            // Content that fits on an axis does not move on it.
            Point target = m_touchDownOffset;
            // The offset follows the finger from where it started: a finger moved 30 to the right
            // lowers x by 30 from the touch-down offset.
            if (m_contentSize.width > bounds().width())
                target.x -= dx;
            if (m_contentSize.height > bounds().height())
                target.y -= dy;
            applyOffset(clampedOffset(target));
        }
    }
    View::touchesMoved(touches, event);
}

void ScrollView::touchesEnded(const TouchSet& touches, const Event& event)
{
    View::touchesEnded(touches, event);
    // Only the tracked finger ends tracking; other fingers that lift leave the drag going.
    if (findFinger(touches, m_trackedFinger)) {
        m_trackedFinger = -1;
        if (m_dragging) {
            m_dragging = false;
            if (auto delegate = m_delegate.lock())
                delegate->scrollViewDidEndDragging(*this);
        }
    }
}

void ScrollView::touchesCancelled(const TouchSet& touches, const Event& event)
{
    View::touchesCancelled(touches, event);
    if (findFinger(touches, m_trackedFinger)) {
        m_trackedFinger = -1;
        // A cancelled drag ends without `scrollViewDidEndDragging`.
        m_dragging = false;
    }
}

std::string ScrollView::debugAttributes() const
{
    std::string out = View::debugAttributes();
    if (!out.empty())
        out += ' ';
    // The content size follows the base view's attributes, separated by one space.
    out += "content=" + formatDumpNumber(m_contentSize.width) + "x" + formatDumpNumber(m_contentSize.height);
    return out;
}

} // namespace platform
