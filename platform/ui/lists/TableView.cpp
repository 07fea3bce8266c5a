/*
 * Turns data-source row counts and delegate heights into a list of row offsets for each section,
 * and hands the rows inside the scrolled window their cells through a CellRecycler. layoutSubviews
 * recounts rows when they are stale, frames each visible cell, sets its separator flag and
 * selection, and places the footer under the last row. reloadData only marks rows and cells stale;
 * a reload that arrives during layout waits until that layout ends. Touches on cells come back
 * through the Owner callbacks and become selection changes and delegate calls.
 */
#include "platform/ui/lists/TableView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/UiLog.h"

namespace platform {

namespace {

// NaN, infinite, zero and negative heights all become 0, so no bad answer can move later rows
// backwards or to NaN.
double sanitizedLength(double value)
{
    return std::isfinite(value) && value > 0 ? value : 0;
}

} // namespace

TableViewCell::TableViewCell(std::string reuseIdentifier)
    : ReusableCell(std::move(reuseIdentifier), kInitialFrame)
{
}

std::string TableViewCell::debugAttributes() const
{
    std::string out = ReusableCell::debugAttributes();
    if (m_showsSeparator)
        out += out.empty() ? "separator" : " separator";
    return out;
}

TableView::TableView(const Rect& frame)
    : ScrollView(frame)
    , m_cells(*this)
{
}

TableView::~TableView() = default;

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource)
{
    m_dataSource = std::move(dataSource);
    reloadData();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate)
{
    m_tableDelegate = delegate;
    ScrollView::setDelegate(std::move(delegate));
    // Heights come from the delegate.
    reloadData();
}

void TableView::registerCellFactory(const std::string& reuseIdentifier,
    std::function<std::shared_ptr<TableViewCell>(const std::string&)> factory)
{
    // An empty factory is passed on empty so the recycler removes the identifier; wrapped, it
    // would become a non-empty function that throws std::bad_function_call when called.
    if (!factory) {
        m_cells.registerFactory(reuseIdentifier, nullptr);
        return;
    }
    m_cells.registerFactory(reuseIdentifier,
        [factory = std::move(factory)](
            const std::string& identifier) -> std::shared_ptr<ReusableCell> { return factory(identifier); });
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& reuseIdentifier)
{
    return std::static_pointer_cast<TableViewCell>(
        m_cells.dequeue(reuseIdentifier, TableViewCell::kInitialFrame));
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(
    const std::string& reuseIdentifier, const IndexPath& path)
{
    auto cell = dequeueReusableCell(reuseIdentifier);
    // With its row known, the cell has its row's size before the data source fills it.
    if (cell && exists(path)) {
        const auto& offsets = m_sections[static_cast<size_t>(path.section)].offsets;
        auto row = static_cast<size_t>(path.row);
        cell->setFrame({ 0, offsets[row], bounds().width(), offsets[row + 1] - offsets[row] });
    }
    return cell;
}

void TableView::reloadData()
{
    if (m_inLayout) {
        // The data source reloads while it hands out cells: the rows it answered so far stand
        // for this layout, and the next one starts over.
        m_reloadAfterLayout = true;
        return;
    }
    // Offsets are recounted by the next call that needs them; invalidateAll still lets a row that
    // stays on screen get its old cell back.
    m_rowsValid = false;
    m_cells.invalidateAll();
    setNeedsLayout();
}

void TableView::updateRows()
{
    // Set before the data source is asked, so a data source that calls numberOfSections or
    // numberOfRows meanwhile gets the sections counted so far instead of starting a second count.
    m_rowsValid = true;
    m_sections.clear();
    auto source = m_dataSource.lock();
    if (!source)
        return;
    auto delegate = m_tableDelegate.lock();
    int sections = std::max(source->numberOfSections(*this), 0);
    long long total = 0;
    double y = 0;
    // The running total caps rows across all sections: with sections of 600000 and 700000 rows,
    // the second is cut to 400000 and no later section is added, so numberOfSections drops too.
    for (int section = 0; section < sections && total < kMaxRows; ++section) {
        int rows = std::max(source->numberOfRows(*this, section), 0);
        if (total + rows > kMaxRows) {
            uiLog("table asked for more than %d rows; the rest are not shown", kMaxRows);
            rows = static_cast<int>(kMaxRows - total);
        }
        total += rows;
        Section entry;
        entry.offsets.reserve(static_cast<size_t>(rows) + 1);
        for (int row = 0; row < rows; ++row) {
            // y runs on across sections, so each section's first offset equals the previous
            // section's end.
            entry.offsets.push_back(y);
            std::optional<double> height;
            if (delegate)
                height = delegate->heightForRow(*this, { section, row });
            y += sanitizedLength(height.value_or(m_rowHeight));
        }
        entry.offsets.push_back(y);
        m_sections.push_back(std::move(entry));
    }
}

int TableView::numberOfSections()
{
    if (!m_rowsValid)
        updateRows();
    return static_cast<int>(m_sections.size());
}

int TableView::numberOfRows(int section)
{
    if (!m_rowsValid)
        updateRows();
    if (section < 0 || static_cast<size_t>(section) >= m_sections.size())
        return 0;
    return static_cast<int>(m_sections[static_cast<size_t>(section)].offsets.size() - 1);
}

bool TableView::exists(const IndexPath& path) const
{
    if (path.section < 0 || static_cast<size_t>(path.section) >= m_sections.size() || path.row < 0)
        return false;
    return static_cast<size_t>(path.row) + 1 < m_sections[static_cast<size_t>(path.section)].offsets.size();
}

Rect TableView::rectForRow(const IndexPath& path)
{
    if (!m_rowsValid)
        updateRows();
    if (!exists(path))
        return {};
    const auto& offsets = m_sections[static_cast<size_t>(path.section)].offsets;
    auto row = static_cast<size_t>(path.row);
    return { 0, offsets[row], bounds().width(), offsets[row + 1] - offsets[row] };
}

std::vector<IndexPath> TableView::rowsIn(double top, double bottom) const
{
    std::vector<IndexPath> out;
    for (size_t section = 0; section < m_sections.size(); ++section) {
        const auto& offsets = m_sections[section].offsets;
        // Empty sections and sections ending at or above top are skipped; because offsets only
        // grow, the first section starting at or below bottom ends the search.
        if (offsets.size() < 2 || offsets.back() <= top)
            continue;
        if (offsets.front() >= bottom)
            break;
        // The first row that ends below the top edge, then every row that starts above the
        // bottom edge. Rows of no height between visible ones count as visible.
        auto first = std::upper_bound(offsets.begin() + 1, offsets.end(), top) - 1;
        // Searching from the second offset keeps first on a row start, and offsets.back() > top
        // keeps it before the last offset. With offsets {0, 44, 88, 132}, top 50 and bottom 100,
        // upper_bound finds 88, first is 44, and rows 1 and 2 are added.
        for (auto it = first; it + 1 != offsets.end() && *it < bottom; ++it)
            out.push_back({ static_cast<int>(section), static_cast<int>(it - offsets.begin()) });
    }
    return out;
}

void TableView::setRowHeight(double height)
{
    // Zero is accepted; NaN, infinities and negatives are logged and ignored.
    if (!std::isfinite(height) || height < 0) {
        uiLog("refused row height %g", height);
        return;
    }
    m_rowHeight = height;
    reloadData();
}

void TableView::setSeparatorStyle(SeparatorStyle style)
{
    m_separatorStyle = style;
    // No reload: layout copies the style into each visible cell's separator flag.
    setNeedsLayout();
}

void TableView::setTableFooterView(std::shared_ptr<View> footer)
{
    // The old footer is removed only while it is still this table's subview, so a footer that was
    // moved into another view stays there.
    if (m_footerView && m_footerView->superviewPointer() == this)
        m_footerView->removeFromSuperview();
    m_footerView = std::move(footer);
    if (m_footerView)
        addSubview(m_footerView);
    setNeedsLayout();
}

void TableView::layoutSubviews()
{
    // Stops a layout started from inside the data source or a cell during this layout.
    if (m_inLayout)
        return;
    // The data source may drop the last other reference to the table.
    auto self = sharedView();
    m_inLayout = true;
    if (!m_rowsValid)
        updateRows();
    double width = bounds().width();
    double top = contentOffset().y;
    auto paths = rowsIn(top, top + bounds().height());
    m_cells.beginLayout(paths);
    // Locked once, so the data source stays alive for every cellForRow call of this layout;
    // without one, rows that have no cell yet stay blank.
    auto source = m_dataSource.lock();
    for (const auto& path : paths) {
        // cellFor keeps the cell a row already has and calls the lambda only for the other rows; a
        // null result leaves that row blank.
        auto cell = m_cells.cellFor(
            path,
            [&]() -> std::shared_ptr<ReusableCell> {
                return source ? source->cellForRow(*this, path) : nullptr;
            },
            *this);
        if (!cell)
            continue;
        const auto& offsets = m_sections[static_cast<size_t>(path.section)].offsets;
        auto row = static_cast<size_t>(path.row);
        cell->setFrame({ 0, offsets[row], width, offsets[row + 1] - offsets[row] });
        if (auto* tableCell = dynamic_cast<TableViewCell*>(cell.get()))
            tableCell->m_showsSeparator = m_separatorStyle == SeparatorStyle::SingleLine;
        // Rows that come on screen get their selection here, because moveSelection only touches
        // cells already visible; setSelected runs only on a change.
        bool selected = m_selected == path;
        if (cell->isSelected() != selected)
            cell->setSelected(selected, Animated::No);
    }
    // Called after every visible row is placed, so cells that no row took go to the pool only at
    // this point.
    m_cells.endLayout();

    // The last section's last offset is the end of all rows; the footer sits there at its own
    // frame height.
    double end = m_sections.empty() ? 0 : m_sections.back().offsets.back();
    double footerHeight = 0;
    if (m_footerView && m_footerView->superviewPointer() == this) {
        footerHeight = m_footerView->frame().height();
        m_footerView->setFrame({ 0, end, width, footerHeight });
    }
    setContentSize({ width, end + footerHeight });
    // The deferred reload runs after m_inLayout is cleared, so it marks the table and asks for a
    // new layout instead of being deferred again.
    m_inLayout = false;
    if (m_reloadAfterLayout) {
        m_reloadAfterLayout = false;
        reloadData();
    }
}

std::shared_ptr<TableViewCell> TableView::cellForRow(const IndexPath& path) const
{
    return std::static_pointer_cast<TableViewCell>(m_cells.visibleCell(path));
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const
{
    return m_cells.indexPathFor(cell);
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const
{
    std::vector<std::shared_ptr<TableViewCell>> out;
    for (auto& cell : m_cells.visibleCells())
        out.push_back(std::static_pointer_cast<TableViewCell>(cell));
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const
{
    return m_cells.visibleIndexPaths();
}

void TableView::selectRow(const IndexPath& path, Animated animated)
{
    if (!m_rowsValid && !m_inLayout)
        updateRows();
    if (!exists(path))
        return;
    m_cells.moveSelection(m_selected, path, animated);
}

void TableView::deselectRow(const IndexPath& path, Animated animated)
{
    m_cells.clearSelection(m_selected, path, animated);
}

void TableView::cellTouchedDown(ReusableCell& cell)
{
    if (m_allowsSelection)
        cell.setHighlighted(true, Animated::No);
}

void TableView::cellTouchedUp(ReusableCell& cell, bool tapped)
{
    // Keeps the table alive through the delegate calls below, which may drop the last other
    // reference to it.
    auto self = sharedView();
    // The highlight is removed even when the touch was no tap or selection has been turned off
    // since.
    if (cell.isHighlighted())
        cell.setHighlighted(false, Animated::No);
    if (!tapped || !m_allowsSelection)
        return;
    auto path = m_cells.indexPathFor(cell);
    if (!path)
        return;
    auto delegate = m_tableDelegate.lock();
    // Only a different previous row is deselected and reported; tapping the selected row again
    // sends didSelectRow once more without didDeselectRow.
    if (m_selected && *m_selected != *path) {
        IndexPath previous = *m_selected;
        deselectRow(previous, Animated::No);
        if (delegate)
            delegate->didDeselectRow(*this, previous);
    }
    selectRow(*path, Animated::No);
    if (delegate)
        delegate->didSelectRow(*this, *path);
}

} // namespace platform
