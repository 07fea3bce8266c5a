#pragma once

#include <cstdint>
#include <memory>

#include "sdk/giftstore/cells/PopCell.h"
#include "sdk/giftstore/screens/ItemPicker.h"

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
// presents the picker.
class XslbAdditemPopViewController : public ItemPickerOf<PopCell, PopCellDelegate> {
public:
    XslbAdditemPopViewController() = default;

    int64_t index() const { return m_index; }
    void setIndex(int64_t index) { m_index = index; }
    std::shared_ptr<XslbAdditemPopViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<XslbAdditemPopViewDelegate> delegate) { m_delegate = std::move(delegate); }

    void viewDidLoad() override;
    void addView();
    void getAddData();
    // Has no effect.
    void getdataXglb() { }

private:
    void tellDelegate(const std::shared_ptr<GroupModel>& model) override;

    int64_t m_index { 0 };
    std::weak_ptr<XslbAdditemPopViewDelegate> m_delegate;
};
