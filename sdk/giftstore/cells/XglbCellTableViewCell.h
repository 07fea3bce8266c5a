#pragma once

#include <memory>
#include <string>

#include "sdk/giftstore/cells/LimitedPurchaseRow.h"

// The portrait store's side of its purchase-limited rows.
class XglbCellTableViewCellDelegate {
public:
    virtual ~XglbCellTableViewCellDelegate() = default;
    // The buy tap: activity id, root goods id and amount, each in decimal.
    virtual void xglbBuyItemClick(
        const std::string& activityId, const std::string& goodsid, const std::string& aomunt)
        = 0;
};

// The purchase-limited gift row of the portrait store.
class XglbCellTableViewCell : public LimitedPurchaseRow {
public:
    explicit XglbCellTableViewCell(std::string reuseIdentifier = {});

    // The activity shown (kept, unlike the landscape row).
    const std::shared_ptr<XglbModel>& xglbmodel() const { return m_model; }
    void setXglbmodel(const std::shared_ptr<XglbModel>& model) override;

    std::shared_ptr<XglbCellTableViewCellDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<XglbCellTableViewCellDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }

protected:
    void sendBuy(
        const std::string& activityId, const std::string& goodsId, const std::string& amount) override;

private:
    std::shared_ptr<XglbModel> m_model;
    std::weak_ptr<XglbCellTableViewCellDelegate> m_delegate;
};
