/*
 * Lays out items with a greedy flow layout and drives a scrolling collection over it.
 * `updateItems` turns the data source's counts and the delegate's sizes into clean sizes and
 * stores the computed frames. `layoutSubviews` picks the items whose frames meet the visible
 * bounds and gets their cells from the `CellRecycler`. `m_itemsValid` and `m_framesBounds` decide
 * when frames are computed again, and `reloadData` only invalidates them, leaving the work to the
 * next layout. Touches on cells come back through the owner callbacks as highlight and selection
 * changes, which are reported to the delegate.
 */
#include "platform/ui/lists/CollectionView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/UiLog.h"

namespace platform {

namespace {

// NaN, infinities, zero and negative values all become 0.
double sanitizedLength(double value)
{
    return std::isfinite(value) && value > 0 ? value : 0;
}

// Rounding noise must not push the last item of a line that fits exactly into the next line.
constexpr double kFitTolerance = 1e-9;

} // namespace

CollectionViewCell::CollectionViewCell(std::string reuseIdentifier)
    : ReusableCell(std::move(reuseIdentifier), { 0, 0, 50, 50 })
{
}

CollectionViewFlowLayout::Result CollectionViewFlowLayout::layout(
    const std::vector<std::vector<Size>>& sizes, Size bounds) const
{
    // Vertical collections place rows across the width; horizontal ones place columns across the
    // height.
    bool vertical = scrollDirection == ScrollDirection::Vertical;
    // "Main" runs along the scroll direction, "cross" along the lines.
    double crossStart = vertical ? sectionInset.left : sectionInset.top;
    double crossEnd = vertical ? sectionInset.right : sectionInset.bottom;
    double mainStart = vertical ? sectionInset.top : sectionInset.left;
    double mainEnd = vertical ? sectionInset.bottom : sectionInset.right;
    // Insets wider than the bounds make `available` negative; then every line holds one item,
    // since a line's first item is always taken.
    double available = (vertical ? bounds.width : bounds.height) - crossStart - crossEnd;
    double interitem = sanitizedLength(minimumInteritemSpacing);
    double lineSpacing = sanitizedLength(minimumLineSpacing);
    auto crossOf = [vertical](Size s) { return vertical ? s.width : s.height; };
    auto mainOf = [vertical](Size s) { return vertical ? s.height : s.width; };

    Result result;
    result.frames.resize(sizes.size());
    double main = 0;
    for (size_t section = 0; section < sizes.size(); ++section) {
        const auto& items = sizes[section];
        auto& frames = result.frames[section];
        frames.resize(items.size());
        // An empty section takes no space at all: its insets are not added either.
        if (items.empty())
            continue;
        main += mainStart;
        size_t lineStart = 0;
        while (lineStart < items.size()) {
            // Greedy line breaking: the first item always fits.
            size_t lineEnd = lineStart + 1;
            double used = crossOf(items[lineStart]);
            // Example: available 300, inter-item spacing 10, items 90 wide: 90, then 190, then 290
            // fit, and 390 does not, so three items go on the line.
            while (lineEnd < items.size()
                && used + interitem + crossOf(items[lineEnd]) <= available + kFitTolerance) {
                used += interitem + crossOf(items[lineEnd]);
                ++lineEnd;
            }
            size_t count = lineEnd - lineStart;
            bool lastLine = lineEnd == items.size();
            double thickness = 0;
            double itemsLength = 0;
            for (size_t i = lineStart; i < lineEnd; ++i) {
                thickness = std::max(thickness, mainOf(items[i]));
                itemsLength += crossOf(items[i]);
            }
            // Lines other than the last spread their items edge to edge. With the three 90-point
            // items in 300, spacing is (300 - 270) / 2 = 15, so they start at 0, 105 and 210 past
            // the inset. A line with one item uses the inter-item spacing, which then has no
            // effect.
            double spacing = !lastLine && count > 1
                ? (available - itemsLength) / static_cast<double>(count - 1)
                : interitem;
            double cross = crossStart;
            for (size_t i = lineStart; i < lineEnd; ++i) {
                Size size = items[i];
                // Centred along the line's thickness: a 40-point item on a 60-point line starts 10
                // points in.
                double along = main + (thickness - mainOf(size)) / 2;
                frames[i] = vertical ? Rect { cross, along, size.width, size.height }
                                     : Rect { along, cross, size.width, size.height };
                cross += crossOf(size) + spacing;
            }
            main += thickness;
            // Line spacing goes only between lines of one section; sections are kept apart only by
            // their insets.
            if (!lastLine)
                main += lineSpacing;
            lineStart = lineEnd;
        }
        main += mainEnd;
    }
    // The content matches the bounds across the scroll direction and grows only along it.
    result.contentSize = vertical ? Size { bounds.width, main } : Size { main, bounds.height };
    return result;
}

// The recycler is given this collection as the owner its cells report touches to.
CollectionView::CollectionView(const Rect& frame, CollectionViewFlowLayout layout)
    : ScrollView(frame)
    , m_layout(layout)
    , m_cells(*this)
{
}

CollectionView::~CollectionView() = default;

void CollectionView::setLayout(const CollectionViewFlowLayout& layout)
{
    m_layout = layout;
    m_itemsValid = false;
    setNeedsLayout();
}

void CollectionView::setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource)
{
    m_dataSource = std::move(dataSource);
    reloadData();
}

void CollectionView::setDelegate(std::weak_ptr<CollectionViewDelegate> delegate)
{
    // The same delegate serves both the collection's callbacks and, through the scroll view, the
    // scroll callbacks.
    m_collectionDelegate = delegate;
    ScrollView::setDelegate(std::move(delegate));
    reloadData();
}

void CollectionView::registerCellFactory(const std::string& reuseIdentifier,
    std::function<std::shared_ptr<CollectionViewCell>(const std::string&)> factory)
{
    // A null factory unregisters the identifier, and later dequeues for it return null.
    if (!factory) {
        m_cells.registerFactory(reuseIdentifier, nullptr);
        return;
    }
    // Wrapped to hand back the base cell type the recycler stores.
    m_cells.registerFactory(reuseIdentifier,
        [factory = std::move(factory)](
            const std::string& identifier) -> std::shared_ptr<ReusableCell> { return factory(identifier); });
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(
    const std::string& reuseIdentifier, const IndexPath& path)
{
    // New cells start at the item's last computed frame, or at the cell's default 50 by 50 for an
    // unknown item.
    Rect initial = exists(path)
        ? m_frames.frames[static_cast<size_t>(path.section)][static_cast<size_t>(path.item())]
        : Rect { 0, 0, 50, 50 };
    // The cast holds because factories only reach `m_cells` through `registerCellFactory`, which
    // accepts only collection cell factories.
    return std::static_pointer_cast<CollectionViewCell>(m_cells.dequeue(reuseIdentifier, initial));
}

void CollectionView::reloadData()
{
    // A reload asked for while cells are being placed, such as from the data source, waits until
    // `layoutSubviews` finishes.
    if (m_inLayout) {
        m_reloadAfterLayout = true;
        return;
    }
    m_itemsValid = false;
    // Visible cells are kept by index path so each item can get its own cell back when the data
    // source dequeues.
    m_cells.invalidateAll();
    setNeedsLayout();
}

void CollectionView::updateItems()
{
    // Marked valid before the data source is asked, so a count query made from inside these calls
    // does not start another update; it sees the previous frames.
    m_itemsValid = true;
    m_framesBounds = bounds().size;
    std::vector<std::vector<Size>> sizes;
    if (auto source = m_dataSource.lock()) {
        auto delegate = m_collectionDelegate.lock();
        int sections = std::max(source->numberOfSections(*this), 0);
        long long total = 0;
        // The total is capped at `kMaxItems` and kept as `long long` so `total + items` cannot
        // overflow. Example: at 999,990 items, a section asking for 50 gets 10, and later sections
        // are not asked.
        for (int section = 0; section < sections && total < kMaxItems; ++section) {
            int items = std::max(source->numberOfItems(*this, section), 0);
            if (total + items > kMaxItems) {
                uiLog("collection asked for more than %d items; the rest are not shown", kMaxItems);
                items = static_cast<int>(kMaxItems - total);
            }
            total += items;
            std::vector<Size> sectionSizes;
            sectionSizes.reserve(static_cast<size_t>(items));
            for (int item = 0; item < items; ++item) {
                std::optional<Size> size;
                if (delegate)
                    size = delegate->sizeForItem(*this, { section, item });
                // Without a delegate size the layout's item size is used; non-finite or negative
                // dimensions become 0.
                Size chosen = size.value_or(m_layout.itemSize);
                sectionSizes.push_back({ sanitizedLength(chosen.width), sanitizedLength(chosen.height) });
            }
            sizes.push_back(std::move(sectionSizes));
        }
    }
    m_frames = m_layout.layout(sizes, m_framesBounds);
}

int CollectionView::numberOfSections()
{
    if (!m_itemsValid)
        updateItems();
    // Counts the sections laid out, which can be fewer than the data source reports once the item
    // cap is reached.
    return static_cast<int>(m_frames.frames.size());
}

int CollectionView::numberOfItems(int section)
{
    if (!m_itemsValid)
        updateItems();
    if (section < 0 || static_cast<size_t>(section) >= m_frames.frames.size())
        return 0;
    return static_cast<int>(m_frames.frames[static_cast<size_t>(section)].size());
}

bool CollectionView::exists(const IndexPath& path) const
{
    return path.section >= 0 && static_cast<size_t>(path.section) < m_frames.frames.size() && path.item() >= 0
        && static_cast<size_t>(path.item()) < m_frames.frames[static_cast<size_t>(path.section)].size();
}

Rect CollectionView::frameForItem(const IndexPath& path)
{
    // Unlike the counts, a frame query also lays out again when the collection's size changed
    // since the frames were computed.
    if (!m_itemsValid || m_framesBounds != bounds().size)
        updateItems();
    return exists(path) ? m_frames.frames[static_cast<size_t>(path.section)][static_cast<size_t>(path.item())]
                        : Rect {};
}

void CollectionView::layoutSubviews()
{
    if (m_inLayout)
        return;
    auto self = sharedView();
    // While set, a nested layout returns at once, `reloadData` is deferred and `selectItem` uses
    // the frames as they stand.
    m_inLayout = true;
    if (!m_itemsValid || m_framesBounds != bounds().size)
        updateItems();
    // The bounds are the visible part of the content, in the frames' coordinates.
    Rect visible = bounds();
    std::vector<IndexPath> paths;
    for (size_t section = 0; section < m_frames.frames.size(); ++section) {
        const auto& frames = m_frames.frames[section];
        for (size_t item = 0; item < frames.size(); ++item) {
            const Rect& frame = frames[item];
            // Items of no size on the visible area's edge count as visible, as rows do.
            bool shows = frame.intersects(visible) || (frame.isEmpty() && visible.contains(frame.origin));
            if (shows)
                paths.push_back({ static_cast<int>(section), static_cast<int>(item) });
        }
    }
    // Cells of items leaving the screen go to the pool before any cell is asked for, so this same
    // pass can reuse them.
    m_cells.beginLayout(paths);
    auto source = m_dataSource.lock();
    for (const auto& path : paths) {
        // An item that kept its cell is not asked about again; otherwise the data source is asked,
        // and a dequeue inside that call can return the item's cell from before a reload.
        auto cell = m_cells.cellFor(
            path,
            [&]() -> std::shared_ptr<ReusableCell> {
                return source ? source->cellForItem(*this, path) : nullptr;
            },
            *this);
        // No data source, a null cell or a cell already given to another item leaves the item
        // without a cell.
        if (!cell)
            continue;
        cell->setFrame(m_frames.frames[static_cast<size_t>(path.section)][static_cast<size_t>(path.item())]);
        // Selection is applied to every placed cell, because a reused cell may still carry another
        // item's state.
        bool selected = m_selected == path;
        if (cell->isSelected() != selected)
            cell->setSelected(selected, Animated::No);
    }
    // Cells from before a reload that no item claimed go to the pool, and the cells placed now
    // become the visible ones.
    m_cells.endLayout();
    setContentSize(m_frames.contentSize);
    m_inLayout = false;
    // The flag is cleared before the deferred reload, so the reload invalidates now instead of
    // waiting again.
    if (m_reloadAfterLayout) {
        m_reloadAfterLayout = false;
        reloadData();
    }
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItem(const IndexPath& path) const
{
    return std::static_pointer_cast<CollectionViewCell>(m_cells.visibleCell(path));
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) const
{
    return m_cells.indexPathFor(cell);
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() const
{
    std::vector<std::shared_ptr<CollectionViewCell>> out;
    for (auto& cell : m_cells.visibleCells())
        out.push_back(std::static_pointer_cast<CollectionViewCell>(cell));
    return out;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const
{
    return m_cells.visibleIndexPaths();
}

void CollectionView::selectItem(const IndexPath& path, Animated animated)
{
    // Outside layout, frames are brought up to date so `exists` checks the current data.
    if (!m_itemsValid && !m_inLayout)
        updateItems();
    if (!exists(path))
        return;
    // Only visible cells change state now; cells placed later get their state in `layoutSubviews`.
    m_cells.moveSelection(m_selected, path, animated);
}

void CollectionView::deselectItem(const IndexPath& path, Animated animated)
{
    // Does nothing unless `path` is the selected item.
    m_cells.clearSelection(m_selected, path, animated);
}

void CollectionView::cellTouchedDown(ReusableCell& cell)
{
    auto self = sharedView();
    auto path = m_cells.indexPathFor(cell);
    // A cell that is not among the visible ones, such as a pooled cell, or a collection that
    // disallows selection gets no highlight.
    if (!path || !m_allowsSelection)
        return;
    m_highlighted = path;
    cell.setHighlighted(true, Animated::No);
    if (auto delegate = m_collectionDelegate.lock())
        delegate->didHighlightItem(*this, *path);
}

void CollectionView::cellTouchedUp(ReusableCell& cell, bool tapped)
{
    auto self = sharedView();
    auto delegate = m_collectionDelegate.lock();
    // Highlight is undone even when selection is disallowed, so a highlight never outlasts its
    // touch.
    if (cell.isHighlighted())
        cell.setHighlighted(false, Animated::No);
    if (m_highlighted) {
        IndexPath path = *m_highlighted;
        m_highlighted.reset();
        if (delegate)
            delegate->didUnhighlightItem(*this, path);
    }
    if (!tapped || !m_allowsSelection)
        return;
    auto path = m_cells.indexPathFor(cell);
    if (!path)
        return;
    // The delegate hears the old item's deselection before the new item's selection. Tapping the
    // selected item again skips deselection and reports the selection again.
    if (m_selected && *m_selected != *path) {
        IndexPath previous = *m_selected;
        deselectItem(previous, Animated::No);
        if (delegate)
            delegate->didDeselectItem(*this, previous);
    }
    selectItem(*path, Animated::No);
    if (delegate)
        delegate->didSelectItem(*this, *path);
}

} // namespace platform
