#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/lists/IndexPath.h"
#include "platform/ui/lists/ReusableCell.h"
#include "platform/ui/views/ScrollView.h"

namespace platform {

class CollectionView;

// An item of a collection; the collection gives it the frame its layout computes.
class CollectionViewCell : public ReusableCell {
public:
    explicit CollectionViewCell(std::string reuseIdentifier = {});
};

enum class ScrollDirection { Vertical, Horizontal };

// The place and size of every item: items go in lines across the scroll direction (rows of a
// vertical collection, columns of a horizontal one), as many per line as fit between the
// section insets with at least the inter-item spacing between them; lines are the line spacing
// apart. Every line but a section's last spreads its items over the whole line; the last line
// keeps the inter-item spacing. Items are centred across their line. An item larger than the
// line stands alone in it.
class CollectionViewFlowLayout {
public:
    ScrollDirection scrollDirection { ScrollDirection::Vertical };
    Size itemSize { 50, 50 };
    double minimumLineSpacing { 10 };
    double minimumInteritemSpacing { 10 };
    EdgeInsets sectionInset;

    struct Result {
        // Per section, per item.
        std::vector<std::vector<Rect>> frames;
        Size contentSize;
    };

    // `sizes` holds each section's item sizes; `bounds` is the collection's size.
    Result layout(const std::vector<std::vector<Size>>& sizes, Size bounds) const;
};

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfSections(CollectionView&) { return 1; }
    virtual int numberOfItems(CollectionView& collection, int section) = 0;
    virtual std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& collection, const IndexPath& path)
        = 0;
};

// Every operation is optional.
class CollectionViewDelegate : public ScrollViewDelegate {
public:
    // Null: the layout's item size.
    virtual std::optional<Size> sizeForItem(CollectionView&, const IndexPath&) { return std::nullopt; }
    // When a finger goes down on an item, and when it leaves.
    virtual void didHighlightItem(CollectionView&, const IndexPath&) { }
    virtual void didUnhighlightItem(CollectionView&, const IndexPath&) { }
    // An item the user tapped.
    virtual void didSelectItem(CollectionView&, const IndexPath&) { }
    virtual void didDeselectItem(CollectionView&, const IndexPath&) { }
};

// A scrolling grid of items placed by a flow layout. Like the table, it lays out lazily after
// `reloadData`, asks only for the cells of items on screen, keeps an item's cell while the item
// stays on screen (also across reloads) and pools the others by reuse identifier.
class CollectionView : public ScrollView, private ReusableCell::Owner {
public:
    static constexpr int kMaxItems = 1'000'000;

    explicit CollectionView(const Rect& frame = {}, CollectionViewFlowLayout layout = {});
    ~CollectionView() override;

    const CollectionViewFlowLayout& layout() const { return m_layout; }
    // Changes to the layout take effect at the next layout of the collection.
    void setLayout(const CollectionViewFlowLayout& layout);

    std::shared_ptr<CollectionViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource);
    std::shared_ptr<CollectionViewDelegate> collectionDelegate() const { return m_collectionDelegate.lock(); }
    void setDelegate(std::weak_ptr<CollectionViewDelegate> delegate);

    template <typename T> void registerCellClass(const std::string& reuseIdentifier)
    {
        registerCellFactory(
            reuseIdentifier, [](const std::string& identifier) { return std::make_shared<T>(identifier); });
    }
    void registerCellFactory(const std::string& reuseIdentifier,
        std::function<std::shared_ptr<CollectionViewCell>(const std::string&)> factory);
    // As the table's: the item's own cell, a pooled one or a new one; null with one log line
    // for an unregistered identifier.
    std::shared_ptr<CollectionViewCell> dequeueReusableCell(
        const std::string& reuseIdentifier, const IndexPath& path);

    void reloadData();
    int numberOfSections();
    int numberOfItems(int section);

    std::shared_ptr<CollectionViewCell> cellForItem(const IndexPath& path) const;
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell& cell) const;
    std::vector<std::shared_ptr<CollectionViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleItems() const;
    // The frame of an item in the collection's content; empty for an item that does not exist.
    Rect frameForItem(const IndexPath& path);

    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }
    void selectItem(const IndexPath& path, Animated animated = Animated::No);
    void deselectItem(const IndexPath& path, Animated animated = Animated::No);
    std::optional<IndexPath> indexPathForSelectedItem() const { return m_selected; }

    void layoutSubviews() override;

private:
    void updateItems();
    bool exists(const IndexPath& path) const;
    void cellTouchedDown(ReusableCell& cell) override;
    void cellTouchedUp(ReusableCell& cell, bool tapped) override;

    CollectionViewFlowLayout m_layout;
    std::weak_ptr<CollectionViewDataSource> m_dataSource;
    std::weak_ptr<CollectionViewDelegate> m_collectionDelegate;
    CellRecycler m_cells;
    CollectionViewFlowLayout::Result m_frames;
    // The size the frames were computed for: a new size lays the items out again.
    Size m_framesBounds;
    bool m_itemsValid { false };
    bool m_allowsSelection { true };
    std::optional<IndexPath> m_selected;
    std::optional<IndexPath> m_highlighted;
    bool m_inLayout { false };
    bool m_reloadAfterLayout { false };
};

} // namespace platform
