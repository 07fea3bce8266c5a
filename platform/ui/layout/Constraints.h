#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace platform {

class View;

enum class LayoutAttribute { Left, Right, Top, Bottom, CenterX, CenterY, Width, Height };

// An attribute of a view, for rules that follow another view.
struct LayoutAnchor {
    std::weak_ptr<View> view;
    LayoutAttribute attribute;
};

inline LayoutAnchor anchor(const std::shared_ptr<View>& view, LayoutAttribute attribute)
{
    return { view, attribute };
}

// Collects the rules of one view for `makeConstraints`. Choose attributes, then end the rule
// with `equalTo`:
//   make.left().top().equalTo(panel, 10);           // 10 points inside the panel's left and top
//   make.width().height().equalTo(30);              // a fixed size
//   make.top().equalTo(anchor(title, LayoutAttribute::Bottom), 5);
// An edge or centre made equal to a constant is that far from the same edge or centre of the
// view's superview. Positions follow positions of the same axis; sizes follow sizes (of
// either axis). A rule for an attribute replaces the view's earlier rule for it.
class ConstraintMaker {
public:
    ConstraintMaker& left() { return add(LayoutAttribute::Left); }
    ConstraintMaker& right() { return add(LayoutAttribute::Right); }
    ConstraintMaker& top() { return add(LayoutAttribute::Top); }
    ConstraintMaker& bottom() { return add(LayoutAttribute::Bottom); }
    ConstraintMaker& centerX() { return add(LayoutAttribute::CenterX); }
    ConstraintMaker& centerY() { return add(LayoutAttribute::CenterY); }
    ConstraintMaker& width() { return add(LayoutAttribute::Width); }
    ConstraintMaker& height() { return add(LayoutAttribute::Height); }
    // Left, top, right and bottom; width and height; both centres.
    ConstraintMaker& edges();
    ConstraintMaker& size();
    ConstraintMaker& center();

    void equalTo(double constant);
    // The same attributes of another view, plus `offset`.
    void equalTo(const std::shared_ptr<View>& view, double offset = 0);
    // One attribute of another view, plus `offset`, for each chosen attribute.
    void equalTo(const LayoutAnchor& anchor, double offset = 0);

    struct Rule {
        LayoutAttribute attribute;
        // Without a view the rule is a constant (relative to the superview for positions).
        bool followsAnchor { false };
        LayoutAnchor anchor;
        double constant { 0 };
    };

private:
    friend void makeConstraints(const std::shared_ptr<View>&, const std::function<void(ConstraintMaker&)>&);
    ConstraintMaker() = default;
    ConstraintMaker& add(LayoutAttribute attribute);

    std::vector<LayoutAttribute> m_chosen;
    std::vector<Rule> m_rules;
};

// Adds rules to a view built in code. The view may not have a superview yet; its rules take
// effect in the layout pass once it has one. From then on the view's frame is computed in
// every layout of its superview (and when a view it follows moves), deterministically, one
// axis at a time:
// - two edges place the view and give its size; an explicit size as well gives way (logged);
// - a size with one edge, or with the centre, places the view;
// - an edge with the centre gives the size;
// - a position without a rule is 0 (the superview's left or top);
// - a size without a rule is the view's intrinsic size (a label's text, an image view's
//   image, a button's content), else the size it has.
// Views without rules keep their frames. Rules that follow a view of another branch of the
// tree are measured through the two views' common ancestor; a rule that cannot be measured
// (no common ancestor, a view that is gone, a cycle) is dropped with a log line.
void makeConstraints(const std::shared_ptr<View>& view, const std::function<void(ConstraintMaker&)>& build);
// Drops every rule of the view; it keeps its current frame.
void removeConstraints(const View& view);
bool hasConstraints(const View& view);
// The rules the view has, one per attribute, in attribute order.
std::vector<ConstraintMaker::Rule> constraintsOf(const View& view);

// Computes the frames of the constrained subviews of `view` (and of the views their rules
// follow). The layout pass calls it right before `layoutSubviews`.
void layoutConstrainedSubviews(View& view);
// A view's intrinsic size changed (a label's text): its superview lays it out again when the
// view has rules.
void invalidateIntrinsicContentSize(View& view);

} // namespace platform
