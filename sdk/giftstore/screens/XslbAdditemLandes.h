#pragma once

#include <memory>
#include <optional>

#include "sdk/giftstore/cells/ItemCells.h"
#include "sdk/giftstore/screens/ItemPicker.h"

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
// row index before presenting.
class XslbAdditemLandes : public ItemPickerOf<SxlbPocCell, SxlbPocCellDelegate> {
public:
    static constexpr double kItemSide = 95;

    XslbAdditemLandes() = default;

    long index() const { return m_index; }
    void setIndex(long index) { m_index = index; }
    std::shared_ptr<XslbAdditemLandesDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<XslbAdditemLandesDelegate> delegate) { m_delegate = std::move(delegate); }

    void viewDidLoad() override;

    std::optional<platform::Size> sizeForItem(platform::CollectionView&, const platform::IndexPath&) override;

private:
    void buildViews();
    void tellDelegate(const std::shared_ptr<GroupModel>& model) override;

    long m_index { 0 };
    std::weak_ptr<XslbAdditemLandesDelegate> m_delegate;
};
