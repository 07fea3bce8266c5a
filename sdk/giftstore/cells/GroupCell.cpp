/*
 * The portrait limited-time row. It forwards the slot and buy taps raised by LimitedGiftRow to its
 * delegate.
 */
#include "sdk/giftstore/cells/GroupCell.h"

GroupCell::GroupCell(std::string reuseIdentifier)
    : LimitedGiftRow(std::move(reuseIdentifier), GiftRowOrientation::Portrait)
{
}

void GroupCell::sendShowSelectMenu(int goodsId, long row, int column, int64_t id1, int64_t id2, int64_t id3)
{
    // When the delegate is gone, the tap is dropped.
    if (auto delegate = m_delegate.lock())
        delegate->showSelectMenu(*this, goodsId, row, column, id1, id2, id3);
}

void GroupCell::sendBuy(platform::Button& sender, const std::string& label1, const std::string& label2,
    const std::string& label3, const std::string& subids, const std::string& goodsId,
    const std::string& amount)
{
    // The arguments are passed through unchanged, in the order LimitedGiftRow gives them.
    if (auto delegate = m_delegate.lock())
        delegate->invoiceRecordsListCellBtnClick(sender, label1, label2, label3, subids, goodsId, amount);
}
