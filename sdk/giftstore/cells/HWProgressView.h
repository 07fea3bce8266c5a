#pragma once

#include <memory>
#include <optional>

#include "platform/ui/images/Color.h"
#include "platform/ui/views/View.h"

// A capsule-shaped progress bar: a bordered track and, above it, a fill whose width follows
// `progress`. The looks are fixed when the bar is made; only the setters change them later,
// so a bar resized after `setProgress` keeps its old fill until the progress is set again.
// (The property names keep the spelling the screens use.)
class HWProgressView : public platform::View {
public:
    explicit HWProgressView(const platform::Rect& frame = {});

    std::shared_ptr<platform::View> tView() const { return m_tView.lock(); }
    std::shared_ptr<platform::View> borderView() const { return m_borderView.lock(); }

    double progress() const { return m_progress; }
    // Not clamped: a value above 1 draws the fill past the track's inner width.
    void setProgress(double progress);

    // Empty until set: construction gives the two views their looks directly.
    const std::optional<platform::Color>& progerssColor() const { return m_progerssColor; }
    void setProgerssColor(const platform::Color& color);
    const std::optional<platform::Color>& progerssBackgroundColor() const
    {
        return m_progerssBackgroundColor;
    }
    void setProgerssBackgroundColor(const platform::Color& color);
    const std::optional<platform::Color>& progerssStokeBackgroundColor() const
    {
        return m_progerssStokeBackgroundColor;
    }
    void setProgerssStokeBackgroundColor(const platform::Color& color);
    double progerStokeWidth() const { return m_progerStokeWidth; }
    void setProgerStokeWidth(double width);

private:
    // The view tree owns both; the bar only points at them.
    std::weak_ptr<platform::View> m_tView;
    std::weak_ptr<platform::View> m_borderView;
    double m_progress { 0 };
    std::optional<platform::Color> m_progerssColor;
    std::optional<platform::Color> m_progerssBackgroundColor;
    std::optional<platform::Color> m_progerssStokeBackgroundColor;
    double m_progerStokeWidth { 0 };
};
