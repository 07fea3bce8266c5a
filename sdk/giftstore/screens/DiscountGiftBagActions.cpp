// The portrait gift store's behaviour: tabs, activity replies, the lists, buying and claiming,
// order results, the infinite-recharge countdown and tapping game, and closing.

#include <string>

#include "platform/foundation/DispatchTimer.h"
#include "platform/ui/views/Animation.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/Toast.h"
#include "sdk/Biz.h"
#include "sdk/giftstore/cells/GroupCell.h"
#include "sdk/giftstore/cells/HWProgressView.h"
#include "sdk/giftstore/cells/ItemCells.h"
#include "sdk/giftstore/records/GiftModels.h"
#include "sdk/giftstore/records/RecordFields.h"
#include "sdk/giftstore/records/StoreStyle.h"
#include "sdk/giftstore/screens/CountDownViewController.h"
#include "sdk/giftstore/screens/DiscountGiftBag.h"
#include "sdk/giftstore/screens/GetPropsViewController.h"
#include "sdk/giftstore/screens/GiftStoreFlows.h"
#include "sdk/giftstore/screens/LimitedGiftPicking.h"
#include "sdk/giftstore/screens/StorePresentation.h"
#include "sdk/giftstore/screens/wxdcAddTimeViewController.h"

using giftstore::displayText;
using platform::JsonValue;

namespace {

// Every helper here accepts null views and then does nothing.
template <typename View> void setHidden(const std::shared_ptr<View>& view, bool hidden)
{
    if (view)
        view->setHidden(hidden);
}

void setText(const std::shared_ptr<platform::Label>& label, const JsonValue& value)
{
    if (label)
        label->setText(displayText(value));
}

// Grows the view to 1.2 times its size in 0.1 s and back in 0.1 s, then runs `then`. Every
// bounce runs under a key of its own, so a quick second tap does not cut the first one's short.
void bounce(platform::View& view, std::function<void()> then)
{
    // The bounce is two chained animations. The shrink starts from the grow's stop handler and
    // runs `then` from its own. Neither handler looks at the finished flag, so `then` also runs
    // after an interrupted bounce. The continuations passed in therefore check isOpen themselves.
    platform::BasicAnimation grow("transform.scale");
    grow.fromValue = 1;
    grow.toValue = 1.2;
    grow.duration = 0.1;
    std::weak_ptr<platform::View> weak = view.sharedView();
    grow.onStop = [weak, then = std::move(then)](const platform::BasicAnimation&, bool) {
        auto target = weak.lock();
        // If the view is gone by the end of the grow, there is no shrink and `then` never runs.
        if (!target)
            return;
        platform::BasicAnimation shrink("transform.scale");
        shrink.fromValue = 1.2;
        shrink.toValue = 1;
        shrink.duration = 0.1;
        shrink.onStop = [then](const platform::BasicAnimation&, bool) { then(); };
        target->layer().addAnimation(shrink, {});
    };
    view.layer().addAnimation(grow, {});
}

} // namespace

void DiscountGiftBag::viewWillAppear(bool animated)
{
    platform::ViewController::viewWillAppear(animated);
    // Remembers that the store was presented, so viewDidDisappear can tell a dismissal from a
    // store that was never presented.
    if (presentingViewController())
        m_presented = true;
}

void DiscountGiftBag::viewDidDisappear(bool animated)
{
    platform::ViewController::viewDidDisappear(animated);
    // Dismissed by someone else than its own back image: it is closed all the same. (A
    // full-screen alert over the store makes it disappear too, but it stays presented.)
    if (m_presented && !presentingViewController() && !m_closed) {
        m_closed = true;
        stopTimers();
    }
}

// Tabs.

void DiscountGiftBag::xslbBtnOnclick()
{
    openTab(kLimitedTimeTab);
}

void DiscountGiftBag::zzlbBtnOnclick()
{
    openTab(kSponsorshipTab);
}

void DiscountGiftBag::xglbBtnOnclick()
{
    openTab(kPurchaseLimitedTab);
}

void DiscountGiftBag::wxscBtnOnclick()
{
    openTab(kInfiniteRechargeTab);
}

// The tab number is recorded first, so the reply to the request at the end passes
// requestActivity's check. For example, opening tab 3 hides the buy button, selects the first
// button (showing it unchecked) and the third, and shows the table instead of the grid.
void DiscountGiftBag::openTab(int tab)
{
    Views& v = m_views;
    m_title_itempost = tab;
    const bool recharge = tab == kInfiniteRechargeTab;
    const bool tableTab = tab == kLimitedTimeTab || tab == kPurchaseLimitedTab;
    setHidden(v.zzlb_btn_pay, tab != kSponsorshipTab);
    // The first tab's button is selected while another tab is open (its pictures are swapped).
    if (v.mInit)
        v.mInit->setSelected(tab != kLimitedTimeTab);
    if (v.mlogin)
        v.mlogin->setSelected(tab == kSponsorshipTab);
    if (v.mupRole)
        v.mupRole->setSelected(tab == kPurchaseLimitedTab);
    if (v.mGift)
        v.mGift->setSelected(recharge);
    // Tabs 1 and 3 use the table; tabs 2 and 4 use the grid.
    setHidden(v.mTableview, !tableTab);
    setHidden(v.mCollectionView, tableTab);
    if (tab == kSponsorshipTab && v.mCollectionView) {
        giftstore::showLayerImage(*v.mCollectionView, "port_gm_store_small_bg", "png");
        v.mCollectionView->setBackgroundColor(platform::Color::clear());
    }
    // The recharge tab clears the layer image, so the sponsorship background does not remain under
    // its tiles.
    if (recharge && v.mCollectionView) {
        v.mCollectionView->layer().setContents(nullptr);
        v.mCollectionView->setBackgroundColor(platform::Color::clear());
    }
    if (tab == kPurchaseLimitedTab && v.mTableview)
        v.mTableview->setBackgroundColor(platform::Color::clear());
    setHidden(v.wxsc_rig_view, !recharge);
    // Leaving the recharge tab hides only the banner here; the bar is reset to 0 just below.
    if (!recharge)
        setHidden(v.djs_bj_img, true);
    if (v.zklb_xglb_bj)
        v.zklb_xglb_bj->layer().setContents(recharge ? m_imagetow : m_image);
    setHidden(v.progressView, !recharge);
    setHidden(v.progress_bj_view, !recharge);
    if (!recharge && v.progressView)
        v.progressView->setProgress(0);
    // The list choice stays until another tab is opened. Any tab number other than 1–3 selects the
    // recharge grid.
    if (tab == kLimitedTimeTab)
        m_tableList = TableList::LimitedTime;
    else if (tab == kPurchaseLimitedTab)
        m_tableList = TableList::PurchaseLimited;
    else if (tab == kSponsorshipTab)
        m_gridList = GridList::Sponsorship;
    else
        m_gridList = GridList::InfiniteRecharge;
    // Each opening asks again, and the old rows stay on screen until the reply replaces them.
    requestActivity(tab);
}

// Activity requests and replies.

void DiscountGiftBag::getXshdData()
{
    requestActivity(kLimitedTimeTab);
}

void DiscountGiftBag::getZzlbData()
{
    requestActivity(kSponsorshipTab);
}

void DiscountGiftBag::getXglbData()
{
    requestActivity(kPurchaseLimitedTab);
}

void DiscountGiftBag::getWxscData()
{
    requestActivity(kInfiniteRechargeTab);
}

void DiscountGiftBag::requestActivity(int tab)
{
    auto type = giftstore::activityTypeOfTab(tab);
    if (!type)
        return;
    std::weak_ptr<DiscountGiftBag> weak = weakSelf();
    // An unknown tab gets no activity type and sends nothing. The callback holds the screen only
    // weakly, together with the tab it asked for.
    giftstore::send(giftstore::activityRequest(*type), window().get(), [weak, tab](const JsonValue& reply) {
        auto screen = weak.lock();
        // A reply for a tab the player has left would fill that tab's lists under another
        // tab's title: it is dropped, and the tab asks again when it is opened.
        if (!screen || !screen->isOpen() || screen->m_title_itempost != tab)
            return;
        screen->applyActivityReply(tab, reply);
    });
}

void DiscountGiftBag::applyActivityReply(int tab, const JsonValue& reply)
{
    Views& v = m_views;
    auto data = giftstore::successfulData(reply);
    // On a failed reply the stored lists stay as they were. Reloading the recharge grid therefore
    // shows the tiles it held before.
    if (!data) {
        // The tab's own header, never the one of the tab before, and the server's reason.
        setText(v.zklb_title_label, JsonValue(giftstore::tabName(tab)));
        setText(v.xslb_info_label, JsonValue(""));
        giftstore::showRefusal(reply);
        setHidden(v.mGiftRig, true);
        if (tab == kPurchaseLimitedTab || tab == kLimitedTimeTab)
            setHidden(v.mTableview, true);
        if (tab == kInfiniteRechargeTab && v.mCollectionView)
            v.mCollectionView->reloadData();
        return;
    }
    switch (tab) {
    case kLimitedTimeTab:
        applyLimitedTime(*data);
        break;
    case kSponsorshipTab:
        applySponsorship(*data);
        break;
    case kPurchaseLimitedTab:
        applyPurchaseLimited(*data);
        break;
    case kInfiniteRechargeTab:
        applyInfiniteRecharge(*data);
        break;
    default:
        break;
    }
}

// The activity id is kept for orderLimitedTimeGift. The rows and the item pool go to the picking
// object, which the table asks for its rows.
void DiscountGiftBag::applyLimitedTime(const JsonValue& data)
{
    Views& v = m_views;
    auto activity = giftstore::readLimitedTimeActivity(data);
    setHidden(v.mTableview, false);
    setText(v.zklb_title_label, activity.headtitle);
    setText(v.xslb_info_label, activity.intro);
    m_hasgift = activity.hasgift;
    m_xslb_activity_id = activity.activityid;
    showGiftBox();
    m_picking->setGifts(activity.rootlist);
    m_picking->setItemPool(activity.sublist);
    if (v.mTableview)
        v.mTableview->reloadData();
}

void DiscountGiftBag::applySponsorship(const JsonValue& data)
{
    Views& v = m_views;
    auto activity = giftstore::readSponsorshipActivity(data);
    setText(v.zklb_title_label, activity.headtitle);
    setText(v.xslb_info_label, activity.intro);
    m_hasgift = activity.hasgift;
    showGiftBox();
    // The activity id is replaced on every reply, even when the reply has no gift.
    m_zz_lb_activityid = activity.activityid;
    // Without its gift the reply leaves the goods id, the price and the button as they were.
    if (activity.gift) {
        m_zzlb_goodsid_pay = activity.gift->goodsid;
        m_zz_price = activity.gift->price;
        auto state = giftstore::sponsorshipButtonState(
            GiftRowOrientation::Portrait, activity.gift->isbuy, activity.gift->isreceive);
        // With no state, m_zzlb_is_pay keeps its old value. zzlbOnclick uses that value to choose
        // between claiming (3) and ordering (1).
        if (state) {
            m_zzlb_is_pay = state->isPay;
            if (v.zzlb_btn_pay) {
                v.zzlb_btn_pay->setTitle(state->title);
                v.zzlb_btn_pay->setEnabled(state->enabled);
            }
        }
    }
    // The buy button is shown whether or not the reply carried a gift.
    setHidden(v.zzlb_btn_pay, false);
    m_zzlbItemdataArray = activity.sublist;
    if (v.mCollectionView)
        v.mCollectionView->reloadData();
}

void DiscountGiftBag::applyPurchaseLimited(const JsonValue& data)
{
    Views& v = m_views;
    auto activity = giftstore::readPurchaseLimitedActivity(data);
    setHidden(v.mTableview, false);
    setText(v.zklb_title_label, activity.name);
    setText(v.xslb_info_label, activity.intro);
    // numberOfRows and cellForRow read this list while the table shows the purchase-limited list.
    m_xglbmdataArray = activity.activityList;
    m_hasgift = activity.hasgift;
    showGiftBox();
    if (v.mTableview)
        v.mTableview->reloadData();
}

void DiscountGiftBag::applyInfiniteRecharge(const JsonValue& data)
{
    Views& v = m_views;
    auto activity = giftstore::readInfiniteRechargeActivity(data);
    m_mActivity_id = activity.activityId;
    m_hasgift = activity.hasgift;
    showGiftBox();
    m_wxscdataArray = activity.show;
    // This tab's header is fixed text; the counter takes the reply's click count, and counterValue
    // later parses it back.
    setText(v.zklb_title_label, "无限刷充");
    setText(v.xslb_info_label, activity.intro);
    if (v.wxsc_t_num)
        v.wxsc_t_num->setText(activity.clickNum);
    if (v.mCollectionView)
        v.mCollectionView->reloadData();
}

void DiscountGiftBag::showGiftBox()
{
    auto& box = m_views.mGiftRig;
    if (!box)
        return;
    box->setHidden(false);
    // The look chosen from m_hasgift decides the image and the clipping; the box is shown on every
    // successful reply.
    giftstore::GiftBoxLook look = giftstore::giftBoxLook(m_hasgift);
    box->setImage(platform::Image::named(look.image));
    box->setClipsToBounds(look.clipsToBounds);
}

// The list and the grid.

int DiscountGiftBag::numberOfRows(platform::TableView& table, int)
{
    // Only this screen's table is answered; any other table gets 0 rows and no fixed height.
    if (&table != m_views.mTableview.get())
        return 0;
    if (m_tableList == TableList::LimitedTime)
        return static_cast<int>(m_picking->gifts().size());
    return static_cast<int>(m_xglbmdataArray.size());
}

std::optional<double> DiscountGiftBag::heightForRow(platform::TableView& table, const platform::IndexPath&)
{
    if (&table != m_views.mTableview.get())
        return std::nullopt;
    // Limited-time rows are 110 points tall and purchase-limited rows 140.
    return m_tableList == TableList::LimitedTime ? 110 : 140;
}

std::shared_ptr<platform::TableViewCell> DiscountGiftBag::cellForRow(
    platform::TableView& table, const platform::IndexPath& path)
{
    if (&table != m_views.mTableview.get())
        return nullptr;
    if (m_tableList == TableList::LimitedTime) {
        // A cell of another class casts to null and is returned unconfigured as null.
        auto row = std::dynamic_pointer_cast<GroupCell>(table.dequeueReusableCell("mGroupCell", path));
        if (row)
            m_picking->configureRow(*row, path.row);
        return row;
    }
    auto row = std::dynamic_pointer_cast<XglbCellTableViewCell>(table.dequeueReusableCell("xglbCell", path));
    // An out-of-range row returns the dequeued cell unconfigured.
    if (!row || path.row < 0 || static_cast<size_t>(path.row) >= m_xglbmdataArray.size())
        return row;
    const JsonValue& activity = m_xglbmdataArray[static_cast<size_t>(path.row)];
    // Only the last configured cell is remembered, and only weakly.
    m_mxglbCell = row;
    row->setBackgroundColor(platform::Color::clear());
    row->setCollectionViewOffsetX(0);
    row->setXglbmodel(XglbModel::XglbWithDict(activity));
    // A buy in the row comes back to xglbBuyItemClick.
    row->setDelegate(std::weak_ptr<XglbCellTableViewCellDelegate>(
        std::static_pointer_cast<DiscountGiftBag>(shared_from_this())));
    row->setItemmodel(activity["goods_list"]);
    return row;
}

int DiscountGiftBag::numberOfItems(platform::CollectionView& collection, int)
{
    if (&collection != m_views.mCollectionView.get())
        return 0;
    const JsonValue& list = m_gridList == GridList::Sponsorship ? m_zzlbItemdataArray : m_wxscdataArray;
    return static_cast<int>(list.size());
}

std::shared_ptr<platform::CollectionViewCell> DiscountGiftBag::cellForItem(
    platform::CollectionView& collection, const platform::IndexPath& path)
{
    // A negative item index, or another collection view, gets no cell.
    if (&collection != m_views.mCollectionView.get() || path.item() < 0)
        return nullptr;
    const auto index = static_cast<size_t>(path.item());
    if (m_gridList == GridList::Sponsorship) {
        auto cell = std::dynamic_pointer_cast<ZzlbCell>(collection.dequeueReusableCell("ZZLBCELL", path));
        if (cell && index < m_zzlbItemdataArray.size())
            cell->setZzlbmodel(GroupModel::groupModelWithDict(m_zzlbItemdataArray[index]));
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<WxscCell>(collection.dequeueReusableCell("WXSCELL", path));
    if (cell && index < m_wxscdataArray.size())
        cell->setMWxscModel(WxscModel::WxscDict(m_wxscdataArray[index]));
    return cell;
}

void DiscountGiftBag::didSelectItem(platform::CollectionView& collection, const platform::IndexPath& path)
{
    // Taps count only on the recharge tab while the grid shows its list and the index is in range.
    if (&collection != m_views.mCollectionView.get() || m_title_itempost != kInfiniteRechargeTab
        || m_gridList != GridList::InfiniteRecharge || path.item() < 0
        || static_cast<size_t>(path.item()) >= m_wxscdataArray.size())
        return;
    auto tile = WxscModel::WxscDict(m_wxscdataArray[static_cast<size_t>(path.item())]);
    auto cell = collection.cellForItem(path);
    // A tile reacts only when its click flag is 1 and the grid returns a cell for it.
    if (tile->click() != 1 || !cell)
        return;
    // The tile id is sent later with the tap count in the props dialog.
    m_click_id = std::to_string(tile->id());
    std::weak_ptr<DiscountGiftBag> weak = weakSelf();
    bounce(*cell, [weak] {
        auto screen = weak.lock();
        if (!screen || !screen->isOpen())
            return;
        // After the bounce, the choice depends on the counter and the phase. A counter of 0 opens
        // the add-time dialog. A counter of 3 in the idle phase opens the countdown dialog. In the
        // tapping phase the tap counts. Phase 5 does nothing.
        if (screen->counterValue() < 1) {
            screen->towxdc();
        } else if (screen->m_mWxdcPost == kIdle) {
            auto dialog = std::make_shared<CountDownViewController>();
            dialog->setDelegate(std::weak_ptr<CountDownDelegate>(screen));
            giftstore::presentOverCurrentContext(dialog);
        } else if (screen->m_mWxdcPost == kTapping) {
            screen->bjbtn();
        }
    });
}

// Buying and claiming.

void DiscountGiftBag::orderLimitedTimeGift(
    const std::string& goodsid, const std::string& amount, const std::string& subids)
{
    // The payment starts from the order's reply, after the store has closed.
    Biz::sharedInstance().doGiftorider(m_xslb_activity_id, goodsid, amount, subids, window().get(),
        [](const JsonValue& reply) { Biz::sharedInstance().giftPay(reply); }, {});
    // The store closes right away; the order and payment run without it.
    close();
}

void DiscountGiftBag::xglbBuyItemClick(
    const std::string& activityId, const std::string& goodsid, const std::string& aomunt)
{
    // A purchase-limited order carries no sub-ids and closes the store the same way.
    Biz::sharedInstance().doGiftorider(activityId, goodsid, aomunt, "", window().get(),
        [](const JsonValue& reply) { Biz::sharedInstance().giftPay(reply); }, {});
    close();
}

void DiscountGiftBag::zzlbOnclick()
{
    if (m_zzlb_is_pay == 3) {
        claimSponsorshipGift();
        return;
    }
    // Any value other than 3 or 1 leaves the button without effect.
    if (m_zzlb_is_pay != 1)
        return;
    std::weak_ptr<DiscountGiftBag> weak = weakSelf();
    giftstore::orderSponsorshipGift(
        m_zz_lb_activityid, m_zzlb_goodsid_pay, m_zz_price, window().get(), [weak](const JsonValue& reply) {
            // The order is on the server: it is paid for as the other gifts' orders are, also
            // when the player closed the store meanwhile. Only a free gift needs the screen,
            // to claim it and show what came.
            auto screen = weak.lock();
            // Whether the screen is open is checked once; both branches use that answer.
            bool open = screen && screen->isOpen();
            if (giftstore::orderCameFree(reply)) {
                if (open)
                    screen->claimSponsorshipGift();
                return;
            }
            // The store closes only if it is still open, so an already-closed store is not
            // dismissed again.
            Biz::sharedInstance().giftPay(reply);
            if (open)
                screen->close();
        });
}

void DiscountGiftBag::claimSponsorshipGift()
{
    std::weak_ptr<DiscountGiftBag> weak = weakSelf();
    giftstore::send(
        giftstore::receiveGiftRequest(m_zz_lb_activityid), window().get(), [weak](const JsonValue& reply) {
            if (auto screen = weak.lock())
                screen->claimed(reply);
        });
}

void DiscountGiftBag::rightgiftOnclick()
{
    // The claim is for the open tab's activity type; a tab without one sends nothing.
    if (auto type = giftstore::activityTypeOfTab(m_title_itempost))
        receiveFreeGift(*type);
}

void DiscountGiftBag::receiveFreeGift(giftstore::ActivityType type)
{
    std::weak_ptr<DiscountGiftBag> weak = weakSelf();
    giftstore::send(giftstore::receiveFreeGiftRequest(type), window().get(), [weak](const JsonValue& reply) {
        if (auto screen = weak.lock())
            screen->claimed(reply);
    });
}

void DiscountGiftBag::claimed(const JsonValue& reply)
{
    // A closed store or a failed reply shows nothing.
    if (!isOpen())
        return;
    auto data = giftstore::successfulData(reply);
    if (!data)
        return;
    m_PopDateArray = giftstore::claimedGoods(*data);
    toPop();
}

void DiscountGiftBag::toPop()
{
    // The popup has type 1 and the screen as its delegate; its transfer call comes back to
    // poptransferData.
    auto popup = std::make_shared<PopDialog>();
    popup->setItemdataArray(m_PopDateArray);
    popup->setType(1);
    popup->setDelegate(
        std::weak_ptr<PopDialogDelegate>(std::static_pointer_cast<DiscountGiftBag>(shared_from_this())));
    giftstore::presentOverCurrentContext(popup);
}

void DiscountGiftBag::poptransferData(const std::string&)
{
    // After a reward popup, the open tab asks for its activity again.
    if (isOpen())
        requestActivity(m_title_itempost);
}

void DiscountGiftBag::creatOrderCallBack(const platform::Notification& notification)
{
    if (!isOpen()
        || giftstore::readOrderResult(notification.userInfo) == giftstore::OrderResult::PaymentFailed)
        return;
    // After a payment that did not fail, tab 1 shows the toast and then reloads. Tab 3 reloads and
    // then shows the toast. Tab 2 only reloads. Tab 4 does nothing.
    switch (m_title_itempost) {
    case kLimitedTimeTab:
        platform::showToast(kPurchaseToast, 1.0);
        getXshdData();
        break;
    case kSponsorshipTab:
        getZzlbData();
        break;
    case kPurchaseLimitedTab:
        getXglbData();
        platform::showToast(kPurchaseToast, 1.0);
        break;
    default:
        break;
    }
}

// The infinite-recharge tab.

int DiscountGiftBag::counterValue() const
{
    // The counter is read from the label's text; with no label it counts as 0.
    return m_views.wxsc_t_num ? giftstore::int32Value(JsonValue(m_views.wxsc_t_num->text())) : 0;
}

void DiscountGiftBag::wxdcaddtiemImage()
{
    towxdc();
}

void DiscountGiftBag::towxdc()
{
    // The add-time dialog gets the recharge activity id. Its notification later reloads the tab
    // through wxdcnotification.
    auto dialog = std::make_shared<wxdcAddTimeViewController>();
    dialog->setActivity_id(m_mActivity_id);
    giftstore::presentOverCurrentContext(dialog);
}

void DiscountGiftBag::wxdcnotification(const platform::Notification& notification)
{
    if (!isOpen())
        return;
    // Only the add-time and props dialogs' objects trigger a reload of the recharge tab.
    if (notification.objectText == wxdcAddTimeViewController::kNotificationObject
        || notification.objectText == GetPropsViewController::kNotificationObject)
        getWxscData();
}

void DiscountGiftBag::countdownClick(int)
{
    if (!isOpen())
        return;
    // With no count left, the add-time dialog opens instead of the countdown.
    if (counterValue() < 1)
        towxdc();
    else
        startCountdown();
}

void DiscountGiftBag::startCountdown()
{
    if (m_countdownTimer)
        m_countdownTimer->cancel();
    // Seven ticks are budgeted. With left 7 down to 2, the ticks show images gm_store_wxsc_0 to
    // gm_store_wxsc_5. At left 1 the tapping period starts, and at left 0 the timer cancels
    // itself.
    m_countdownLeft = 7;
    std::weak_ptr<DiscountGiftBag> weak = weakSelf();
    m_countdownTimer = platform::DispatchTimerSource::create();
    m_countdownTimer->setTimer(0, 1, 1);
    m_countdownTimer->setEventHandler([weak] {
        if (auto screen = weak.lock())
            screen->countdownTick();
    });
    m_countdownTimer->resume();
}

void DiscountGiftBag::countdownTick()
{
    Views& v = m_views;
    const int left = m_countdownLeft;
    // The eighth tick only cancels the timer.
    if (left <= 0) {
        m_countdownTimer->cancel();
        return;
    }
    setHidden(v.djs_img, false);
    setHidden(v.progressView, false);
    if (left >= 2) {
        // During the images the phase is 5, so tile taps do nothing until tapping starts.
        m_mWxdcPost = kCountingOrDone;
        if (v.djs_img)
            v.djs_img->setImage(platform::Image::named("gm_store_wxsc_" + std::to_string(7 - left) + ".png"));
    } else {
        m_mWxdcPost = kTapping;
        setHidden(v.djs_img, true);
        startTappingPeriod();
    }
    m_countdownLeft = left - 1;
}

void DiscountGiftBag::startTappingPeriod()
{
    if (m_tappingTimer)
        m_tappingTimer->cancel();
    // The first five ticks count m_tappingLeft from 5 down to 0, and the sixth tick ends the
    // period.
    m_tappingLeft = 5;
    std::weak_ptr<DiscountGiftBag> weak = weakSelf();
    m_tappingTimer = platform::DispatchTimerSource::create();
    m_tappingTimer->setTimer(0, 1, 0);
    m_tappingTimer->setEventHandler([weak] {
        if (auto screen = weak.lock())
            screen->tappingTick();
    });
    m_tappingTimer->resume();
}

void DiscountGiftBag::tappingTick()
{
    if (m_tappingLeft > 0) {
        --m_tappingLeft;
        return;
    }
    // The end resets and hides the bar and the banner and sets the phase back to 5 so that further
    // taps are ignored. It then shows the props dialog with the tap count, and resets the count
    // only after passing it on as text.
    m_tappingTimer->cancel();
    Views& v = m_views;
    if (v.progressView)
        v.progressView->setProgress(0);
    setHidden(v.djs_bj_img, true);
    setHidden(v.progressView, true);
    m_mWxdcPost = kCountingOrDone;
    auto dialog = std::make_shared<GetPropsViewController>();
    dialog->setActivity_id(m_mActivity_id);
    dialog->setClick_id(m_click_id);
    dialog->setClick_num(std::to_string(m_monclikc_num));
    giftstore::presentOverCurrentContext(dialog);
    m_monclikc_num = 0;
}

void DiscountGiftBag::bjbtn()
{
    auto& banner = m_views.djs_bj_img;
    std::weak_ptr<DiscountGiftBag> weak = weakSelf();
    // Each counted tap adds 1 to the count and 0.02 to the bar; 10 taps raise it by 0.2.
    auto count = [weak] {
        auto screen = weak.lock();
        if (!screen || !screen->isOpen())
            return;
        ++screen->m_monclikc_num;
        if (auto& bar = screen->m_views.progressView)
            bar->setProgress(bar->progress() + 0.02);
    };
    // Without a banner the tap counts at once, with no bounce.
    if (!banner) {
        count();
        return;
    }
    banner->setHidden(false);
    bounce(*banner, count);
}

bool DiscountGiftBag::hasRunningTimer() const
{
    // A timer counts as running when it exists and has not been cancelled.
    return (m_countdownTimer && !m_countdownTimer->isCancelled())
        || (m_tappingTimer && !m_tappingTimer->isCancelled());
}

void DiscountGiftBag::stopTimers()
{
    if (m_countdownTimer)
        m_countdownTimer->cancel();
    if (m_tappingTimer)
        m_tappingTimer->cancel();
    // The bounces' continuations find the store closed; the animations go with them.
    if (m_views.djs_bj_img)
        m_views.djs_bj_img->layer().removeAllAnimations();
    if (m_views.mCollectionView) {
        for (const auto& cell : m_views.mCollectionView->visibleCells())
            cell->layer().removeAllAnimations();
    }
}

// Closing.

void DiscountGiftBag::choseImage()
{
    close();
}

void DiscountGiftBag::close()
{
    // m_closed is set before anything else, so replies, notifications and bounce continuations
    // that arrive later stop at their isOpen checks.
    m_closed = true;
    stopTimers();
    std::shared_ptr<platform::ViewController> bottom
        = std::static_pointer_cast<platform::ViewController>(shared_from_this());
    // The walk climbs to the first controller that has no presenter. For a chain of app
    // controller, store and popup, that is the app controller, and the dismissal is asked of it.
    while (auto presenter = bottom->presentingViewController())
        bottom = presenter;
    bottom->dismissViewController(true);
}
