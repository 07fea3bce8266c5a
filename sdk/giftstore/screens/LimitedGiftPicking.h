#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"
#include "sdk/giftstore/cells/GroupCell.h"
#include "sdk/giftstore/cells/GroupLandseCellTableViewCell.h"
#include "sdk/giftstore/records/GiftRowLooks.h"
#include "sdk/giftstore/screens/XslbAdditemLandes.h"
#include "sdk/giftstore/screens/XslbAdditemPopViewController.h"

namespace platform {
class TableView;
class ViewController;
} // namespace platform

// The store screens' side of filling the item slots of their limited-time gifts, which the
// portrait and the landscape store share: it answers the rows and the item picker as their
// delegate, and hands a complete choice to the screen to order.
//
// A slot tap offers the gift's own candidates from the item pool that no slot of the row holds
// yet, in the picker; with none left the player reads "没有更多可选道具". While there is no
// pool at all (the reply had no items), a slot tap does nothing. The picker's choice goes into
// the gift's record with the slot it fills, and the table reloads, so the row shows it. A buy
// with a slot still empty is refused with "必须选择三个道具". The portrait store says these in
// an alert ("提示", one "取消" button) over the screen, the landscape store in a one-second
// toast ending in "！".
class LimitedGiftPicking : public GroupCellDelegate,
                           public GroupLandseCellTableDelegate,
                           public XslbAdditemPopViewDelegate,
                           public XslbAdditemLandesDelegate {
public:
    static constexpr const char* kNoMoreItems = "没有更多可选道具";
    static constexpr const char* kThreeItemsNeeded = "必须选择三个道具";

    // A complete choice: the gift's goods id ("%d"), its price ("%.2f") and the three item ids
    // ("[a,b,c]").
    using OrderHandler = std::function<void(
        const std::string& goodsid, const std::string& amount, const std::string& subids)>;

    // The screen presents the alerts and is where the picker opens above; it is held weakly.
    static std::shared_ptr<LimitedGiftPicking> create(
        GiftRowOrientation orientation, std::weak_ptr<platform::ViewController> screen);

    // The gifts of the limited-time list ("list" of the reply), one record per row.
    void setGifts(const platform::JsonValue& list);
    const std::vector<std::shared_ptr<GroupModel>>& gifts() const { return m_gifts; }
    // The item pool the slots are filled from ("sublist" of the reply).
    void setItemPool(platform::JsonValue pool) { m_pool = std::move(pool); }
    const platform::JsonValue& itemPool() const { return m_pool; }
    void setTableView(std::weak_ptr<platform::TableView> table) { m_table = std::move(table); }
    void setOrderHandler(OrderHandler handler) { m_order = std::move(handler); }

    // Sets up a row the table hands out for `index`: this object as its delegate, the table,
    // the select handler for that index and, last, the gift's record.
    void configureRow(LimitedGiftRow& row, int index);

    // The slot the open picker fills (1 to 3).
    int itempost() const { return m_slot; }

    // The pool's candidates for a slot of the gift `goodsid`: those of the gift whose goods id
    // no slot holds (0 = an empty slot, which excludes nothing), in pool order.
    static platform::JsonValue candidatesForSlot(
        const platform::JsonValue& pool, int goodsid, int64_t id1, int64_t id2, int64_t id3);

    void showSelectMenu(GroupCell& sender, int goodsid, long row, int column, int64_t column_01_id,
        int64_t column_02_id, int64_t column_03_id) override;
    void showSelectMenu(GroupLandseCellTableViewCell& sender, int goodsid, long row, int column,
        int64_t column_01_id, int64_t column_02_id, int64_t column_03_id) override;
    // The screens' item-image call, which no row sends: `index` names the slot to fill, and the
    // picker offers the whole pool, unfiltered and for no particular row (the message when the
    // pool is empty). Null pointers ask for nothing.
    void xslbItemImageClick(int* index, int* goodsid) override;
    void invoiceRecordsListCellBtnClick(platform::Button& sender, const std::string& lable01,
        const std::string& lable02, const std::string& lable03, const std::string& subids,
        const std::string& goodsid, const std::string& amount) override;
    // The choice of either picker (their index types are the same integer). The choice belongs
    // to the gift the picker was opened for, found by its goods id wherever the list now holds
    // it: a list loaded again in another order while the picker was open does not move the
    // choice to another gift, and a choice whose gift is gone, or whose item the gift no longer
    // offers, is dropped.
    void transferData(const std::shared_ptr<GroupModel>& model, int64_t index) override;

private:
    LimitedGiftPicking(GiftRowOrientation orientation, std::weak_ptr<platform::ViewController> screen);

    void openPicker(int goodsid, long row, int column, int64_t id1, int64_t id2, int64_t id3);
    void presentPicker(platform::JsonValue candidates, int goodsid, long row);
    void tell(const std::string& message);
    // The select handler of the row at `index`, made for the gift `goodsid`: writes a chosen
    // item into that gift's record as the pick of the open slot, and reloads the table. A row
    // that now shows another gift drops the choice.
    void select(int index, int64_t goodsid, bool chosen, const std::shared_ptr<GroupModel>& item);
    // The position of the gift `goodsid` in the list, or -1.
    int positionOf(int64_t goodsid) const;

    GiftRowOrientation m_orientation;
    std::weak_ptr<platform::ViewController> m_screen;
    std::weak_ptr<LimitedGiftPicking> m_self;
    std::weak_ptr<platform::TableView> m_table;
    std::vector<std::shared_ptr<GroupModel>> m_gifts;
    platform::JsonValue m_pool { platform::JsonValue::array() };
    OrderHandler m_order;
    int m_slot { 0 };
    // The goods id of the gift the open picker fills a slot of (-1: none).
    int64_t m_pickGift { -1 };
};
