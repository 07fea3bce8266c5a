#pragma once

#include <memory>
#include <string>

#include "sdk/giftstore/cells/GoodsCell.h"

class GroupModel;

// What the portrait item picker hears from its cells.
class PopCellDelegate {
public:
    virtual ~PopCellDelegate() = default;
    // A tap on a candidate's picture, with the cell's record.
    virtual void popItemImageClick(const std::shared_ptr<GroupModel>& model) = 0;
};

// One candidate in the portrait item picker's grid: the goods tile centred in the grid item,
// the name under it across the item. Only the picture takes taps.
class PopCell : public GoodsCell {
public:
    explicit PopCell(std::string reuseIdentifier = {});

    // The grid's item width on the main screen.
    static double itemWidth();

    const std::shared_ptr<GroupModel>& model() const { return m_model; }
    // Shows the candidate; its picture is fetched before this returns.
    void setModel(std::shared_ptr<GroupModel> model);

    std::shared_ptr<PopCellDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<PopCellDelegate> delegate) { m_delegate = std::move(delegate); }

    // The picture's tap action.
    void pop_onclick();

private:
    std::shared_ptr<GroupModel> m_model;
    std::weak_ptr<PopCellDelegate> m_delegate;
};
