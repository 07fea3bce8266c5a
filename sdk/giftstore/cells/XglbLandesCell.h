#pragma once

#include <memory>
#include <string>

#include "sdk/giftstore/cells/LimitedPurchaseRow.h"

// The landscape store's side of its purchase-limited rows.
class XglbLandesCellDelegate {
public:
    virtual ~XglbLandesCellDelegate() = default;
    // The buy tap: activity id, root goods id and amount, each in decimal.
    virtual void xglbBuyItemClick(
        const std::string& activityId, const std::string& goodsid, const std::string& aomunt)
        = 0;
};

// The purchase-limited gift row of the landscape store. It keeps no reference to the activity:
// it copies what it needs. Its panel and strip take the width the row has when it is made; the
// screen's constraints size the panel afterwards and move the buy button, and the time text
// follows the button, just above it.
class XglbLandesCell : public LimitedPurchaseRow {
public:
    explicit XglbLandesCell(std::string reuseIdentifier = {});

    std::shared_ptr<XglbLandesCellDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<XglbLandesCellDelegate> delegate) { m_delegate = std::move(delegate); }

protected:
    void sendBuy(
        const std::string& activityId, const std::string& goodsId, const std::string& amount) override;

private:
    std::weak_ptr<XglbLandesCellDelegate> m_delegate;
};
