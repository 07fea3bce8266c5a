/*
 * Stores layout rules per view and solves them into frames. `ConstraintMaker` collects attributes
 * and turns them into rules in `equalTo`. `makeConstraints` merges those rules into a table keyed
 * by view address, one slot per attribute. `layoutConstrainedSubviews` starts a new round and
 * places each constrained child: `place` solves the view's ancestors first, and `solve` evaluates
 * each rule. A rule that follows another view solves that view first, recursively, and rule cycles
 * are caught by the `solving` flag. Each axis's edges, centre and length are then reduced to a
 * start and a length, and when a frame really changes, the views that follow it are marked for
 * layout again.
 */
#include "platform/ui/layout/Constraints.h"

#include <array>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "platform/ui/UiLog.h"
#include "platform/ui/ViewDump.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/View.h"

namespace platform {

namespace {

// One slot for each `LayoutAttribute`. `indexOf` uses the enum's value as the index, so `nameOf`
// assumes the enum is declared in the order of its names list.
constexpr size_t kAttributeCount = 8;
// Values closer than this agree: rules computed from other frames carry rounding noise.
constexpr double kTolerance = 1e-6;

size_t indexOf(LayoutAttribute attribute)
{
    return static_cast<size_t>(attribute);
}

bool isDimension(LayoutAttribute attribute)
{
    return attribute == LayoutAttribute::Width || attribute == LayoutAttribute::Height;
}

// Width counts as horizontal; `equalTo` uses this to allow an anchor only on the same axis.
bool isHorizontal(LayoutAttribute attribute)
{
    return attribute == LayoutAttribute::Left || attribute == LayoutAttribute::Right
        || attribute == LayoutAttribute::CenterX || attribute == LayoutAttribute::Width;
}

const char* nameOf(LayoutAttribute attribute)
{
    static constexpr const char* names[]
        = { "left", "right", "top", "bottom", "centerX", "centerY", "width", "height" };
    return names[indexOf(attribute)];
}

// The rules of one view. Main thread only, like the rest of the view tree.
struct Entry {
    // Checks that the entry still belongs to the view at its address.
    std::weak_ptr<View> view;
    // A later rule for the same attribute replaces the one in its slot.
    std::array<std::optional<ConstraintMaker::Rule>, kAttributeCount> rules;
    // The round in which the view was last solved. It is 0 after its rules change, and rounds
    // start at 1, so such a view is always solved again.
    uint64_t solvedInRound { 0 };
    // Set while this view's rules are being evaluated. A rule that reaches back to this view finds
    // it set and is dropped, which breaks cycles.
    bool solving { false };
    // Complaints already logged since the rules last changed.
    std::set<std::string> reported;
};

// Keyed by raw address. The weak pointer in each entry tells whether the view at that address is
// still the one the rules were made for.
std::unordered_map<const View*, Entry>& entries()
{
    static std::unordered_map<const View*, Entry> table;
    return table;
}

// Each top-level solve is a round; a view is solved at most once per round.
uint64_t g_round = 0;
// Table size after the last sweep; `sweepDeadEntries` uses it to decide when sweeping pays off.
size_t g_sizeAtLastSweep = 0;

// Removes a dead view's entry the first time it is looked up, so each caller sees only live
// entries.
Entry* lookUp(const View& view)
{
    auto& table = entries();
    auto it = table.find(&view);
    if (it == table.end())
        return nullptr;
    if (it->second.view.expired()) {
        // A view that died left its rules; a new view at the same address has none.
        table.erase(it);
        return nullptr;
    }
    return &it->second;
}

void sweepDeadEntries()
{
    auto& table = entries();
    // Sweeps only when the table has grown to at least twice its last swept size plus 64. After a
    // sweep that leaves 10 entries, the next one runs at 84 entries, so the full scans stay rare.
    if (table.size() < 2 * g_sizeAtLastSweep + 64)
        return;
    std::erase_if(table, [](const auto& item) { return item.second.view.expired(); });
    g_sizeAtLastSweep = table.size();
}

void report(Entry& entry, const View& view, const std::string& complaint)
{
    // Each distinct complaint is logged once per entry. `makeConstraints` clears the set, so new
    // rules can complain again.
    if (!entry.reported.insert(complaint).second)
        return;
    uiLog("layout rules of %s: %s", viewClassName(view).c_str(), complaint.c_str());
}

const View* rootOf(const View& view)
{
    const View* current = &view;
    while (current->superviewPointer())
        current = current->superviewPointer();
    return current;
}

void solve(View& view);

// Solves the constrained views from the root of the tree down to `view`, outer ones first, so
// that `view`'s frame and position in its tree are final for this round.
void place(View& view)
{
    // The chain runs from the view up to the root and is solved from the root down. Views without
    // rules return from `solve` at once.
    std::vector<View*> chain;
    for (View* current = &view; current; current = current->superviewPointer())
        chain.push_back(current);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        solve(**it);
}

std::optional<double> attributeOf(const Rect& rect, LayoutAttribute attribute)
{
    switch (attribute) {
    case LayoutAttribute::Left:
        return rect.minX();
    case LayoutAttribute::Right:
        return rect.maxX();
    case LayoutAttribute::Top:
        return rect.minY();
    case LayoutAttribute::Bottom:
        return rect.maxY();
    case LayoutAttribute::CenterX:
        return (rect.minX() + rect.maxX()) / 2;
    case LayoutAttribute::CenterY:
        return (rect.minY() + rect.maxY()) / 2;
    case LayoutAttribute::Width:
        return rect.width();
    case LayoutAttribute::Height:
        return rect.height();
    }
    // Reached only for a value outside the eight enumerators.
    return std::nullopt;
}

// A rule's value: a position in the superview's coordinates, or a size.
std::optional<double> evaluate(Entry& entry, View& view, View& parent, const ConstraintMaker::Rule& rule)
{
    // The parent's own area, with origin zero and the parent's bounds size; rules without an
    // anchor and rules that follow the parent are measured in it.
    Rect parentArea { 0, 0, parent.bounds().width(), parent.bounds().height() };
    // A rule without an anchor is a size, or a distance from the parent's matching edge or centre.
    // In a parent 300 wide, left 20 gives 20 and right -10 gives 290.
    if (!rule.followsAnchor) {
        if (isDimension(rule.attribute))
            return rule.constant;
        return *attributeOf(parentArea, rule.attribute) + rule.constant;
    }
    auto target = rule.anchor.view.lock();
    if (!target) {
        report(
            entry, view, std::string(nameOf(rule.attribute)) + " follows a view that is gone; rule dropped");
        return std::nullopt;
    }
    if (target.get() == &view) {
        report(entry, view, std::string(nameOf(rule.attribute)) + " follows the view itself; rule dropped");
        return std::nullopt;
    }
    // Views in different trees have no common frame of reference to convert between.
    if (rootOf(*target) != rootOf(view)) {
        report(entry, view,
            std::string(nameOf(rule.attribute)) + " follows " + viewClassName(*target)
                + ", which has no common ancestor with it; rule dropped");
        return std::nullopt;
    }
    // Solving the target first makes its frame final for this round before it is read, which can
    // recurse through further anchors.
    place(*target);
    // Still `solving` after `place` means the target is further up this chain of evaluations and
    // its frame is not known yet.
    if (Entry* targetEntry = lookUp(*target); targetEntry && targetEntry->solving) {
        report(entry, view,
            std::string(nameOf(rule.attribute)) + " follows " + viewClassName(*target)
                + ", which follows it back; rule dropped");
        return std::nullopt;
    }
    // A size anchor reads the target's bounds size directly; no coordinate conversion is needed.
    if (isDimension(rule.anchor.attribute)) {
        const Size& size = target->bounds().size;
        return (rule.anchor.attribute == LayoutAttribute::Width ? size.width : size.height) + rule.constant;
    }
    // Positions are converted into the parent's coordinates. Left following a sibling's right plus
    // 8, where the sibling spans x 10 to 110, gives 118.
    Rect area = target.get() == &parent ? parentArea : target->convertRectTo(target->bounds(), &parent);
    return *attributeOf(area, rule.anchor.attribute) + rule.constant;
}

// The size the view would take without a rule for it on this axis.
double intrinsicLength(const View& view, bool horizontal, std::optional<double> knownWidth)
{
    // A label is measured against the width already solved for it (0 in the horizontal pass), an
    // image view only when it has an image, and a button within its current size. Any other view
    // keeps its current size.
    std::optional<Size> natural;
    if (auto* label = dynamic_cast<const Label*>(&view))
        natural = label->sizeThatFits({ knownWidth.value_or(0), 0 });
    else if (auto* image = dynamic_cast<const ImageView*>(&view); image && image->image())
        natural = image->sizeThatFits({});
    else if (auto* button = dynamic_cast<const Button*>(&view))
        natural = button->sizeThatFits(view.bounds().size);
    const Size& current = view.bounds().size;
    Size size = natural.value_or(current);
    return horizontal ? size.width : size.height;
}

// Each field is set only if a rule for that attribute evaluated to a finite value.
struct Axis {
    std::optional<double> start, end, middle, length;
};

// One axis from its rules: where the view starts and how long it is.
std::pair<double, double> solveAxis(
    Entry& entry, const View& view, const Axis& axis, bool horizontal, std::optional<double> knownWidth)
{
    const char* lengthName = horizontal ? "width" : "height";
    double start = 0;
    double length = 0;
    // Two edges fix the axis outright: left 10 and right 110 give start 10 and length 100. A
    // length or centre that disagrees is only logged.
    if (axis.start && axis.end) {
        start = *axis.start;
        length = *axis.end - *axis.start;
        if (axis.length && std::abs(*axis.length - length) > kTolerance)
            report(entry, view,
                std::string("two edges and a ") + lengthName + " over-determine it; the " + lengthName
                    + " gives way");
        if (axis.middle && std::abs(*axis.middle - (start + length / 2)) > kTolerance)
            report(entry, view,
                std::string("two edges and a centre disagree on the ") + (horizontal ? "x" : "y")
                    + " axis; the centre gives way");
    } else {
        // Without both edges, the length comes from an explicit rule, then from twice the distance
        // between an edge and the centre (left 10 and centre 60 give 100), and otherwise from the
        // view's natural size.
        if (axis.length)
            length = *axis.length;
        else if (axis.start && axis.middle)
            length = 2 * (*axis.middle - *axis.start);
        else if (axis.end && axis.middle)
            length = 2 * (*axis.end - *axis.middle);
        else
            length = intrinsicLength(view, horizontal, knownWidth);
        if (axis.length && axis.middle && (axis.start || axis.end))
            report(entry, view,
                std::string("an edge, a centre and a ") + lengthName
                    + " over-determine it; the centre gives way");
        // The start comes from the leading edge, then from the trailing edge minus the length,
        // then from the centre minus half the length. With none of these it stays 0.
        if (axis.start)
            start = *axis.start;
        else if (axis.end)
            start = *axis.end - length;
        else if (axis.middle)
            start = *axis.middle - length / 2;
    }
    // Also catches NaN, which the comparison rejects.
    if (!(length >= 0)) {
        report(entry, view, std::string("its rules give a negative ") + lengthName + "; it is 0");
        length = 0;
    }
    return { start, length };
}

// Scans every entry. Each view not yet solved this round that follows `moved` gets its superview
// marked for layout, at most once per entry.
void markDependents(const View& moved)
{
    for (auto& [view, entry] : entries()) {
        if (entry.solvedInRound == g_round)
            continue;
        for (const auto& rule : entry.rules) {
            if (rule && rule->followsAnchor && rule->anchor.view.lock().get() == &moved) {
                if (auto owner = entry.view.lock(); owner && owner->superviewPointer())
                    owner->superviewPointer()->setNeedsLayout();
                break;
            }
        }
    }
}

void solve(View& view)
{
    Entry* entry = lookUp(view);
    // Views without rules, already solved this round, or part of the current chain of evaluations
    // are skipped.
    if (!entry || entry->solvedInRound == g_round || entry->solving)
        return;
    View* parent = view.superviewPointer();
    // A view without a superview has nothing to be placed in and stays unsolved.
    if (!parent)
        return;
    // The view may be dropped by nothing here, but a rule's target is locked while it is read.
    auto keep = view.sharedView();
    entry->solving = true;
    Axis horizontal;
    Axis vertical;
    for (size_t i = 0; i < kAttributeCount; ++i) {
        if (!entry->rules[i])
            continue;
        auto rule = *entry->rules[i];
        auto value = evaluate(*entry, view, *parent, rule);
        // The evaluation may solve other views; this entry stays where it is (the table only
        // loses entries of dead views), but look it up again to be sure.
        entry = lookUp(view);
        if (!entry)
            return;
        if (!value)
            continue;
        // Infinite and NaN values are dropped, so the axis falls back on its other rules.
        if (!std::isfinite(*value)) {
            report(*entry, view, std::string(nameOf(rule.attribute)) + " is not finite; rule dropped");
            continue;
        }
        switch (rule.attribute) {
        case LayoutAttribute::Left:
            horizontal.start = value;
            break;
        case LayoutAttribute::Right:
            horizontal.end = value;
            break;
        case LayoutAttribute::CenterX:
            horizontal.middle = value;
            break;
        case LayoutAttribute::Width:
            horizontal.length = value;
            break;
        case LayoutAttribute::Top:
            vertical.start = value;
            break;
        case LayoutAttribute::Bottom:
            vertical.end = value;
            break;
        case LayoutAttribute::CenterY:
            vertical.middle = value;
            break;
        case LayoutAttribute::Height:
            vertical.length = value;
            break;
        }
    }
    // The horizontal axis is solved first, so the vertical pass can measure a label at its final
    // width.
    auto [x, width] = solveAxis(*entry, view, horizontal, true, std::nullopt);
    auto [y, height] = solveAxis(*entry, view, vertical, false, width);
    entry->solving = false;
    // Marking the round only after both axes lets later `place` calls in this round skip the view.
    entry->solvedInRound = g_round;

    // Frames read back from a layer carry rounding noise: only a real move tells the views
    // that follow this one, or a layout would never settle.
    auto near = [](double a, double b) { return std::abs(a - b) <= kTolerance; };
    Rect before = view.frame();
    Point oldCenter = view.center();
    Size oldSize = view.bounds().size;
    Rect frame { x, y, width, height };
    bool moved;
    // With a transform the frame is only a bounding box, so the bounds size and centre are set
    // instead, and the move test compares those.
    if (view.transform().isIdentity()) {
        moved = !near(before.x(), x) || !near(before.y(), y) || !near(before.width(), width)
            || !near(before.height(), height);
        view.setFrame(frame);
    } else {
        // Rules place the untransformed view: its bounds size and its centre.
        moved = !near(oldSize.width, width) || !near(oldSize.height, height)
            || !near(oldCenter.x, x + width / 2) || !near(oldCenter.y, y + height / 2);
        view.setBounds({ view.bounds().origin, frame.size });
        view.setCenter({ x + width / 2, y + height / 2 });
    }
    if (moved)
        markDependents(view);
}

} // namespace

// Attributes only collect here; an `equalTo` call turns them into rules and clears them.
ConstraintMaker& ConstraintMaker::add(LayoutAttribute attribute)
{
    m_chosen.push_back(attribute);
    return *this;
}

ConstraintMaker& ConstraintMaker::edges()
{
    // Chaining through the single-attribute methods adds four attributes that one `equalTo` call
    // then sets together.
    return left().top().right().bottom();
}

ConstraintMaker& ConstraintMaker::size()
{
    return width().height();
}

ConstraintMaker& ConstraintMaker::center()
{
    return centerX().centerY();
}

// Rules with no anchor; `evaluate` reads the constant as a size or as an offset from the parent's
// matching edge or centre.
void ConstraintMaker::equalTo(double constant)
{
    for (auto attribute : m_chosen)
        m_rules.push_back({ attribute, false, {}, constant });
    m_chosen.clear();
}

// Each chosen attribute follows the same attribute of `view`; with a null view each one is logged
// and dropped.
void ConstraintMaker::equalTo(const std::shared_ptr<View>& view, double offset)
{
    for (auto attribute : m_chosen) {
        if (!view) {
            uiLog("layout rule for %s follows no view; rule dropped", nameOf(attribute));
            continue;
        }
        m_rules.push_back({ attribute, true, { view, attribute }, offset });
    }
    m_chosen.clear();
}

void ConstraintMaker::equalTo(const LayoutAnchor& target, double offset)
{
    for (auto attribute : m_chosen) {
        // A size may follow only a size; a position may follow only a position on the same axis.
        // Left may follow right or centerX, but not top or width.
        bool fits = isDimension(attribute)
            ? isDimension(target.attribute)
            : !isDimension(target.attribute) && isHorizontal(attribute) == isHorizontal(target.attribute);
        if (!fits) {
            uiLog("layout rule for %s cannot follow %s; rule dropped", nameOf(attribute),
                nameOf(target.attribute));
            continue;
        }
        if (target.view.expired()) {
            uiLog("layout rule for %s follows no view; rule dropped", nameOf(attribute));
            continue;
        }
        m_rules.push_back({ attribute, true, target, offset });
    }
    m_chosen.clear();
}

// Rules are merged slot by slot, so attributes this call does not set keep their earlier rules. A
// build that yields no rules leaves the view untouched.
void makeConstraints(const std::shared_ptr<View>& view, const std::function<void(ConstraintMaker&)>& build)
{
    if (!view || !build)
        return;
    ConstraintMaker maker;
    build(maker);
    if (!maker.m_chosen.empty())
        uiLog("layout rules of %s: attributes chosen without a value are ignored",
            viewClassName(*view).c_str());
    if (maker.m_rules.empty())
        return;
    sweepDeadEntries();
    Entry* entry = lookUp(*view);
    if (!entry) {
        // `operator[]` creates the entry; storing the weak pointer ties it to this view.
        entry = &entries()[view.get()];
        entry->view = view;
    }
    for (auto& rule : maker.m_rules)
        entry->rules[indexOf(rule.attribute)] = std::move(rule);
    entry->reported.clear();
    // Resetting the round forces a solve on the next layout, and marking the parent requests that
    // layout.
    entry->solvedInRound = 0;
    if (auto* parent = view->superviewPointer())
        parent->setNeedsLayout();
}

void removeConstraints(const View& view)
{
    // `lookUp` has already erased a dead view's entry, so this erases only live rules.
    if (lookUp(view))
        entries().erase(&view);
}

bool hasConstraints(const View& view)
{
    return lookUp(view) != nullptr;
}

std::vector<ConstraintMaker::Rule> constraintsOf(const View& view)
{
    std::vector<ConstraintMaker::Rule> out;
    if (Entry* entry = lookUp(view)) {
        for (const auto& rule : entry->rules) {
            if (rule)
                out.push_back(*rule);
        }
    }
    return out;
}

void layoutConstrainedSubviews(View& view)
{
    // Returns at once when no view has rules, or when no direct child of `view` has any, so no
    // round is used up.
    if (entries().empty())
        return;
    bool any = false;
    for (const auto& child : view.subviews()) {
        if (lookUp(*child)) {
            any = true;
            break;
        }
    }
    if (!any)
        return;
    ++g_round;
    // Walks a copy and checks that each child is still a subview, so the loop does not rely on the
    // list staying unchanged while frames are set.
    auto children = view.subviews();
    for (auto& child : children) {
        if (child->superviewPointer() == &view && lookUp(*child))
            place(*child);
    }
}

void invalidateIntrinsicContentSize(View& view)
{
    // Only constrained views depend on their natural size here; the parent's next layout measures
    // it again.
    if (!lookUp(view))
        return;
    if (auto* parent = view.superviewPointer())
        parent->setNeedsLayout();
}

} // namespace platform
