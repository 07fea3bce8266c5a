/*
 * Portrait LimitedPurchaseRow that keeps the activity it is given and sends buy taps to its weakly
 * held delegate.
 */
#include "sdk/giftstore/cells/XglbCellTableViewCell.h"

XglbCellTableViewCell::XglbCellTableViewCell(std::string reuseIdentifier)
    : LimitedPurchaseRow(std::move(reuseIdentifier), GiftRowOrientation::Portrait)
{
}

void XglbCellTableViewCell::setXglbmodel(const std::shared_ptr<XglbModel>& model)
{
    // Stored first so xglbmodel() returns it.
    m_model = model;
    LimitedPurchaseRow::setXglbmodel(model);
}

void XglbCellTableViewCell::sendBuy(
    const std::string& activityId, const std::string& goodsId, const std::string& amount)
{
    // Dropped if the delegate has been released.
    if (auto delegate = m_delegate.lock())
        delegate->xglbBuyItemClick(activityId, goodsId, amount);
}
