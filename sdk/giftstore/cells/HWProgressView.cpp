/*
 * The constructor builds two subviews, the track and the fill, and keeps only weak pointers to
 * them. Each setter stores its value and then pushes it to the matching view. setProgress derives
 * the fill's frame from the current bounds and the stored stroke width.
 */
#include "sdk/giftstore/cells/HWProgressView.h"

#include "sdk/Category/UIColorAddition.h"

using platform::Color;
using platform::Rect;
using platform::View;

namespace {

// The border that construction gives the track; not the stored stroke width, which stays 0
// (an inset of 1 for the fill) until it is set.
constexpr double kInitialBorderWidth = 2;

} // namespace

HWProgressView::HWProgressView(const Rect& frame)
    : View(frame)
{
    const Rect& area = bounds();
    double height = area.size.height;

    auto track = std::make_shared<View>(area);
    // A radius of half the height gives the capsule shape; for example, a 20-point-high bar gets
    // radius 10.
    track->setCornerRadius(height * 0.5);
    track->setClipsToBounds(true);
    track->setBackgroundColor(Color::clear());
    track->setBorderColor(Color::clear());
    track->setBorderWidth(kInitialBorderWidth);
    addSubview(track);
    m_borderView = track;

    // The fill starts with an empty frame, so nothing shows until setProgress runs.
    auto fill = std::make_shared<View>(Rect {});
    fill->setBackgroundColor(UIColorAddition::colorWithRed(248, 213, 96));
    // For a 20-point-high bar this gives radius 7.
    fill->setCornerRadius((height - 6) * 0.5);
    fill->setClipsToBounds(true);
    addSubview(fill);
    m_tView = fill;
}

void HWProgressView::setProgress(double progress)
{
    m_progress = progress;
    auto fill = m_tView.lock();
    // If the fill is gone, the progress is still stored but nothing is redrawn.
    if (!fill)
        return;
    // For a 200×20 bar with stroke 0 and progress 0.5, the inset is 1 and the fill is (1, 1, 99,
    // 18). With stroke 2 it is (3, 3, 97, 14).
    double inset = m_progerStokeWidth + 1;
    const Rect& area = bounds();
    fill->setFrame({ inset, inset, (area.size.width - 2 * inset) * progress, area.size.height - 2 * inset });
}

void HWProgressView::setProgerssColor(const Color& color)
{
    m_progerssColor = color;
    if (auto fill = m_tView.lock())
        fill->setBackgroundColor(color);
}

void HWProgressView::setProgerssBackgroundColor(const Color& color)
{
    m_progerssBackgroundColor = color;
    if (auto track = m_borderView.lock())
        track->setBackgroundColor(color);
}

void HWProgressView::setProgerssStokeBackgroundColor(const Color& color)
{
    m_progerssStokeBackgroundColor = color;
    if (auto track = m_borderView.lock())
        track->setBorderColor(color);
}

void HWProgressView::setProgerStokeWidth(double width)
{
    m_progerStokeWidth = width;
    // Only the track's border changes here. The fill keeps its old inset until setProgress runs
    // again.
    if (auto track = m_borderView.lock())
        track->setBorderWidth(width);
}
