/*
 * Tests TableView's lazy row layout, cell reuse, row heights and sections, selection and touch
 * handling. Rows is both data source and delegate: it serves counts per section and optional
 * heights per row, fills RowCell labels with "section:row", and records which index paths were
 * asked for, selected and deselected. RowCell records its frame when made, its reuses and every
 * setSelected call, while g_cellsMade counts constructions across a test. SetUp places a 300x100
 * table at y 100 in a key window; ui.settle runs the pending layout, and cell(row) reads a visible
 * row of section 0.
 */
#include "platform/ui/lists/TableView.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/views/GestureRecognizer.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/Window.h"
#include "tests/platform/ui/UiTest.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SteppedRunLoop.h"
#include "tests/support/ui/UiDriver.h"

using namespace platform;

namespace {

// A global because the table builds RowCell through registerCellClass, out of reach of the
// fixture; SetUp resets it for each test.
int g_cellsMade = 0;

// A row that records what the table does to it.
class RowCell : public TableViewCell {
public:
    explicit RowCell(std::string identifier)
        : TableViewCell(std::move(identifier))
    {
        ++g_cellsMade;
        // Captured before the table sizes the cell; the first test expects 320x44 here and 300
        // wide once it is placed.
        frameWhenMade = frame();
        label = std::make_shared<Label>(Rect { 10, 0, 200, 20 });
        contentView()->addSubview(label);
    }
    void prepareForReuse() override { ++reuses; }
    void setSelected(bool selected, Animated animated) override
    {
        TableViewCell::setSelected(selected, animated);
        selections.push_back(selected);
    }

    Rect frameWhenMade;
    std::shared_ptr<Label> label;
    int reuses { 0 };
    std::vector<bool> selections;
};

class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    int numberOfSections(TableView&) override { return static_cast<int>(counts.size()); }
    int numberOfRows(TableView&, int section) override
    {
        ++countQueries;
        // The section indexes counts directly, so the table must only ask for sections below
        // numberOfSections.
        return counts[static_cast<size_t>(section)];
    }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& path) override
    {
        asked.push_back(path);
        // The cast takes the dequeued cell to be a RowCell; for an unregistered identifier it is
        // null and is returned as null without a label.
        auto cell = std::static_pointer_cast<RowCell>(table.dequeueReusableCell(identifier, path));
        if (cell)
            cell->label->setText(std::to_string(path.section) + ":" + std::to_string(path.row));
        if (onCell)
            onCell(table, path);
        return cell;
    }
    std::optional<double> heightForRow(TableView&, const IndexPath& path) override
    {
        auto it = heights.find(path.row);
        // Heights are keyed by row number alone, so the same height applies to that row in every
        // section; rows without one get nullopt and the table's 44-point default.
        return it == heights.end() ? std::nullopt : std::optional<double>(it->second);
    }
    void didSelectRow(TableView&, const IndexPath& path) override { selected.push_back(path); }
    void didDeselectRow(TableView&, const IndexPath& path) override { deselected.push_back(path); }

    std::vector<int> counts { 10 };
    std::map<int, double> heights;
    std::string identifier { "row" };
    std::vector<IndexPath> asked;
    std::vector<IndexPath> selected;
    std::vector<IndexPath> deselected;
    // Runs inside cellForRow, so a test can act on the table while the table is filling rows.
    std::function<void(TableView&, const IndexPath&)> onCell;
    int countQueries { 0 };
};

class Tables : public vesko::test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        g_cellsMade = 0;
        window = Window::create({ 0, 0, 375, 667 });
        window->makeKeyAndVisible();
        // Row 0 covers y 100 to 144 in window coordinates, which is why a tap at y 110 lands on
        // it.
        table = std::make_shared<TableView>(Rect { 0, 100, 300, 100 });
        table->registerCellClass<RowCell>("row");
        table->setDataSource(rows);
        table->setDelegate(rows);
        window->addSubview(table);
    }

    std::shared_ptr<RowCell> cell(int row) const
    {
        // Only section 0 is read; the result is null for a row that has no visible cell.
        return std::static_pointer_cast<RowCell>(table->cellForRow({ 0, row }));
    }

    vesko::test::SteppedRunLoop loop;
    vesko::test::UiDriver ui;
    std::shared_ptr<Window> window;
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    std::shared_ptr<TableView> table;
};

// Only row numbers are kept; sections are dropped.
std::vector<int> visibleRows(TableView& table)
{
    std::vector<int> out;
    for (const auto& path : table.indexPathsForVisibleRows())
        out.push_back(path.row);
    return out;
}

TEST_F(Tables, RowsAreLaidOutLazilyAndOnlyOnScreen)
{
    // Nothing is asked before the layout pass.
    EXPECT_EQ(rows->countQueries, 0);
    EXPECT_EQ(table->cellForRow({ 0, 0 }), nullptr);
    ui.settle();

    // 100 points show rows 0, 1 and the top of 2.
    EXPECT_EQ(visibleRows(*table), (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ(g_cellsMade, 3);
    EXPECT_EQ(cell(0)->frameWhenMade, (Rect { 0, 0, 320, 44 }));
    EXPECT_EQ(cell(1)->frame(), (Rect { 0, 44, 300, 44 }));
    EXPECT_EQ(cell(1)->contentView()->frame(), (Rect { 0, 0, 300, 44 }));
    EXPECT_EQ(cell(2)->label->text(), "0:2");
    EXPECT_EQ(table->cellForRow({ 0, 3 }), nullptr);
    EXPECT_EQ(table->cellForRow({ 1, 0 }), nullptr);
    // Ten rows of 44 points give 440 points of content.
    EXPECT_EQ(table->contentSize(), (Size { 300, 440 }));
    EXPECT_EQ(table->indexPathForCell(*cell(2)), (IndexPath { 0, 2 }));

    // Scrolling hands the cells of rows that left to the rows that came in.
    table->setContentOffset({ 0, 200 });
    ui.settle();
    EXPECT_EQ(visibleRows(*table), (std::vector<int> { 4, 5, 6 }));
    EXPECT_EQ(g_cellsMade, 3);
    int reused = 0;
    for (const auto& visible : table->visibleCells())
        reused += std::static_pointer_cast<RowCell>(visible)->reuses;
    EXPECT_EQ(reused, 3);
    EXPECT_EQ(cell(4)->label->text(), "0:4");
}

TEST_F(Tables, AVisibleRowKeepsItsCellAcrossReloads)
{
    ui.settle();
    std::vector<TableViewCell*> before;
    for (int row = 0; row < 3; ++row)
        before.push_back(cell(row).get());

    rows->asked.clear();
    rows->counts = { 12 };
    table->reloadData();
    ui.settle();
    // reloadData asks again for each visible row even though the cells stay the same.
    EXPECT_EQ(rows->asked.size(), 3u) << "the data source fills every visible row again";
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(cell(row).get(), before[static_cast<size_t>(row)]) << "row " << row;
    EXPECT_EQ(g_cellsMade, 3);
    // 12 rows of 44 points give 528 points of content.
    EXPECT_EQ(table->contentSize().height, 12 * 44);

    // Fewer rows: the cells of rows that are gone wait in the pool.
    rows->counts = { 1 };
    table->reloadData();
    ui.settle();
    EXPECT_EQ(visibleRows(*table), (std::vector<int> { 0 }));
    EXPECT_EQ(cell(0).get(), before[0]);
    // The cell of a row that is gone leaves the view hierarchy while it waits for reuse.
    EXPECT_EQ(before[1]->superview(), nullptr);
}

TEST_F(Tables, HeightsSectionsAndFooterPlaceTheRows)
{
    rows->counts = { 2, 3 };
    rows->heights = { { 0, 10 }, { 1, -5 } }; // a negative height counts as none
    auto footer = std::make_shared<View>(Rect { 0, 0, 10, 30 });
    table->setTableFooterView(footer);
    table->setSeparatorStyle(SeparatorStyle::None);
    ui.settle();
    // Section 0 has row 0 at 10 points and row 1 at 0 (from -5), so row 1 starts at 10; no space
    // is added between sections.
    EXPECT_EQ(table->rectForRow({ 0, 1 }), (Rect { 0, 10, 300, 0 }));
    EXPECT_EQ(table->rectForRow({ 1, 0 }), (Rect { 0, 10, 300, 10 }));
    // Heights are keyed by row, so section 1 row 0 takes 10 and row 1 takes 0, putting row 2 at 20
    // with the 44-point default.
    EXPECT_EQ(table->rectForRow({ 1, 2 }), (Rect { 0, 20, 300, 44 }));
    EXPECT_EQ(table->rectForRow({ 1, 3 }), Rect {});
    // The footer follows the last row at 20 + 44 = 64, keeps its 30-point height and takes the
    // table's 300-point width, making the content 94 tall.
    EXPECT_EQ(footer->frame(), (Rect { 0, 64, 300, 30 }));
    EXPECT_EQ(table->contentSize().height, 94);
    EXPECT_EQ(table->numberOfRows(1), 3);
    EXPECT_FALSE(table->cellForRow({ 1, 2 })->showsSeparator());
}

TEST_F(Tables, AnUnregisteredIdentifierDequeuesNothingWithOneLogLine)
{
    vesko::test::LogCapture log;
    rows->identifier = "missing";
    ui.settle();
    EXPECT_TRUE(table->visibleCells().empty());
    // One line for each of the three visible rows, each dequeued through the missing identifier.
    EXPECT_EQ(log.count("no cell class registered for reuse identifier \"missing\""), 3u);
    log.clear();
    EXPECT_EQ(table->dequeueReusableCell("missing"), nullptr);
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(Tables, TapsSelectRowsAndCodeSelectsQuietly)
{
    ui.settle();
    // Tapping the cell's content view selects the row and tells the delegate.
    ASSERT_TRUE(ui.tap(cell(1)->label->superview()));
    EXPECT_EQ(rows->selected, (std::vector<IndexPath> { { 0, 1 } }));
    EXPECT_TRUE(cell(1)->isSelected());

    ASSERT_TRUE(ui.tapAt({ 150, 110 })); // row 0
    EXPECT_EQ(rows->deselected, (std::vector<IndexPath> { { 0, 1 } }));
    // Selecting row 0 first deselects row 1, so its cell sees true then false and the delegate
    // gets one didDeselectRow.
    EXPECT_EQ(cell(1)->selections, (std::vector<bool> { true, false }));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath { 0, 0 }));

    table->selectRow({ 0, 2 });
    EXPECT_TRUE(cell(2)->isSelected());
    EXPECT_FALSE(cell(0)->isSelected());
    EXPECT_EQ(rows->selected.size(), 2u) << "selection by code does not reach the delegate";
    // Row 99 does not exist, so the selection stays on row 2.
    table->selectRow({ 0, 99 });
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath { 0, 2 }));

    // A selected row that scrolls out and back gets its look from whatever cell shows it.
    table->setContentOffset({ 0, 300 });
    ui.settle();
    table->setContentOffset({ 0, 0 });
    ui.settle();
    // The selection belongs to the index path, so the cell that shows row 2 after scrolling back
    // is drawn selected, whichever cell it is.
    EXPECT_TRUE(cell(2)->isSelected());
    EXPECT_FALSE(cell(0)->isSelected());
}

TEST_F(Tables, RecognisersAndDragsInARowDoNotSelectIt)
{
    ui.settle();
    int imageTaps = 0;
    // Placed at the right of row 0's content view, inside the 44-point row.
    auto image = std::make_shared<ImageView>(Rect { 250, 2, 40, 40 });
    image->setUserInteractionEnabled(true);
    image->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer& r) {
        if (r.state() == GestureState::Ended)
            ++imageTaps;
    }));
    cell(0)->contentView()->addSubview(image);
    ASSERT_TRUE(ui.tap(image));
    // The recogniser takes the tap, and the row is not selected: the selected list is checked
    // empty below.
    EXPECT_EQ(imageTaps, 1);

    // A drag up the list scrolls it instead of selecting.
    ASSERT_TRUE(ui.drag({ 150, 190 }, { 150, 120 }));
    // The drag covers 190 to 120, 70 points up, and scrolls the list by exactly that.
    EXPECT_EQ(table->contentOffset(), (Point { 0, 70 }));
    EXPECT_TRUE(rows->selected.empty());
    EXPECT_FALSE(cell(2)->isHighlighted());
}

TEST_F(Tables, ADataSourceMaySelectAndReloadWhileItFillsRows)
{
    // A screen that keeps its first row selected from inside the data source.
    rows->onCell = [](TableView& table, const IndexPath&) { table.selectRow({ 0, 0 }); };
    ui.settle();
    EXPECT_TRUE(cell(0)->isSelected());

    int reloads = 0;
    rows->onCell = [&reloads](TableView& table, const IndexPath&) {
        // Only the first call reloads, so the reload started from inside the data source runs
        // once, and the table still ends with three cells and rows 0 to 2.
        if (reloads++ == 0)
            table.reloadData();
    };
    table->reloadData();
    ui.settle();
    EXPECT_EQ(visibleRows(*table), (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ(g_cellsMade, 3);
}

} // namespace
