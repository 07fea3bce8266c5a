#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/foundation/Json.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ViewController.h"
#include "sdk/giftstore/ItemCells.h"

namespace platform {
class ImageView;
class Label;
class View;
} // namespace platform

class GroupModel;

// The landscape store's side of its item picker.
class XslbAdditemLandesDelegate {
public:
    virtual ~XslbAdditemLandesDelegate() = default;
    // The chosen candidate and the row index the store gave the picker.
    virtual void transferData(const std::shared_ptr<GroupModel>& model, long index) = 0;
};

// The landscape item picker: a centred panel, half the screen wide and three quarters high,
// titled "选择道具", with the candidates of one gift in a grid of 95-point items. The grid lies
// inside the panel, so any tap on the panel that no candidate's picture takes (the title, the
// close image, the panel's or the grid's empty parts, a candidate's name) closes the picker
// without a choice; a picture hands its candidate to the delegate and closes it. A tap outside
// the panel does nothing.
//
// The store sets the candidates, the gift's goods id, the delegate and, when it knows it, the
// row index before presenting; the candidates are narrowed to the gift's own on a copy.
class XslbAdditemLandes : public platform::ViewController,
                          public platform::CollectionViewDataSource,
                          public platform::CollectionViewDelegate,
                          public SxlbPocCellDelegate {
public:
    static constexpr double kItemSide = 95;

    XslbAdditemLandes() = default;

    const platform::JsonValue& xslbItemdataArray() const { return m_candidates; }
    void setXslbItemdataArray(platform::JsonValue candidates) { m_candidates = std::move(candidates); }
    int root_goodsid() const { return m_rootGoodsId; }
    void setRoot_goodsid(int goodsId) { m_rootGoodsId = goodsId; }
    long index() const { return m_index; }
    void setIndex(long index) { m_index = index; }
    std::shared_ptr<XslbAdditemLandesDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<XslbAdditemLandesDelegate> delegate) { m_delegate = std::move(delegate); }

    // The first candidate the store gave, for the log; null when it gave none.
    const std::shared_ptr<GroupModel>& model() const { return m_model; }
    const std::shared_ptr<platform::View>& root_view() const { return m_panel; }
    const std::shared_ptr<platform::ImageView>& root_back_img() const { return m_close; }
    const std::shared_ptr<platform::Label>& root_title() const { return m_title; }
    const std::shared_ptr<platform::CollectionView>& collectionView() const { return m_grid; }

    void viewDidLoad() override;
    // Closes the picker without a choice.
    void chose_item_Image();

    void popItemImageClick(const std::shared_ptr<GroupModel>& model) override;

    int numberOfItems(platform::CollectionView&, int section) override;
    std::shared_ptr<platform::CollectionViewCell> cellForItem(
        platform::CollectionView& collection, const platform::IndexPath& path) override;
    std::optional<platform::Size> sizeForItem(platform::CollectionView&, const platform::IndexPath&) override;

private:
    void buildViews();
    void filterCandidates();

    platform::JsonValue m_candidates { platform::JsonValue::array() };
    int m_rootGoodsId { 0 };
    long m_index { 0 };
    std::weak_ptr<XslbAdditemLandesDelegate> m_delegate;
    std::shared_ptr<GroupModel> m_model;
    std::shared_ptr<platform::View> m_panel;
    std::shared_ptr<platform::ImageView> m_close;
    std::shared_ptr<platform::Label> m_title;
    std::shared_ptr<platform::CollectionView> m_grid;
};
