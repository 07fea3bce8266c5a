/*
 * Manages item choice for the three slots of each limited-time gift row. It holds the gift models,
 * wires each row's delegate and select block, and opens a portrait or landscape picker of
 * candidates taken from the pool. openPicker and xslbItemImageClick record the slot and gift in
 * m_slot and m_pickGift. transferData and select later read them to write the choice into that
 * gift's model and reload the table. Before an order callback runs, every slot must be filled.
 * Messages appear as a toast in landscape and as an alert in portrait.
 */
#include "sdk/giftstore/screens/LimitedGiftPicking.h"

#include <cstdint>

#include "platform/sys/SystemLog.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/views/AlertController.h"
#include "platform/ui/views/Toast.h"
#include "platform/ui/views/ViewController.h"
#include "sdk/giftstore/records/GiftModels.h"
#include "sdk/giftstore/records/StoreStyle.h"
#include "sdk/giftstore/screens/StorePresentation.h"

std::shared_ptr<LimitedGiftPicking> LimitedGiftPicking::create(
    GiftRowOrientation orientation, std::weak_ptr<platform::ViewController> screen)
{
    // Creating through create is required: m_self points weakly to the object, so rows, pickers
    // and closures reach it without owning it. Without it, rows and pickers get an empty delegate.
    std::shared_ptr<LimitedGiftPicking> picking(new LimitedGiftPicking(orientation, std::move(screen)));
    picking->m_self = picking;
    return picking;
}

LimitedGiftPicking::LimitedGiftPicking(
    GiftRowOrientation orientation, std::weak_ptr<platform::ViewController> screen)
    : m_orientation(orientation)
    , m_screen(std::move(screen))
{
}

void LimitedGiftPicking::setGifts(const platform::JsonValue& list)
{
    // Models are rebuilt from scratch, so item choices written into the old models are dropped.
    m_gifts.clear();
    for (const platform::JsonValue& gift : list.items())
        m_gifts.push_back(GroupModel::groupModelWithDict(gift));
}

void LimitedGiftPicking::configureRow(LimitedGiftRow& row, int index)
{
    // Only these two row classes get a delegate; any other row keeps its own.
    if (auto* portrait = dynamic_cast<GroupCell*>(&row))
        portrait->setDelegate(m_self);
    else if (auto* landscape = dynamic_cast<GroupLandseCellTableViewCell*>(&row))
        landscape->setDelegate(m_self);
    row.setTableView(m_table);
    bool known = index >= 0 && static_cast<size_t>(index) < m_gifts.size();
    // An index outside the list gives goodsid -1 and a null model. The captured goodsid lets
    // select reject the row if the list has changed since.
    int64_t goodsid = known ? m_gifts[static_cast<size_t>(index)]->goodsid().intValue() : -1;
    row.setSelectBlock([weak = m_self, index, goodsid](bool chosen, std::shared_ptr<GroupModel> item) {
        if (auto self = weak.lock())
            self->select(index, goodsid, chosen, item);
    });
    row.setModel(known ? m_gifts[static_cast<size_t>(index)] : nullptr);
}

platform::JsonValue LimitedGiftPicking::candidatesForSlot(
    const platform::JsonValue& pool, int goodsid, int64_t id1, int64_t id2, int64_t id3)
{
    platform::JsonValue candidates = platform::JsonValue::array();
    for (const platform::JsonValue& item : pool.items()) {
        // Only items under this gift's parentid can be candidates.
        if (item["parentid"].intValue() != goodsid)
            continue;
        int64_t id = item["goodsid"].intValue();
        // A zero id marks an empty slot and never excludes anything. With ids (5,0,0) and goods 5,
        // 6 and 7 under the gift, the candidates are 6 and 7.
        bool picked = (id1 != 0 && id == id1) || (id2 != 0 && id == id2) || (id3 != 0 && id == id3);
        if (!picked)
            candidates.push(item);
    }
    return candidates;
}

void LimitedGiftPicking::showSelectMenu(
    GroupCell&, int goodsid, long row, int column, int64_t id1, int64_t id2, int64_t id3)
{
    openPicker(goodsid, row, column, id1, id2, id3);
}

void LimitedGiftPicking::showSelectMenu(
    GroupLandseCellTableViewCell&, int goodsid, long row, int column, int64_t id1, int64_t id2, int64_t id3)
{
    openPicker(goodsid, row, column, id1, id2, id3);
}

void LimitedGiftPicking::openPicker(int goodsid, long row, int column, int64_t id1, int64_t id2, int64_t id3)
{
    // These are recorded before the early returns, so a picker that does open writes into this
    // slot and gift.
    m_slot = column;
    m_pickGift = goodsid;
    // Neither store says anything while it has no pool at all (its reply had no items).
    if (m_pool.size() == 0)
        return;
    platform::JsonValue candidates = candidatesForSlot(m_pool, goodsid, id1, id2, id3);
    if (candidates.size() == 0) {
        tell(kNoMoreItems);
        return;
    }
    presentPicker(std::move(candidates), goodsid, row);
}

void LimitedGiftPicking::xslbItemImageClick(int* index, int* goodsid)
{
    // Null pointers are ignored and leave the slot and gift unchanged.
    if (!index || !goodsid)
        return;
    m_slot = *index;
    m_pickGift = *goodsid;
    if (m_pool.size() == 0) {
        tell(kNoMoreItems);
        return;
    }
    // This path offers the whole pool unfiltered, uses row 0, and does show a message when the
    // pool is empty.
    presentPicker(m_pool, *goodsid, 0);
}

void LimitedGiftPicking::presentPicker(platform::JsonValue candidates, int goodsid, long row)
{
    std::shared_ptr<platform::ViewController> picker;
    if (m_orientation == GiftRowOrientation::Portrait) {
        auto portrait = std::make_shared<XslbAdditemPopViewController>();
        portrait->setIndex(row);
        portrait->setXslbItemdataArray(std::move(candidates));
        portrait->setRoot_goodsid(goodsid);
        // Each picker reaches this object only through the delegate it is given, which is its
        // portrait or landscape protocol.
        portrait->setDelegate(std::static_pointer_cast<XslbAdditemPopViewDelegate>(m_self.lock()));
        picker = portrait;
    } else {
        auto landscape = std::make_shared<XslbAdditemLandes>();
        landscape->setIndex(row);
        landscape->setXslbItemdataArray(std::move(candidates));
        landscape->setRoot_goodsid(goodsid);
        landscape->setDelegate(std::static_pointer_cast<XslbAdditemLandesDelegate>(m_self.lock()));
        picker = landscape;
    }
    giftstore::presentOverCurrentContext(picker);
}

int LimitedGiftPicking::positionOf(int64_t goodsid) const
{
    // The first gift with this goodsid wins; -1 means none matches.
    for (size_t i = 0; i < m_gifts.size(); ++i) {
        if (m_gifts[i]->goodsid().intValue() == goodsid)
            return static_cast<int>(i);
    }
    return -1;
}

void LimitedGiftPicking::transferData(const std::shared_ptr<GroupModel>& model, int64_t index)
{
    auto table = m_table.lock();
    // index is only range-checked; the target row comes from m_pickGift, not from index.
    if (!table || !model || index < 0 || index > INT32_MAX)
        return;
    // The list may have been loaded again while the picker was open: the choice goes to the
    // gift the picker was opened for, wherever it is now, and only while the gift still offers
    // the item.
    int position = positionOf(m_pickGift);
    if (position < 0)
        return;
    int64_t item = model->goodsid().intValue();
    bool offered = false;
    for (const platform::JsonValue& candidate : m_pool.items())
        offered = offered
            || (candidate["parentid"].intValue() == m_pickGift && candidate["goodsid"].intValue() == item);
    if (!offered)
        return;
    // A row that has gone from the screen drops the choice.
    auto row = std::dynamic_pointer_cast<LimitedGiftRow>(table->cellForRow({ 0, position }));
    if (row && row->selectBlock())
        row->selectBlock()(true, model);
}

void LimitedGiftPicking::select(
    int index, int64_t goodsid, bool chosen, const std::shared_ptr<GroupModel>& item)
{
    // The list may have been loaded again since the row was set up.
    if (!chosen || !item || index < 0 || static_cast<size_t>(index) >= m_gifts.size())
        return;
    // For example, if row 2 was set up for goods 40 and the reload put goods 41 there, the choice
    // is ignored.
    if (m_gifts[static_cast<size_t>(index)]->goodsid().intValue() != goodsid)
        return;
    GroupModel& gift = *m_gifts[static_cast<size_t>(index)];
    gift.setItem_goods_id(item->goodsid());
    gift.setItem_goods_ico(item->icon());
    gift.setItem_goods_name(item->goodsname());
    gift.setItem_goods_num(item->goodsnum());
    // The slot recorded when the picker opened travels with the item into the model.
    gift.setItem_goods_pooot(m_slot);
    if (auto table = m_table.lock())
        table->reloadData();
}

void LimitedGiftPicking::invoiceRecordsListCellBtnClick(platform::Button& sender, const std::string& lable01,
    const std::string& lable02, const std::string& lable03, const std::string& subids,
    const std::string& goodsid, const std::string& amount)
{
    // The portrait store counts an item that happens to be named like the placeholder as
    // chosen: only a slot that shows the placeholder and holds no item is empty. The landscape
    // store goes by the text alone.
    std::shared_ptr<const LimitedGiftRow> row = m_orientation == GiftRowOrientation::Portrait
        ? giftstore::enclosing<LimitedGiftRow>(&sender)
        : nullptr;
    const std::string* labels[] = { &lable01, &lable02, &lable03 };
    const int ids[]
        = { row ? row->s_goodsid_01() : 0, row ? row->s_goodsid_02() : 0, row ? row->s_goodsid_03() : 0 };
    for (int i = 0; i < LimitedGiftRow::kSlotCount; ++i) {
        // Slot i is empty only when its label shows the placeholder and its id is 0. The first
        // empty slot stops the order.
        if (*labels[i] == LimitedGiftRow::kEmptySlotText && ids[i] == 0) {
            tell(kThreeItemsNeeded);
            return;
        }
    }
    // Nothing happens without an order callback; it receives goodsid, amount and subids in that
    // order.
    if (m_order)
        m_order(goodsid, amount, subids);
}

void LimitedGiftPicking::tell(const std::string& message)
{
    if (m_orientation == GiftRowOrientation::Landscape) {
        // Landscape appends "！" and shows a one-second toast.
        platform::showToast(message + "！", 1);
        return;
    }
    auto screen = m_screen.lock();
    // Without a live screen, the message goes only to the log.
    if (!screen) {
        platform::systemLog("gift store: no screen for the message " + message);
        return;
    }
    auto alert = std::make_shared<platform::AlertController>("提示", message);
    alert->addAction(std::make_shared<platform::AlertAction>("取消", platform::AlertActionStyle::Default));
    // The alert has a single "取消" action, which just closes it.
    screen->presentViewController(alert, true);
}
