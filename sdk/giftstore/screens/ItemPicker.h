#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/Json.h"
#include "platform/ui/lists/CollectionView.h"
#include "platform/ui/views/ViewController.h"

namespace platform {
class ImageView;
class Label;
class View;
} // namespace platform

class GroupModel;

// What the portrait and the landscape item picker share: a panel whose layer shows the picker
// picture and which closes the picker on a tap, the close image, the title "选择道具" and a
// white grid of the candidates of one gift, one cell each under "test". The store sets the
// candidates and the gift's goods id before it presents the picker; the picker narrows the
// candidates to the gift's own on a copy, so the store's list is never changed. A choice goes
// to the variant's delegate, and the picker closes whether or not a delegate heard it.
//
// The variants place the views (frames in portrait, constraints in landscape), choose the
// grid's cell class (`ItemPickerOf`) and item size, and speak their own delegate protocol.
class ItemPicker : public platform::ViewController,
                   public platform::CollectionViewDataSource,
                   public platform::CollectionViewDelegate {
public:
    const platform::JsonValue& xslbItemdataArray() const { return m_candidates; }
    void setXslbItemdataArray(platform::JsonValue candidates) { m_candidates = std::move(candidates); }
    int root_goodsid() const { return m_rootGoodsId; }
    void setRoot_goodsid(int goodsId) { m_rootGoodsId = goodsId; }

    // The first candidate the store gave, for the log; null when it gave none.
    const std::shared_ptr<GroupModel>& model() const { return m_model; }
    const std::shared_ptr<platform::View>& root_view() const { return m_panel; }
    const std::shared_ptr<platform::ImageView>& root_back_img() const { return m_close; }
    const std::shared_ptr<platform::Label>& root_title() const { return m_title; }
    const std::shared_ptr<platform::CollectionView>& collectionView() const { return m_grid; }

    // Closes the picker without a choice.
    void chose_item_Image();

    int numberOfItems(platform::CollectionView&, int section) override;
    std::shared_ptr<platform::CollectionViewCell> cellForItem(
        platform::CollectionView& collection, const platform::IndexPath& path) override;

protected:
    // The reuse identifier of the grid's cells.
    static constexpr const char* kCellIdentifier = "test";

    ItemPicker() = default;

    struct Frames {
        platform::Rect panel;
        platform::Rect title;
        platform::Rect grid;
        platform::Rect close;
    };

    // Makes `model` from the first candidate and logs it with the gift's goods id. The store
    // opens the picker with at least one candidate; an empty list only loses the log line.
    void readFirstCandidate();
    // Makes the panel, the title, the grid of `itemSize` items and the close image at `frames`;
    // the variant adds them to its tree.
    void makeViews(const Frames& frames, platform::Size itemSize);
    // Keeps the candidates whose parent is the gift, in the store's order.
    void narrowCandidates();
    // The user chose `model`: tells the delegate, then closes.
    void choose(const std::shared_ptr<GroupModel>& model);

    virtual void registerCells(platform::CollectionView& grid) = 0;
    // Shows `model` in a cell of the variant's class and makes the picker its delegate.
    virtual void fillCell(platform::CollectionViewCell& cell, std::shared_ptr<GroupModel> model) = 0;
    virtual void tellDelegate(const std::shared_ptr<GroupModel>& model) = 0;

private:
    platform::JsonValue m_candidates { platform::JsonValue::array() };
    int m_rootGoodsId { 0 };
    std::shared_ptr<GroupModel> m_model;
    std::shared_ptr<platform::View> m_panel;
    std::shared_ptr<platform::ImageView> m_close;
    std::shared_ptr<platform::Label> m_title;
    std::shared_ptr<platform::CollectionView> m_grid;
};

// An item picker whose grid shows `Cell`s that report a tap on a candidate's picture to a
// `CellDelegate` (`popItemImageClick`): the picker is every cell's delegate and takes the tap
// as the choice.
template <typename Cell, typename CellDelegate> class ItemPickerOf : public ItemPicker, public CellDelegate {
public:
    void popItemImageClick(const std::shared_ptr<GroupModel>& model) override { choose(model); }

protected:
    ItemPickerOf() = default;

private:
    void registerCells(platform::CollectionView& grid) override
    {
        grid.registerCellClass<Cell>(kCellIdentifier);
    }
    void fillCell(platform::CollectionViewCell& cell, std::shared_ptr<GroupModel> model) override
    {
        auto* candidate = dynamic_cast<Cell*>(&cell);
        if (!candidate)
            return;
        candidate->setModel(std::move(model));
        candidate->setDelegate(std::dynamic_pointer_cast<CellDelegate>(shared_from_this()));
    }
};
