#pragma once

#include <memory>
#include <string>

#include "platform/ui/CollectionView.h"

namespace platform {
class ImageView;
class Label;
class View;
} // namespace platform

class GroupModel;

// What the portrait item picker hears from its cells.
class PopCellDelegate {
public:
    virtual ~PopCellDelegate() = default;
    // A tap on a candidate's picture, with the cell's record.
    virtual void popItemImageClick(const std::shared_ptr<GroupModel>& model) = 0;
};

// One candidate in the portrait item picker's grid: its picture and count on a tile centred in
// the item, its name under the tile. Only the picture takes taps.
class PopCell : public platform::CollectionViewCell {
public:
    explicit PopCell(std::string reuseIdentifier = {});

    const std::shared_ptr<GroupModel>& model() const { return m_model; }
    // Shows the candidate; its picture is fetched before this returns.
    void setModel(std::shared_ptr<GroupModel> model);

    std::shared_ptr<PopCellDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<PopCellDelegate> delegate) { m_delegate = std::move(delegate); }

    const std::shared_ptr<platform::View>& bg_View() const { return m_tile; }
    const std::shared_ptr<platform::ImageView>& Image_View() const { return m_picture; }
    const std::shared_ptr<platform::Label>& title_View() const { return m_name; }
    const std::shared_ptr<platform::Label>& num_View() const { return m_count; }

    // The picture's tap action.
    void pop_onclick();

private:
    std::shared_ptr<GroupModel> m_model;
    std::weak_ptr<PopCellDelegate> m_delegate;
    std::shared_ptr<platform::View> m_tile;
    std::shared_ptr<platform::ImageView> m_picture;
    std::shared_ptr<platform::Label> m_name;
    std::shared_ptr<platform::Label> m_count;
};
