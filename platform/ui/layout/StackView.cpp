/*
 * Stores the stack's layout values and an ordered list of weak references to its arranged
 * subviews, and sets their frames only for the fill-equally distribution with fill alignment. Each
 * setter marks the view for layout, so a change shows at the next layout pass. `arrangedSubviews`
 * filters the list down to views that still exist and still have this view as superview, and
 * `layoutSubviews` works from that result minus hidden views.
 */
#include "platform/ui/layout/StackView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform {

void StackView::setAxis(LayoutAxis axis)
{
    m_axis = axis;
    setNeedsLayout();
}

void StackView::setDistribution(StackDistribution distribution)
{
    m_distribution = distribution;
    setNeedsLayout();
}

void StackView::setAlignment(StackAlignment alignment)
{
    m_alignment = alignment;
    setNeedsLayout();
}

void StackView::setSpacing(double spacing)
{
    // A non-finite spacing is ignored and the previous spacing stays.
    if (!std::isfinite(spacing))
        return;
    m_spacing = spacing;
    setNeedsLayout();
}

void StackView::addArrangedSubview(const std::shared_ptr<View>& view)
{
    if (!view)
        return;
    // Dropping any earlier entry first means adding a view again moves it to the end instead of
    // listing it twice.
    std::erase_if(m_arranged, [&view](const auto& entry) { return entry.lock() == view; });
    addSubview(view);
    // If `addSubview` did not leave this view as the superview, the view is not recorded as
    // arranged.
    if (view->superviewPointer() != this)
        return;
    m_arranged.push_back(view);
    setNeedsLayout();
}

void StackView::removeArrangedSubview(const std::shared_ptr<View>& view)
{
    // Works for a null view or one that was never arranged; layout is requested either way.
    std::erase_if(m_arranged, [&view](const auto& entry) { return entry.lock() == view; });
    if (view && view->superviewPointer() == this)
        view->removeFromSuperview();
    setNeedsLayout();
}

std::vector<std::shared_ptr<View>> StackView::arrangedSubviews() const
{
    std::vector<std::shared_ptr<View>> views;
    for (const auto& entry : m_arranged) {
        // Entries whose view died or moved to another superview are skipped here but stay in
        // `m_arranged`.
        if (auto view = entry.lock(); view && view->superviewPointer() == this)
            views.push_back(std::move(view));
    }
    return views;
}

void StackView::layoutSubviews()
{
    // Every other combination leaves the arranged views' frames as they are.
    if (m_distribution != StackDistribution::FillEqually || m_alignment != StackAlignment::Fill)
        return;
    auto views = arrangedSubviews();
    std::erase_if(views, [](const auto& view) { return view->isHidden(); });
    if (views.empty())
        return;
    const Rect& area = bounds();
    double count = static_cast<double>(views.size());
    bool horizontal = m_axis == LayoutAxis::Horizontal;
    double length = horizontal ? area.width() : area.height();
    // Example: width 320, three visible views, spacing 10 gives (320 - 20) / 3 = 100, at offsets
    // 0, 110 and 220. Spacing larger than the length clamps cells to 0.
    double cell = std::max((length - m_spacing * (count - 1)) / count, 0.0);
    for (size_t i = 0; i < views.size(); ++i) {
        double offset = static_cast<double>(i) * (cell + m_spacing);
        if (horizontal)
            views[i]->setFrame({ area.x() + offset, area.y(), cell, area.height() });
        else
            views[i]->setFrame({ area.x(), area.y() + offset, area.width(), cell });
    }
}

std::string StackView::debugAttributes() const
{
    std::string out = View::debugAttributes();
    char text[96];
    // Enums print as their numbers; `snprintf` cuts text that would pass 96 bytes.
    std::snprintf(text, sizeof text, "axis=%s distribution=%d alignment=%d spacing=%g",
        m_axis == LayoutAxis::Horizontal ? "h" : "v", static_cast<int>(m_distribution),
        static_cast<int>(m_alignment), m_spacing);
    if (!out.empty())
        out += ' ';
    out += text;
    return out;
}

} // namespace platform
