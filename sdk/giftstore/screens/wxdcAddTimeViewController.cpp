/*
 * Runs the dialog that lists claim rows under two tabs, online time (1) and cumulative top-up (2),
 * together with the row cell that claims a single entry. Loading the view takes the last app
 * window, builds the panel and requests tab 1. A tab tap records the open tab in m_addOnclick and
 * requests that tab's rows, and applyTabReply stores them only while that tab is still the open
 * one. A row's button reports its value through the cell delegate, and the one-tap button claims
 * everything; both go through sendClaim, which on success requests the open tab again and posts
 * the store's notification.
 */
#include "sdk/giftstore/screens/wxdcAddTimeViewController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/sys/SystemLog.h"
#include "platform/ui/images/Image.h"
#include "platform/ui/layout/AppWindows.h"
#include "platform/ui/views/GestureRecognizer.h"
#include "platform/ui/views/Toast.h"
#include "rt2/core/LogRedaction.h"
#include "sdk/Category/UIColorAddition.h"
#include "sdk/giftstore/records/GiftStoreRequests.h"
#include "sdk/giftstore/records/RecordFields.h"
#include "sdk/giftstore/records/StoreStyle.h"
#include "sdk/giftstore/screens/StorePresentation.h"
#include "sdk/timer.h"

using platform::JsonValue;
using platform::Rect;

WxscLinkCell::WxscLinkCell(std::string reuseIdentifier)
    : platform::TableViewCell(std::move(reuseIdentifier))
{
    // The cell's parts are sized from the screen's width: on a 375-wide screen the root is 355 by
    // 40 and the title is 177.5 wide.
    double width = giftstore::screenSize().width;
    m_root_View = std::make_shared<platform::View>(Rect { 0, 0, width - 20, 40 });
    m_title_label = std::make_shared<platform::Label>(Rect { 0, 10, (width - 20) / 2, 20 });
    m_title_label->setFont(giftstore::boldFont(11));
    m_title_label->setTextColor(platform::Color::displayP3(132 / 255.0, 53 / 255.0, 21 / 255.0));
    // The button sits 170 in from the screen's width, in cell coordinates; on a 375-wide screen
    // that is x 205, 80 wide.
    m_onlistutic = std::make_shared<platform::Button>(Rect { width - 170, 10, 80, 20 });
    // The closure holds the button weakly and finds its cell from the pressed button, so when no
    // enclosing WxscLinkCell is found the tap does nothing.
    m_onlistutic->setTapAction([button = std::weak_ptr<platform::Button>(m_onlistutic)] {
        auto pressed = button.lock();
        if (auto cell = giftstore::enclosing<WxscLinkCell>(pressed.get()))
            cell->addonlickBtnOnclick();
    });

    contentView()->addSubview(m_root_View);
    m_root_View->addSubview(m_title_label);
    m_root_View->addSubview(m_onlistutic);
}

void WxscLinkCell::setMdate(std::shared_ptr<WxscAddLinkModel> model)
{
    m_Mdate = std::move(model);
    // A null record is stored, but the earlier title, value and button look stay as they were.
    if (!m_Mdate)
        return;
    m_title_label->setText(giftstore::displayText(m_Mdate->title()));
    // This stored value, not the row's position, is what a tap reports.
    m_val = m_Mdate->val();
    const char* image = "gm_store_wxsc_klq.png";
    bool claimable = true;
    // A click of 1 or 2 each shows its own image and disables the button; any other value keeps
    // the first image and leaves the button tappable.
    if (m_Mdate->click() == 1) {
        image = "gm_store_wxsc_ylq2.png";
        claimable = false;
    } else if (m_Mdate->click() == 2) {
        image = "gm_store_wxsc_wdc.png";
        claimable = false;
    }
    m_onlistutic->setBackgroundImage(platform::Image::named(image));
    m_onlistutic->setUserInteractionEnabled(claimable);
}

void WxscLinkCell::addonlickBtnOnclick()
{
    platform::systemLog(std::to_string(m_val));
    // The value is logged even when no delegate is left to receive it.
    if (auto delegate = m_delegate.lock())
        delegate->wxscLinkCell(*this, m_val);
}

wxdcAddTimeViewController::wxdcAddTimeViewController() = default;

void wxdcAddTimeViewController::viewDidLoad()
{
    platform::ViewController::viewDidLoad();
    auto windows = platform::applicationWindows();
    // With no app windows the pointer is null. It is held weakly, so requests made after the
    // window has gone pass null.
    m_window = windows.empty() ? nullptr : windows.back();
    m_mTime = &timer::sharedInstance();
    // buildView sets the open tab to 1 before this first request, so the first reply passes
    // applyTabReply's tab check.
    buildView();
    getZxhqdata();
}

void wxdcAddTimeViewController::buildView()
{
    m_addOnclick = 1;
    platform::Size screen = giftstore::screenSize();
    double width = screen.width;
    double height = screen.height;
    double panelWidth = width - 20;

    // For a 375 by 667 screen the panel is at (10, 226.75), 355 wide and 333.5 − 80 = 253.5 high.
    m_root_view = std::make_shared<platform::View>(Rect { 10, height / 4 + 60, panelWidth, height / 2 - 80 });
    giftstore::showLayerImage(*m_root_view, "gm_store_dialog_common_bg", "png");

    std::weak_ptr<platform::Responder> weakSelf = weak_from_this();
    // Wraps a member action in a closure that holds the dialog weakly; once the dialog is gone, a
    // tap does nothing.
    auto withSelf = [weakSelf](void (wxdcAddTimeViewController::*action)()) {
        return [weakSelf, action] {
            if (auto self = std::dynamic_pointer_cast<wxdcAddTimeViewController>(weakSelf.lock()))
                (self.get()->*action)();
        };
    };
    // Both tab titles share this look and become tappable, each calling its own action through
    // withSelf.
    auto tabTitle = [&](const Rect& frame, const char* text, void (wxdcAddTimeViewController::*action)()) {
        auto label = std::make_shared<platform::Label>(frame);
        label->setText(text);
        label->setFont(giftstore::boldFont(14));
        label->setTextColor(giftstore::titleColor());
        label->setTextAlignment(platform::TextAlignment::Center);
        label->setUserInteractionEnabled(true);
        label->addGestureRecognizer(
            std::make_shared<platform::TapGestureRecognizer>([tap = withSelf(action)](auto&) { tap(); }));
        return label;
    };
    // On a 355-wide panel the top-up title sits at x 147.5 and the online title at x 30, each
    // 167.5 wide.
    m_title_czgd_label = tabTitle({ panelWidth / 2 - 30, 30, panelWidth / 2 - 10, 15 }, "充值获得",
        &wxdcAddTimeViewController::labelczhd);
    m_title_zxhd_label
        = tabTitle({ 30, 30, panelWidth / 2 - 10, 15 }, "在线获得", &wxdcAddTimeViewController::labelzxhd);
    // The 2-point bars under the titles mark the open tab; the top-up bar starts hidden because
    // tab 1 opens first.
    m_title_zxhd_view = std::make_shared<platform::View>(Rect { 85, 48, 53, 2 });
    m_title_zxhd_view->setBackgroundColor(giftstore::titleColor());
    m_title_czhd_view = std::make_shared<platform::View>(Rect { panelWidth / 2 + 28, 48, 53, 2 });
    m_title_czhd_view->setBackgroundColor(giftstore::titleColor());
    m_title_czhd_view->setHidden(true);

    // On a 375 by 667 screen the table is at (30, 70) inside the panel, 295 wide and 133.5 high.
    m_mTableview = std::make_shared<platform::TableView>(Rect { 30, 70, width - 80, height / 2 - 200 });
    auto self = std::dynamic_pointer_cast<wxdcAddTimeViewController>(weakSelf.lock());
    m_mTableview->setDataSource(self);
    m_mTableview->setDelegate(self);
    m_mTableview->setSeparatorStyle(platform::SeparatorStyle::None);
    // Rows act only through their buttons; selecting a row does nothing.
    m_mTableview->setAllowsSelection(false);
    m_mTableview->setTableFooterView(std::make_shared<platform::View>(Rect {}));
    m_mTableview->setBackgroundColor(platform::Color::clear());
    m_mTableview->registerCellClass<WxscLinkCell>(kCellIdentifier);

    // The button is centred across the panel: on a 355-wide panel it is at x 88.75, 177.5 wide,
    // and at y 213.5 on a 667-high screen.
    m_onBtn
        = std::make_shared<platform::Button>(Rect { panelWidth / 4, height / 2 - 120, panelWidth / 2, 35 });
    m_onBtn->setTitle("一键领取");
    m_onBtn->setBackgroundImage(platform::Image::named("gm_resource_button_bg.png"));
    m_onBtn->titleLabel()->setFont(giftstore::boldFont(12));
    m_onBtn->setTitleColor(UIColorAddition::colorWithRed(132, 53, 21));
    m_onBtn->setTapAction(withSelf(&wxdcAddTimeViewController::yjlqOnclick));

    // The close image is given in view coordinates and added to the view above the panel. It sits
    // 15 below the panel's top, and its right edge is 10 in from the panel's right.
    m_root_back_img = std::make_shared<platform::ImageView>(Rect { width - 60, height / 4 + 75, 40, 40 });
    m_root_back_img->setImage(giftstore::bundleImage("gm_store_close", "png"));
    m_root_back_img->setUserInteractionEnabled(true);
    m_root_back_img->addGestureRecognizer(std::make_shared<platform::TapGestureRecognizer>(
        [close = withSelf(&wxdcAddTimeViewController::chose_item_Image)](auto&) { close(); }));

    m_root_view->addSubview(m_title_czgd_label);
    m_root_view->addSubview(m_title_zxhd_label);
    m_root_view->addSubview(m_title_zxhd_view);
    m_root_view->addSubview(m_title_czhd_view);
    m_root_view->addSubview(m_mTableview);
    m_root_view->addSubview(m_onBtn);
    view()->addSubview(m_root_view);
    view()->addSubview(m_root_back_img);
}

void wxdcAddTimeViewController::labelzxhd()
{
    platform::systemLog("被点击了");
    // The open tab changes before the request goes out, so a reply of the other tab that arrives
    // later is dropped by applyTabReply.
    m_addOnclick = 1;
    m_title_zxhd_view->setHidden(false);
    m_title_czhd_view->setHidden(true);
    getZxhqdata();
}

void wxdcAddTimeViewController::labelczhd()
{
    m_title_zxhd_view->setHidden(true);
    m_title_czhd_view->setHidden(false);
    // As for the online tab, m_addOnclick is 2 before the request leaves.
    m_addOnclick = 2;
    getczhdData();
}

void wxdcAddTimeViewController::yjlqOnclick()
{
    getalldata();
}

void wxdcAddTimeViewController::chose_item_Image()
{
    dismissViewController(true);
}

void wxdcAddTimeViewController::wxscLinkCell(WxscLinkCell&, long index)
{
    // The index is the row's stored value and is claimed under the field of claimTab().
    addClicknum(claimTab(), index);
}

int wxdcAddTimeViewController::onlineMinutes()
{
    int minutes = timer::sharedInstance().mnowTime() / 60;
    // Whole minutes, truncated and at least 1: 150 gives 2, and 59, 0 or any negative value give
    // 1.
    return minutes < 1 ? 1 : minutes;
}

JsonValue wxdcAddTimeViewController::commonBody() const
{
    JsonValue body = JsonValue::object();
    // Every request carries the stored server, game and role ids, a fixed act_type, and the
    // activity id only when one is set.
    giftstore::addStoredValues(body, { "server_id", "game_id", "role_id" });
    body.set("act_type", 11);
    giftstore::addIfPresent(body, "activity_id", m_activity_id);
    return body;
}

void wxdcAddTimeViewController::getZxhqdata()
{
    requestTab(1);
}

void wxdcAddTimeViewController::getczhdData()
{
    requestTab(2);
}

void wxdcAddTimeViewController::requestTab(int tab)
{
    JsonValue body = commonBody();
    body.set("online_time", std::to_string(onlineMinutes()));
    std::weak_ptr<platform::Responder> weakSelf = weak_from_this();
    giftstore::StoreRequest request { tab == 1 ? kOnlineTimePath : kCumulativeAmountPath, body };
    // The tab is captured, so each reply is applied to the tab it was requested for. Tab 1 logs
    // the whole reply before the success check, while tab 2 logs only the data of a successful
    // reply.
    giftstore::send(request, m_window.lock().get(), [weakSelf, tab](const JsonValue& reply) {
        if (tab == 1)
            platform::systemLog(redactJson(reply).serialize());
        auto data = giftstore::successfulData(reply);
        // An unsuccessful reply is dropped without any message.
        if (!data)
            return;
        if (tab == 2)
            platform::systemLog(redactJson(*data).serialize());
        // When the dialog has been freed, the reply is discarded.
        if (auto self = std::dynamic_pointer_cast<wxdcAddTimeViewController>(weakSelf.lock()))
            self->applyTabReply(tab, *data);
    });
}

void wxdcAddTimeViewController::applyTabReply(int tab, const JsonValue& data)
{
    // A closed dialog leaves its views alone, and the rows of a tab that is no longer open would
    // show (and be claimed) under the other tab's title.
    if (!giftstore::isShowing(*this) || tab != m_addOnclick)
        return;
    if (tab == 1) {
        m_wxdcLinkArray = data["online_time"];
    } else {
        // Only tab 2 updates m_sum_amount, storing the sum as a decimal string of its integer
        // value; a tab 1 reply keeps the earlier one.
        m_wxdcLinkArray = data["cumulative_amount"];
        m_sum_amount = std::to_string(data["sum_amount"].intValue());
    }
    // This records which tab the rows now shown came from.
    m_rowsTab = tab;
    m_mTableview->reloadData();
}

void wxdcAddTimeViewController::addClicknum(int tab, long cumulative)
{
    JsonValue body = commonBody();
    body.set("click_num", 1);
    // The field's name follows the tab, and the value goes through int before the string, so a row
    // value of 30 is sent as "30".
    body.set(tab == 1 ? "online_time" : "cumulative_amount", std::to_string(static_cast<int>(cumulative)));
    sendClaim(kAddClickPath, body, "--++--");
}

void wxdcAddTimeViewController::getalldata()
{
    JsonValue body = commonBody();
    if (claimTab() == 1) {
        body.set("online_time", std::to_string(onlineMinutes()));
    } else {
        // Tab 2 claims the last stored sum, or 0 when no tab 2 reply has arrived yet.
        int sum = m_sum_amount ? JsonValue(*m_sum_amount).intValue() : 0;
        body.set("cumulative_amount", std::to_string(sum));
    }
    sendClaim(kAddAllClickPath, body, "----");
}

void wxdcAddTimeViewController::sendClaim(const char* path, JsonValue body, const char* failureLogPrefix)
{
    std::weak_ptr<platform::Responder> weakSelf = weak_from_this();
    // The prefix is copied into a string so that the closure owns its own copy.
    std::string prefix = failureLogPrefix;
    giftstore::send(
        { path, std::move(body) }, m_window.lock().get(), [weakSelf, prefix](const JsonValue& reply) {
            // Every claim reply is logged in redacted form, successful or not.
            platform::systemLog("----" + redactJson(reply).serialize());
            auto self = std::dynamic_pointer_cast<wxdcAddTimeViewController>(weakSelf.lock());
            // Whether the dialog is showing is decided once per reply. A failure shows a
            // one-second toast only while the dialog is showing, but is always logged.
            bool showing = self && giftstore::isShowing(*self);
            if (!giftstore::isSuccessfulReply(reply)) {
                std::string message = giftstore::displayText(reply["msg"]);
                if (showing)
                    platform::showToast(message, 1);
                platform::systemLog(prefix + message);
                return;
            }
            if (showing)
                self->claimSucceeded();
            // The server has made the claim: the store reloads its tab even when the dialog has
            // closed in the meantime.
            platform::NotificationCenter::defaultCenter().postText(kNotificationName, kNotificationObject);
        });
}

void wxdcAddTimeViewController::claimSucceeded()
{
    // This requests the tab open now, which can differ from the claimed tab if the player switched
    // tabs during the claim.
    requestTab(m_addOnclick);
}

int wxdcAddTimeViewController::numberOfRows(platform::TableView&, int)
{
    // A tab reply without an array for its field shows no rows.
    return m_wxdcLinkArray.isArray() ? static_cast<int>(m_wxdcLinkArray.size()) : 0;
}

std::shared_ptr<platform::TableViewCell> wxdcAddTimeViewController::cellForRow(
    platform::TableView& table, const platform::IndexPath& path)
{
    auto cell = std::dynamic_pointer_cast<WxscLinkCell>(table.dequeueReusableCell(kCellIdentifier, path));
    // When the dequeued cell is not a WxscLinkCell, the table is given null.
    if (!cell)
        return nullptr;
    // Each row gets a fresh record built from its entry; row indices stay below numberOfRows.
    cell->setMdate(WxscAddLinkModel::WxscAddLinkDict(m_wxdcLinkArray[static_cast<size_t>(path.row)]));
    cell->setBackgroundColor(platform::Color::clear());
    auto self = std::dynamic_pointer_cast<wxdcAddTimeViewController>(weak_from_this().lock());
    // The delegate is set on every fill, because reused cells keep whatever was set before.
    cell->setDelegate(self);
    return cell;
}
