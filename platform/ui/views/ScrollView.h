#pragma once

#include <memory>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/views/View.h"

namespace platform {

class ScrollView;

enum class Animated { No, Yes };

// What a scroll view tells the object that follows it. Every operation is optional.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    // After every change of the content offset: set by code, by each step of an animated
    // scroll, or by a finger dragging the content.
    virtual void scrollViewDidScroll(ScrollView&) { }
    virtual void scrollViewWillBeginDragging(ScrollView&) { }
    virtual void scrollViewDidEndDragging(ScrollView&) { }
    // When an animated offset change reaches its target (not when a newer change replaces it).
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) { }
};

// A view whose bounds origin is the offset into a larger content. The content offset is set
// by code (at once or animated on the run loop's clock) or by a finger dragging the content;
// dragging keeps the offset inside the content, code may put it anywhere finite. Subviews are
// placed in content coordinates, so hit testing and conversions honour the offset.
class ScrollView : public View {
public:
    // How long an animated offset change takes, with an ease-out curve.
    static constexpr double kScrollAnimationDuration = 0.3;
    // How far a finger must move before it drags the content instead of tapping.
    static constexpr double kDragThreshold = 10;

    explicit ScrollView(const Rect& frame = {});
    ~ScrollView() override;

    Point contentOffset() const { return bounds().origin; }
    // An animated change moves the offset in steps of the run loop's frames; a later change
    // (animated or not) replaces a running one.
    void setContentOffset(Point offset, Animated animated = Animated::No);
    const Size& contentSize() const { return m_contentSize; }
    void setContentSize(Size size);
    // Extra room around the content that dragging may reveal.
    const EdgeInsets& contentInset() const { return m_contentInset; }
    void setContentInset(const EdgeInsets& insets);
    // The offsets that dragging stays within.
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;

    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled) { m_scrollEnabled = enabled; }
    // Kept for callers: nothing is drawn.
    bool showsHorizontalScrollIndicator() const { return m_showsHorizontalIndicator; }
    void setShowsHorizontalScrollIndicator(bool shows) { m_showsHorizontalIndicator = shows; }
    bool showsVerticalScrollIndicator() const { return m_showsVerticalIndicator; }
    void setShowsVerticalScrollIndicator(bool shows) { m_showsVerticalIndicator = shows; }
    bool bounces() const { return m_bounces; }
    void setBounces(bool bounces) { m_bounces = bounces; }

    bool isDragging() const { return m_dragging; }
    bool isAnimatingScroll() const { return m_animationTimer != 0; }

    // Held weakly: the delegate usually owns the scroll view.
    std::shared_ptr<ScrollViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { m_delegate = std::move(delegate); }

    // A finger that moves past the drag threshold drags the content; the touches reach the
    // scroll view through the responder chain from the view they began on.
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

    // Whether the finger that began at the last touch-down has moved far enough to drag (cells
    // use it to tell a tap from a drag).
    bool fingerMovedSinceTouchDown() const { return m_fingerMoved; }

    std::string debugAttributes() const override;

protected:
    // Called after every change of the offset, before the delegate hears of it.
    virtual void contentOffsetDidChange() { }

private:
    void applyOffset(Point offset);
    void stopAnimation();
    void animationStep();
    Point clampedOffset(Point offset) const;

    Size m_contentSize;
    EdgeInsets m_contentInset;
    std::weak_ptr<ScrollViewDelegate> m_delegate;
    bool m_scrollEnabled { true };
    bool m_showsHorizontalIndicator { true };
    bool m_showsVerticalIndicator { true };
    bool m_bounces { true };
    bool m_dragging { false };
    bool m_fingerMoved { false };
    int64_t m_trackedFinger { -1 };
    Point m_touchDownLocation;
    Point m_touchDownOffset;
    // The running animation: from, to, start time on the run loop's clock.
    TimerId m_animationTimer { 0 };
    Point m_animationFrom;
    Point m_animationTo;
    double m_animationStart { 0 };
};

} // namespace platform
