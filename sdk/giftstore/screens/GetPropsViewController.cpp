/*
 * Builds a dialog in the middle of the screen, sends the set activity id, click id and click count
 * to the server once per view load, and writes the reply's amount into its label. Both the close
 * image's tap and the reply handler hold the controller weakly. A closed dialog therefore leaves
 * its views alone, but a successful reply still posts the store notification.
 */
#include "sdk/giftstore/screens/GetPropsViewController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/sys/SystemLog.h"
#include "platform/ui/images/Image.h"
#include "platform/ui/layout/AppWindows.h"
#include "platform/ui/views/GestureRecognizer.h"
#include "rt2/core/LogRedaction.h"
#include "sdk/giftstore/records/GiftStoreRequests.h"
#include "sdk/giftstore/records/RecordFields.h"
#include "sdk/giftstore/records/StoreStyle.h"
#include "sdk/giftstore/screens/StorePresentation.h"

using platform::JsonValue;

void GetPropsViewController::viewDidLoad()
{
    platform::ViewController::viewDidLoad();
    auto windows = platform::applicationWindows();
    // The request reads this window later; with no application windows it stays null, and the
    // request gets a null view.
    m_window = windows.empty() ? nullptr : windows.back();

    // The geometry is computed in single precision, as the dialog always has been.
    platform::Size screen = giftstore::screenSize();
    float width = static_cast<float>(screen.width);
    float height = static_cast<float>(screen.height);
    // Worked example for a 400×800 screen: dialogWidth 380, dialogHeight 280, dialogX 10, dialogY
    // 260. The root view's rect is then {20, 210, 360, 400} and the close image sits at {330,
    // 210}.
    float dialogWidth = width - 20;
    float dialogHeight = height / 2 - 120;
    float dialogX = width / 2 - dialogWidth / 2;
    float dialogY = height / 2 - dialogHeight / 2;

    m_root_view = std::make_shared<platform::View>(
        platform::Rect { dialogX + 10, dialogY - 50, dialogWidth - 20, height / 2 });
    giftstore::showLayerImage(*m_root_view, "gm_store_wxsc_dialog_bg", "png");

    // The close image goes on the controller's own view after the root view, not inside it.
    m_root_back_img
        = std::make_shared<platform::ImageView>(platform::Rect { dialogWidth - 50, dialogY - 50, 30, 30 });
    m_root_back_img->setImage(platform::Image::named("gm_store_wxsc_dialog_close.png"));
    m_root_back_img->setUserInteractionEnabled(true);
    // A weak capture keeps the controller → image → recognizer → closure chain from owning the
    // controller.
    std::weak_ptr<platform::Responder> weakSelf = weak_from_this();
    m_root_back_img->addGestureRecognizer(std::make_shared<platform::TapGestureRecognizer>([weakSelf](auto&) {
        if (auto self = std::dynamic_pointer_cast<GetPropsViewController>(weakSelf.lock()))
            self->chose_item_Image();
    }));

    m_display_goods_num = std::make_shared<platform::Label>(
        platform::Rect { dialogX + 40, dialogY - 30, dialogWidth - 80, 20 });
    m_display_goods_num->setTextColor(platform::Color::white());
    m_display_goods_num->setTextAlignment(platform::TextAlignment::Center);
    m_display_goods_num->setFont(giftstore::boldFont(22));

    view()->addSubview(m_root_view);
    view()->addSubview(m_root_back_img);
    m_root_view->addSubview(m_display_goods_num);
    // Sent last, once the label exists for showReply to fill.
    getData();
}

void GetPropsViewController::getData()
{
    auto request = giftstore::useInfinitePayActivityClickRequest(m_activity_id, m_click_id, m_click_num);
    std::weak_ptr<platform::Responder> weakSelf = weak_from_this();
    giftstore::send(request, m_window.lock().get(), [weakSelf](const JsonValue& reply) {
        // The reply is logged only after redaction.
        platform::systemLog("respontobject ===" + redactJson(reply).serialize());
        auto data = giftstore::successfulData(reply);
        // An unsuccessful reply shows nothing and posts no notification.
        if (!data)
            return;
        // A dialog closed before its reply leaves its views alone; the claim itself was made
        // on the server, so the store still hears of it.
        auto self = std::dynamic_pointer_cast<GetPropsViewController>(weakSelf.lock());
        if (self && giftstore::isShowing(*self))
            self->showReply(*data);
        // Posted whether or not the dialog is still showing.
        platform::NotificationCenter::defaultCenter().postText(kNotificationName, kNotificationObject);
    });
}

void GetPropsViewController::showReply(const JsonValue& data)
{
    std::string amount = giftstore::displayText(data["display_goods_num"]);
    // An empty amount stays empty without the suffix; "30" becomes "30元".
    m_display_goods_num->setText(amount.empty() ? amount : amount + "元");
}

void GetPropsViewController::chose_item_Image()
{
    dismissViewController(true);
}
