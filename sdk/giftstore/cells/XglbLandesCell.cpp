/*
 * Landscape LimitedPurchaseRow that sends each buy tap to its delegate while that delegate still
 * lives.
 */
#include "sdk/giftstore/cells/XglbLandesCell.h"

XglbLandesCell::XglbLandesCell(std::string reuseIdentifier)
    : LimitedPurchaseRow(std::move(reuseIdentifier), GiftRowOrientation::Landscape)
{
}

void XglbLandesCell::sendBuy(
    const std::string& activityId, const std::string& goodsId, const std::string& amount)
{
    if (auto delegate = m_delegate.lock())
        delegate->xglbBuyItemClick(activityId, goodsId, amount);
}
