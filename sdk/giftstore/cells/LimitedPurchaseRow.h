#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/ui/lists/TableView.h"
#include "sdk/giftstore/records/GiftRowLooks.h"

namespace platform {
class Button;
class CollectionView;
class Label;
class View;
} // namespace platform

class XglbModel;

// What the two purchase-limited gift rows share (the portrait `XglbCellTableViewCell` and the
// landscape `XglbLandesCell`): a headline banner, a horizontally scrolling strip of the gift's
// items (`XglbItemColl`), the time left until the activity ends and a buy button that hands the
// activity id, the gift's goods id and its price to the screen.
//
// The time left is written once per model: no timer updates it. The strip goes back to
// `collectionViewOffsetX` on every model, which the screen sets to 0 just before.
class LimitedPurchaseRow : public platform::TableViewCell {
public:
    ~LimitedPurchaseRow() override;

    // Shows an activity: copies its ids and amount, writes the time left, restores the strip's
    // offset and shows the headline.
    virtual void setXglbmodel(const std::shared_ptr<XglbModel>& model);

    // The gift's items as the server sent them ("goods_list": an array of item objects). The
    // strip loads again when they change, so that a reused row never shows another gift's items.
    const platform::JsonValue& itemmodel() const { return m_items; }
    void setItemmodel(platform::JsonValue items);

    double collectionViewOffsetX() const { return m_offsetX; }
    void setCollectionViewOffsetX(double offset) { m_offsetX = offset; }

    int xglb_activity_id() const { return m_activityId; }
    int xglb_goods_id() const { return m_goodsId; }
    int xglb_aomunt() const { return m_amount; }

    const std::shared_ptr<platform::View>& backView() const { return m_backView; }
    const std::shared_ptr<platform::View>& title_bg_View() const { return m_titleBackground; }
    const std::shared_ptr<platform::Label>& title_label() const { return m_title; }
    const std::shared_ptr<platform::CollectionView>& collectionView() const { return m_strip; }
    const std::shared_ptr<platform::Label>& end_time() const { return m_endTime; }
    const std::shared_ptr<platform::Button>& Btnpay() const { return m_buyButton; }

    // The buy button's action.
    void xglbBtnOnclick();

    // The time-left text of an end time and a current time, both decimal texts.
    static std::string getHour(const std::string& endTime, const std::string& systemTime);
    // The device clock as whole seconds since 1970 times 1000.
    static int64_t getNowTimeTimestamp3();

protected:
    LimitedPurchaseRow(std::string reuseIdentifier, GiftRowOrientation orientation);

    virtual void sendBuy(const std::string& activityId, const std::string& goodsId, const std::string& amount)
        = 0;

private:
    class Strip;

    void setUI(GiftRowOrientation orientation);
    void setUILayout(GiftRowOrientation orientation);

    platform::JsonValue m_items;
    double m_offsetX { 0 };
    int m_activityId { 0 };
    int m_goodsId { 0 };
    int m_amount { 0 };
    std::shared_ptr<platform::View> m_backView;
    std::shared_ptr<platform::View> m_titleBackground;
    std::shared_ptr<platform::Label> m_title;
    std::shared_ptr<platform::CollectionView> m_strip;
    // The strip's data source and delegate; the strip holds it weakly, the row owns it.
    std::shared_ptr<Strip> m_stripSource;
    std::shared_ptr<platform::Label> m_endTime;
    std::shared_ptr<platform::Button> m_buyButton;
};
