#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/lists/IndexPath.h"
#include "platform/ui/lists/ReusableCell.h"
#include "platform/ui/views/ScrollView.h"

namespace platform {

class TableView;

enum class CellSelectionStyle { None, Default };
enum class SeparatorStyle { None, SingleLine };

// A row of a table. Cells are made at 320 x 44 points; the table gives them their row's frame
// when it lays them out.
class TableViewCell : public ReusableCell {
public:
    static constexpr Rect kInitialFrame { 0, 0, 320, 44 };

    explicit TableViewCell(std::string reuseIdentifier = {});

    CellSelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(CellSelectionStyle style) { m_selectionStyle = style; }
    // Whether the table shows a separator line under this row.
    bool showsSeparator() const { return m_showsSeparator; }

    std::string debugAttributes() const override;

private:
    friend class TableView;

    CellSelectionStyle m_selectionStyle { CellSelectionStyle::Default };
    bool m_showsSeparator { false };
};

// Where the table's rows come from. Counts below 0 count as 0.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSections(TableView&) { return 1; }
    virtual int numberOfRows(TableView& table, int section) = 0;
    // Usually a cell dequeued from the table and filled; null shows nothing in the row.
    virtual std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& path) = 0;
};

// What the table asks of and tells its delegate. Every operation is optional.
class TableViewDelegate : public ScrollViewDelegate {
public:
    // Null: the table's `rowHeight`.
    virtual std::optional<double> heightForRow(TableView&, const IndexPath&) { return std::nullopt; }
    // A row the user tapped (not one selected by code).
    virtual void didSelectRow(TableView&, const IndexPath&) { }
    virtual void didDeselectRow(TableView&, const IndexPath&) { }
};

// A vertical list of rows in sections. Rows are laid out lazily: `reloadData` only marks the
// table, and its next layout asks the data source for the counts and heights and for the cells
// of the rows that are on screen. A visible row that stays on screen keeps its cell object,
// also across reloads; rows that leave the screen give their cells to the reuse pool. One row
// at a time is selected.
class TableView : public ScrollView, private ReusableCell::Owner {
public:
    static constexpr double kDefaultRowHeight = 44;
    // More rows than this in one table are not shown: no list of a screen comes near it, and a
    // broken count must not make the table allocate for ever.
    static constexpr int kMaxRows = 1'000'000;

    explicit TableView(const Rect& frame = {});
    ~TableView() override;

    // Held weakly: the data source and the delegate usually own the table.
    std::shared_ptr<TableViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
    std::shared_ptr<TableViewDelegate> tableDelegate() const { return m_tableDelegate.lock(); }
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate);

    // Cells of class T (constructible from a reuse identifier) under `reuseIdentifier`.
    template <typename T> void registerCellClass(const std::string& reuseIdentifier)
    {
        registerCellFactory(
            reuseIdentifier, [](const std::string& identifier) { return std::make_shared<T>(identifier); });
    }
    void registerCellFactory(const std::string& reuseIdentifier,
        std::function<std::shared_ptr<TableViewCell>(const std::string&)> factory);
    // A cell for the row the data source is filling: that row's own cell when it is on screen,
    // else a pooled one (after `prepareForReuse`), else a new one. Null, with one log line,
    // for an identifier that was never registered.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& reuseIdentifier);
    std::shared_ptr<TableViewCell> dequeueReusableCell(
        const std::string& reuseIdentifier, const IndexPath& path);

    void reloadData();
    int numberOfSections();
    int numberOfRows(int section);

    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height);
    SeparatorStyle separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(SeparatorStyle style);
    const Color& separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(const Color& color) { m_separatorColor = color; }
    // A view under the last row, as wide as the table and as high as its own frame.
    const std::shared_ptr<View>& tableFooterView() const { return m_footerView; }
    void setTableFooterView(std::shared_ptr<View> footer);
    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }

    // The cell of a row on screen; null for a row that is not on screen.
    std::shared_ptr<TableViewCell> cellForRow(const IndexPath& path) const;
    // The row of a cell on screen.
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    // The rectangle of a row in the table's content; empty for a row that does not exist.
    Rect rectForRow(const IndexPath& path);

    // Selection by code: the delegate hears nothing. A row that does not exist is ignored.
    void selectRow(const IndexPath& path, Animated animated = Animated::No);
    void deselectRow(const IndexPath& path, Animated animated = Animated::No);
    std::optional<IndexPath> indexPathForSelectedRow() const { return m_selected; }

    void layoutSubviews() override;

private:
    struct Section {
        // The top of each row and, last, the section's end.
        std::vector<double> offsets;
    };

    void updateRows();
    std::vector<IndexPath> rowsIn(double top, double bottom) const;
    bool exists(const IndexPath& path) const;
    void cellTouchedDown(ReusableCell& cell) override;
    void cellTouchedUp(ReusableCell& cell, bool tapped) override;

    std::weak_ptr<TableViewDataSource> m_dataSource;
    std::weak_ptr<TableViewDelegate> m_tableDelegate;
    CellRecycler m_cells;
    std::vector<Section> m_sections;
    bool m_rowsValid { false };
    double m_rowHeight { kDefaultRowHeight };
    SeparatorStyle m_separatorStyle { SeparatorStyle::SingleLine };
    Color m_separatorColor { Color::rgb255(200, 199, 204) };
    std::shared_ptr<View> m_footerView;
    bool m_allowsSelection { true };
    std::optional<IndexPath> m_selected;
    bool m_inLayout { false };
    bool m_reloadAfterLayout { false };
};

} // namespace platform
