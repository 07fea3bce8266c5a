#pragma once

#include <cstdint>
#include <memory>

#include "platform/foundation/Json.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ViewController.h"
#include "sdk/giftstore/PopCell.h"

namespace platform {
class ImageView;
class Label;
class View;
} // namespace platform

class GroupModel;

// The portrait store's side of its item picker.
class XslbAdditemPopViewDelegate {
public:
    virtual ~XslbAdditemPopViewDelegate() = default;
    // The chosen candidate and the row index the store gave the picker.
    virtual void transferData(const std::shared_ptr<GroupModel>& model, int64_t index) = 0;
};

// The portrait item picker: a panel titled "选择道具" with the candidates of one gift in a grid,
// three to a line. A tap on a candidate's picture hands it to the delegate and closes the
// picker; a tap on the panel outside the grid (its margins, title or close mark) closes it
// without a choice; the grid lies over the panel and keeps its other taps.
//
// The store sets the candidates, the gift's goods id, the delegate and the row index before it
// presents the picker; the picker narrows the candidates to the gift's own on a copy, so the
// store's list is never changed.
class XslbAdditemPopViewController : public platform::ViewController,
                                     public platform::CollectionViewDataSource,
                                     public platform::CollectionViewDelegate,
                                     public PopCellDelegate {
public:
    XslbAdditemPopViewController() = default;

    const platform::JsonValue& xslbItemdataArray() const { return m_candidates; }
    void setXslbItemdataArray(platform::JsonValue candidates) { m_candidates = std::move(candidates); }
    int root_goodsid() const { return m_rootGoodsId; }
    void setRoot_goodsid(int goodsId) { m_rootGoodsId = goodsId; }
    int64_t index() const { return m_index; }
    void setIndex(int64_t index) { m_index = index; }
    std::shared_ptr<XslbAdditemPopViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<XslbAdditemPopViewDelegate> delegate) { m_delegate = std::move(delegate); }

    // The first candidate the store gave, for the log; null when it gave none.
    const std::shared_ptr<GroupModel>& model() const { return m_model; }
    const std::shared_ptr<platform::View>& root_view() const { return m_panel; }
    const std::shared_ptr<platform::ImageView>& root_back_img() const { return m_close; }
    const std::shared_ptr<platform::Label>& root_title() const { return m_title; }
    const std::shared_ptr<platform::CollectionView>& collectionView() const { return m_grid; }

    void viewDidLoad() override;
    void addView();
    void getAddData();
    // Closes the picker without a choice.
    void chose_item_Image();
    // Has no effect.
    void getdataXglb() { }

    void popItemImageClick(const std::shared_ptr<GroupModel>& model) override;

    int numberOfItems(platform::CollectionView&, int section) override;
    std::shared_ptr<platform::CollectionViewCell> cellForItem(
        platform::CollectionView& collection, const platform::IndexPath& path) override;

private:
    platform::JsonValue m_candidates { platform::JsonValue::array() };
    int m_rootGoodsId { 0 };
    int64_t m_index { 0 };
    std::weak_ptr<XslbAdditemPopViewDelegate> m_delegate;
    std::shared_ptr<GroupModel> m_model;
    std::shared_ptr<platform::View> m_panel;
    std::shared_ptr<platform::ImageView> m_close;
    std::shared_ptr<platform::Label> m_title;
    std::shared_ptr<platform::CollectionView> m_grid;
};
