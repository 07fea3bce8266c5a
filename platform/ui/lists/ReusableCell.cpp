/*
 * Implements cells that lists reuse and the `CellRecycler` that hands them out. A cell records
 * selection and highlight, keeps its content view at its own size, and turns its first finger's
 * touch-down and touch-up into calls on its owner, telling a tap from a drag by asking the nearest
 * scroll view above it. The recycler keeps three maps by index path: visible cells from the last
 * layout, previous cells of items that a reload invalidated, and cells placed during the current
 * layout, plus a pool per reuse identifier. A layout pass calls `beginLayout`, then `cellFor` for
 * each shown path, then `endLayout`.
 */
#include "platform/ui/lists/ReusableCell.h"

#include <algorithm>
#include <set>

#include "platform/ui/UiLog.h"

namespace platform {

ReusableCell::ReusableCell(std::string reuseIdentifier, const Rect& frame)
    : View(frame)
    , m_reuseIdentifier(std::move(reuseIdentifier))
    , m_contentView(std::make_shared<View>(Rect { 0, 0, frame.width(), frame.height() }))
{
    addSubview(m_contentView);
}

void ReusableCell::setSelected(bool selected, Animated)
{
    // Only records the state; the base cell ignores the animation flag.
    m_selected = selected;
}

void ReusableCell::setHighlighted(bool highlighted, Animated)
{
    m_highlighted = highlighted;
}

void ReusableCell::layoutSubviews()
{
    // The content view follows the cell, whatever the cell's subclass adds.
    if (m_contentView->superviewPointer() == this)
        m_contentView->setFrame({ 0, 0, bounds().width(), bounds().height() });
}

void ReusableCell::touchesBegan(const TouchSet& touches, const Event& event)
{
    // Only the first finger counts, as on the platform's lists.
    if (!m_touchDown && event.allTouches.size() == touches.size()) {
        m_touchDown = true;
        if (m_owner)
            m_owner->cellTouchedDown(*this);
    }
    View::touchesBegan(touches, event);
}

void ReusableCell::touchesEnded(const TouchSet& touches, const Event& event)
{
    // The list (a scroll view up the chain) hears the finger first, so it knows whether the
    // finger dragged it.
    View::touchesEnded(touches, event);
    // Touches that began with another finger already down never set `m_touchDown`, so their end is
    // not reported.
    if (!m_touchDown)
        return;
    m_touchDown = false;
    if (!m_owner)
        return;
    bool dragged = false;
    // The nearest scroll view above the cell decides; with none above, the touch counts as a tap.
    for (View* view = superviewPointer(); view; view = view->superviewPointer()) {
        if (auto* scroll = dynamic_cast<ScrollView*>(view)) {
            dragged = scroll->fingerMovedSinceTouchDown();
            break;
        }
    }
    m_owner->cellTouchedUp(*this, !dragged);
}

void ReusableCell::touchesCancelled(const TouchSet& touches, const Event& event)
{
    // A cancelled touch is always reported as not tapped.
    View::touchesCancelled(touches, event);
    if (!m_touchDown)
        return;
    m_touchDown = false;
    if (m_owner)
        m_owner->cellTouchedUp(*this, false);
}

std::string ReusableCell::debugAttributes() const
{
    std::string out = View::debugAttributes();
    auto add = [&out](const std::string& part) {
        if (!out.empty())
            out += ' ';
        out += part;
    };
    if (!m_reuseIdentifier.empty())
        add("reuse=" + m_reuseIdentifier);
    if (m_selected)
        add("selected");
    if (m_highlighted)
        add("highlighted");
    return out;
}

CellRecycler::~CellRecycler()
{
    // Cells can outlive the recycler, so their owner pointers are cleared to keep them from
    // calling a destroyed owner.
    auto detach = [](const auto& map) {
        for (const auto& [path, cell] : map)
            cell->m_owner = nullptr;
    };
    detach(m_visible);
    detach(m_previous);
    detach(m_placed);
    for (auto& [identifier, cells] : m_pool) {
        for (auto& cell : cells)
            cell->m_owner = nullptr;
    }
}

void CellRecycler::registerFactory(const std::string& reuseIdentifier, Factory factory)
{
    // A null factory removes the registration.
    if (factory)
        m_factories[reuseIdentifier] = std::move(factory);
    else
        m_factories.erase(reuseIdentifier);
}

std::shared_ptr<ReusableCell> CellRecycler::dequeue(
    const std::string& reuseIdentifier, const Rect& initialFrame)
{
    auto factory = m_factories.find(reuseIdentifier);
    if (factory == m_factories.end()) {
        // The platform aborts the application here; a list that shows one row less is the
        // better answer to a screen's mistake.
        uiLog("no cell class registered for reuse identifier \"%s\"; no cell dequeued",
            reuseIdentifier.c_str());
        return nullptr;
    }
    // Only cells coming back from the previous map or the pool are prepared for reuse; a cell new
    // from the factory is not prepared but gets the initial frame instead.
    auto handOut = [](std::shared_ptr<ReusableCell> cell) {
        cell->prepareForReuse();
        return cell;
    };
    // `m_asking` is set only while `cellFor` asks the data source. The item's own cell from before
    // a reload comes back only if its identifier matches; otherwise it waits in `m_previous` until
    // `endLayout` pools it.
    if (m_asking) {
        auto previous = m_previous.find(*m_asking);
        if (previous != m_previous.end() && previous->second->reuseIdentifier() == reuseIdentifier) {
            auto cell = std::move(previous->second);
            m_previous.erase(previous);
            return handOut(std::move(cell));
        }
    }
    auto pooled = m_pool.find(reuseIdentifier);
    if (pooled != m_pool.end() && !pooled->second.empty()) {
        // The cell that left the screen first comes back first.
        auto cell = std::move(pooled->second.front());
        pooled->second.erase(pooled->second.begin());
        return handOut(std::move(cell));
    }
    auto cell = factory->second(reuseIdentifier);
    if (!cell) {
        uiLog("the cell class for reuse identifier \"%s\" made no cell", reuseIdentifier.c_str());
        return nullptr;
    }
    // The requested identifier overrides the factory's, so the cell is later pooled under the
    // identifier it was asked for.
    if (cell->reuseIdentifier() != reuseIdentifier)
        cell->m_reuseIdentifier = reuseIdentifier;
    cell->setFrame(initialFrame);
    return cell;
}

void CellRecycler::invalidateAll()
{
    // Each visible cell moves to `m_previous` under its index path, ready to be handed back by
    // `dequeue` in the next layout.
    for (auto& [path, cell] : m_visible) {
        // A row that lost its cell in an earlier reload and was not laid out since keeps the
        // older cell; the newer one takes the row.
        auto [it, inserted] = m_previous.try_emplace(path, cell);
        if (!inserted)
            it->second = cell;
    }
    m_visible.clear();
}

void CellRecycler::beginLayout(const std::vector<IndexPath>& willShow)
{
    std::set<IndexPath> showing(willShow.begin(), willShow.end());
    // Pooled cells leave the list and lose any touch and highlight state, so they report no stale
    // finger. Selection is not cleared; `layoutSubviews` sets it again.
    auto toPool = [this](std::shared_ptr<ReusableCell> cell) {
        cell->removeFromSuperview();
        cell->m_touchDown = false;
        if (cell->isHighlighted())
            cell->setHighlighted(false, Animated::No);
        m_pool[cell->reuseIdentifier()].push_back(std::move(cell));
    };
    // Visible cells of paths still showing stay for `cellFor` to return as they are; the rest are
    // pooled.
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        if (showing.count(it->first)) {
            ++it;
            continue;
        }
        toPool(std::move(it->second));
        it = m_visible.erase(it);
    }
    // Cells from before a reload are kept only for paths about to show, where `dequeue` can return
    // them.
    for (auto it = m_previous.begin(); it != m_previous.end();) {
        if (showing.count(it->first)) {
            ++it;
            continue;
        }
        toPool(std::move(it->second));
        it = m_previous.erase(it);
    }
    // `cellFor` fills this map again during the pass.
    m_placed.clear();
}

std::shared_ptr<ReusableCell> CellRecycler::cellFor(
    const IndexPath& path, const std::function<std::shared_ptr<ReusableCell>()>& make, View& list)
{
    // A cell kept on screen is returned without asking the data source.
    if (auto kept = m_visible.find(path); kept != m_visible.end()) {
        m_placed[path] = kept->second;
        return kept->second;
    }
    m_asking = path;
    auto cell = make();
    m_asking.reset();
    if (!cell)
        return nullptr;
    // A data source that hands out one cell for two rows: the later row gets nothing.
    for (const auto& [placedPath, placed] : m_placed) {
        if (placed == cell) {
            uiLog("the data source handed out one cell for two rows; the second row shows none");
            return nullptr;
        }
    }
    // The cell is inserted at index 0, behind the list's other subviews, unless it is already in
    // the list.
    cell->m_owner = &m_owner;
    if (cell->superviewPointer() != &list)
        list.insertSubviewAt(cell, 0);
    m_placed[path] = cell;
    return cell;
}

void CellRecycler::endLayout()
{
    // Cells from before a reload that no item claimed in this pass are removed from the list and
    // pooled.
    for (auto& [path, cell] : m_previous) {
        cell->removeFromSuperview();
        m_pool[cell->reuseIdentifier()].push_back(std::move(cell));
    }
    m_previous.clear();
    // The moved-from map is cleared so it is certainly empty for the next pass.
    m_visible = std::move(m_placed);
    m_placed.clear();
}

std::shared_ptr<ReusableCell> CellRecycler::visibleCell(const IndexPath& path) const
{
    auto it = m_visible.find(path);
    return it == m_visible.end() ? nullptr : it->second;
}

const ReusableCell* CellRecycler::visibleCellPointer(const IndexPath& path) const
{
    auto it = m_visible.find(path);
    return it == m_visible.end() ? nullptr : it->second.get();
}

// Linear search over the visible cells; a cell that is not visible has no index path.
std::optional<IndexPath> CellRecycler::indexPathFor(const ReusableCell& cell) const
{
    for (const auto& [path, visible] : m_visible) {
        if (visible.get() == &cell)
            return path;
    }
    return std::nullopt;
}

std::vector<std::shared_ptr<ReusableCell>> CellRecycler::visibleCells() const
{
    std::vector<std::shared_ptr<ReusableCell>> out;
    out.reserve(m_visible.size());
    for (const auto& [path, cell] : m_visible)
        out.push_back(cell);
    return out;
}

std::vector<IndexPath> CellRecycler::visibleIndexPaths() const
{
    std::vector<IndexPath> out;
    out.reserve(m_visible.size());
    for (const auto& [path, cell] : m_visible)
        out.push_back(path);
    return out;
}

size_t CellRecycler::pooledCount() const
{
    size_t count = 0;
    for (const auto& [identifier, cells] : m_pool)
        count += cells.size();
    return count;
}

void CellRecycler::moveSelection(
    std::optional<IndexPath>& selected, const IndexPath& path, Animated animated) const
{
    // The previously selected item's cell is deselected only if it is on screen.
    if (selected && *selected != path) {
        if (auto previous = visibleCell(*selected))
            previous->setSelected(false, animated);
    }
    selected = path;
    if (auto cell = visibleCell(path); cell && !cell->isSelected())
        cell->setSelected(true, animated);
}

void CellRecycler::clearSelection(
    std::optional<IndexPath>& selected, const IndexPath& path, Animated animated) const
{
    // With no selection or another item selected, nothing changes.
    if (selected != path)
        return;
    selected.reset();
    if (auto cell = visibleCell(path); cell && cell->isSelected())
        cell->setSelected(false, animated);
}

} // namespace platform
