#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/lists/IndexPath.h"
#include "platform/ui/views/ScrollView.h"
#include "platform/ui/views/View.h"

namespace platform {

// The base of table and collection cells: a view that its list hands out again for other rows
// under its reuse identifier. Its subviews go into `contentView`, which fills it. A tap on the
// cell (a finger that goes down and up without dragging the list, and that no gesture
// recogniser or control took) selects it through its list.
class ReusableCell : public View {
public:
    ReusableCell(std::string reuseIdentifier, const Rect& frame);

    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    const std::shared_ptr<View>& contentView() const { return m_contentView; }

    // Called when the list hands the cell out again, before the data source fills it.
    virtual void prepareForReuse() { }

    bool isSelected() const { return m_selected; }
    bool isHighlighted() const { return m_highlighted; }
    // Subclasses override these to change their look; the list calls them as rows are
    // selected and touched.
    virtual void setSelected(bool selected, Animated animated);
    virtual void setHighlighted(bool highlighted, Animated animated);
    void setSelected(bool selected) { setSelected(selected, Animated::No); }
    void setHighlighted(bool highlighted) { setHighlighted(highlighted, Animated::No); }

    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    std::string debugAttributes() const override;

    // The list the cell is shown by, told of touches on the cell.
    class Owner {
    public:
        virtual ~Owner() = default;
        virtual void cellTouchedDown(ReusableCell& cell) = 0;
        virtual void cellTouchedUp(ReusableCell& cell, bool tapped) = 0;
    };

private:
    friend class CellRecycler;

    std::string m_reuseIdentifier;
    std::shared_ptr<View> m_contentView;
    Owner* m_owner { nullptr };
    bool m_selected { false };
    bool m_highlighted { false };
    bool m_touchDown { false };
};

// The cells of one list: classes registered by reuse identifier, the cells on screen by
// index path, and the cells off screen waiting for reuse. Lists keep one and drive it from
// their layout: `beginLayout`, then `cellFor` for each visible index path, then `endLayout`.
//
// A cell keeps its row while it stays on screen, also across a reload: the data source that
// dequeues a cell for a row that had one before gets that same cell back.
class CellRecycler {
public:
    using Factory = std::function<std::shared_ptr<ReusableCell>(const std::string& reuseIdentifier)>;
    using Owner = ReusableCell::Owner;

    explicit CellRecycler(Owner& owner)
        : m_owner(owner)
    {
    }
    ~CellRecycler();

    // Registering an identifier again replaces its class; an empty factory removes it.
    void registerFactory(const std::string& reuseIdentifier, Factory factory);
    bool isRegistered(const std::string& reuseIdentifier) const
    {
        return m_factories.count(reuseIdentifier) > 0;
    }

    // A cell for the row being asked for: the row's own cell when it had one of this
    // identifier, else one from the pool (prepared for reuse), else a new one of the registered
    // class at `initialFrame`. Null with one log line for an unregistered identifier.
    std::shared_ptr<ReusableCell> dequeue(const std::string& reuseIdentifier, const Rect& initialFrame);

    // The data changed: every visible cell leaves its row, but stays available to the same
    // row until the next layout ends.
    void invalidateAll();

    // One layout over the rows that will show: cells of rows that no longer show leave the
    // list for the pool; `cellFor` keeps the cell of a row that stays visible and asks `make`
    // (the data source, which dequeues) for the others; `endLayout` pools what is left over.
    void beginLayout(const std::vector<IndexPath>& willShow);
    std::shared_ptr<ReusableCell> cellFor(
        const IndexPath& path, const std::function<std::shared_ptr<ReusableCell>()>& make, View& list);
    void endLayout();

    std::shared_ptr<ReusableCell> visibleCell(const IndexPath& path) const;
    const ReusableCell* visibleCellPointer(const IndexPath& path) const;
    std::optional<IndexPath> indexPathFor(const ReusableCell& cell) const;
    // In index path order.
    std::vector<std::shared_ptr<ReusableCell>> visibleCells() const;
    std::vector<IndexPath> visibleIndexPaths() const;

    // The list's one selected row moves to `path` (or is cleared when it is `path`); the cells
    // on screen follow. Rows off screen are marked when their cell is laid out.
    void moveSelection(std::optional<IndexPath>& selected, const IndexPath& path, Animated animated) const;
    void clearSelection(std::optional<IndexPath>& selected, const IndexPath& path, Animated animated) const;
    size_t pooledCount() const;

private:
    Owner& m_owner;
    std::map<std::string, Factory> m_factories;
    std::map<IndexPath, std::shared_ptr<ReusableCell>> m_visible;
    // Cells that lost their row in a reload, by their old row.
    std::map<IndexPath, std::shared_ptr<ReusableCell>> m_previous;
    // Cells placed by the current layout.
    std::map<IndexPath, std::shared_ptr<ReusableCell>> m_placed;
    std::unordered_map<std::string, std::vector<std::shared_ptr<ReusableCell>>> m_pool;
    // The row whose cell the data source is making now.
    std::optional<IndexPath> m_asking;
};

} // namespace platform
