#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/lists/TableView.h"
#include "sdk/giftstore/records/GiftRowLooks.h"

namespace platform {
class Button;
class Image;
class ImageView;
class Label;
class StackView;
class View;
} // namespace platform

class GroupModel;
class JFLabel;

// What the two limited-time gift rows share (the portrait `GroupCell` and the landscape
// `GroupLandseCellTableViewCell`): a title banner, the gift's root item on a tile with its
// name under it, a plus sign, three item slots that the buyer fills through the screen's item
// picker, and a buy button titled with the price.
//
// The row only shows and reports. A slot tap asks the delegate to open the picker for that
// slot; the screen writes the pick into the row's model (slot number and item fields) and
// reloads the table, and `setModel` shows the pick in its slot while the other slots keep
// theirs. The buy tap hands the slot labels, the picked ids, the gift's goods id and its price
// to the delegate; the screen refuses the purchase while a slot still reads "道具".
class LimitedGiftRow : public platform::TableViewCell {
public:
    static constexpr int kSlotCount = 3;
    // The placeholder of an empty slot, which the screens test for.
    static constexpr const char* kEmptySlotText = "道具";

    struct Slot {
        std::shared_ptr<platform::View> view; // xslb_item_view0N
        std::shared_ptr<platform::ImageView> tile; // xslb_item_img0N
        std::shared_ptr<platform::ImageView> icon; // xslb_item_img_sub0N
        std::shared_ptr<platform::Label> label; // xslb_item_label0N
        std::shared_ptr<platform::Label> count; // xslb_root_num_0, _2, _3
    };

    using SelectBlock = std::function<void(bool chosen, std::shared_ptr<GroupModel> item)>;

    ~LimitedGiftRow() override;

    const std::shared_ptr<GroupModel>& model() const { return m_model; }
    // Shows the gift and its latest pick. A model of another gift than the one shown empties
    // the slots first, so that no order goes out with another gift's items.
    void setModel(std::shared_ptr<GroupModel> model);

    std::shared_ptr<platform::TableView> tableView() const { return m_tableView.lock(); }
    void setTableView(std::weak_ptr<platform::TableView> table) { m_tableView = std::move(table); }
    // Kept for the owner, which calls it when its picker returns an item for this row.
    const SelectBlock& selectBlock() const { return m_selectBlock; }
    void setSelectBlock(SelectBlock block) { m_selectBlock = std::move(block); }

    // Goods id of the item in slot 1, 2, 3; 0 while the slot is empty.
    int s_goodsid_01() const { return m_slotIds[0]; }
    int s_goodsid_02() const { return m_slotIds[1]; }
    int s_goodsid_03() const { return m_slotIds[2]; }

    // Slot 1 to 3.
    const Slot& slot(int number) const;
    const std::shared_ptr<platform::View>& title_bg_View() const { return m_titleBackground; }
    const std::shared_ptr<platform::Label>& xslb_title_layout() const { return m_title; }
    const std::shared_ptr<platform::View>& body_bg_View() const { return m_body; }
    const std::shared_ptr<platform::View>& xslb_left_img_bj() const { return m_rootTile; }
    const std::shared_ptr<platform::ImageView>& xslb_left_img() const { return m_rootIcon; }
    const std::shared_ptr<platform::Label>& xslb_root_num() const { return m_rootCount; }
    const std::shared_ptr<JFLabel>& xslb_root_title() const { return m_rootTitle; }
    const std::shared_ptr<platform::ImageView>& xslb_item_jiahao() const { return m_plus; }
    const std::shared_ptr<platform::StackView>& xslb_stack() const { return m_stack; }
    const std::shared_ptr<platform::Button>& xslb_item_button() const { return m_buyButton; }
    // The tile of the root item and of a filled slot, and of an empty slot.
    const std::shared_ptr<platform::Image>& image3() const { return m_filledTile; }
    const std::shared_ptr<platform::Image>& image_item() const { return m_emptyTile; }

    // The slot tiles' tap actions.
    void xslb_item01_onclick() { slotTapped(1); }
    void xslb_item02_onclick() { slotTapped(2); }
    void xslb_item03_onclick() { slotTapped(3); }
    // The buy button's action.
    void payBtnOnclick(platform::Button& sender);

protected:
    LimitedGiftRow(std::string reuseIdentifier, GiftRowOrientation orientation);

    // The delegate calls, which the two rows' protocols declare apart.
    virtual void sendShowSelectMenu(int goodsId, long row, int column, int64_t id1, int64_t id2, int64_t id3)
        = 0;
    virtual void sendBuy(platform::Button& sender, const std::string& label1, const std::string& label2,
        const std::string& label3, const std::string& subids, const std::string& goodsId,
        const std::string& amount)
        = 0;

private:
    void buildViews(GiftRowOrientation orientation);
    void slotTapped(int number);
    void clearSlots();
    void fillSlot(int number, const GroupModel& model);

    GiftRowOrientation m_orientation;
    std::shared_ptr<GroupModel> m_model;
    std::weak_ptr<platform::TableView> m_tableView;
    SelectBlock m_selectBlock;
    std::array<int, kSlotCount> m_slotIds {};
    std::array<Slot, kSlotCount> m_slots;
    std::shared_ptr<platform::View> m_titleBackground;
    std::shared_ptr<platform::Label> m_title;
    std::shared_ptr<platform::View> m_body;
    std::shared_ptr<platform::View> m_rootTile;
    std::shared_ptr<platform::ImageView> m_rootIcon;
    std::shared_ptr<platform::Label> m_rootCount;
    std::shared_ptr<JFLabel> m_rootTitle;
    std::shared_ptr<platform::ImageView> m_plus;
    std::shared_ptr<platform::StackView> m_stack;
    std::shared_ptr<platform::Button> m_buyButton;
    std::shared_ptr<platform::Image> m_filledTile;
    std::shared_ptr<platform::Image> m_emptyTile;
};
