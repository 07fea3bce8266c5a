#pragma once

#include <memory>
#include <vector>

#include "platform/ui/views/View.h"

namespace platform {

enum class LayoutAxis { Horizontal, Vertical };
enum class StackDistribution { Fill, FillEqually, FillProportionally, EqualSpacing, EqualCentering };
enum class StackAlignment { Fill, Leading, FirstBaseline, Center, Trailing, LastBaseline };

// A view that lines up its arranged subviews along an axis. The layout values are kept as
// set; the arrangement itself is done for the fill-equally distribution with fill alignment
// (equal cells with `spacing` between them, filling the other axis), which is what the
// screens' tab bars use. Views added with `addSubview` are not arranged and keep their frames.
class StackView : public View {
public:
    explicit StackView(const Rect& frame = {})
        : View(frame)
    {
    }

    LayoutAxis axis() const { return m_axis; }
    void setAxis(LayoutAxis axis);
    StackDistribution distribution() const { return m_distribution; }
    void setDistribution(StackDistribution distribution);
    StackAlignment alignment() const { return m_alignment; }
    void setAlignment(StackAlignment alignment);
    double spacing() const { return m_spacing; }
    void setSpacing(double spacing);

    // Adds the view as a subview too; removing it from the stack view removes it from both.
    void addArrangedSubview(const std::shared_ptr<View>& view);
    void removeArrangedSubview(const std::shared_ptr<View>& view);
    // The arranged views still inside this stack view, in order.
    std::vector<std::shared_ptr<View>> arrangedSubviews() const;

    void layoutSubviews() override;
    std::string debugAttributes() const override;

private:
    std::vector<std::weak_ptr<View>> m_arranged;
    LayoutAxis m_axis { LayoutAxis::Horizontal };
    StackDistribution m_distribution { StackDistribution::Fill };
    StackAlignment m_alignment { StackAlignment::Fill };
    double m_spacing { 0 };
};

} // namespace platform
