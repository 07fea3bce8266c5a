/*
 * Builds and runs a reminder dialog: a background panel in the middle of the screen holds a title,
 * a wrapping message and two buttons, and a close image sits over the panel's top-right corner.
 * The views are made in viewDidLoad, so the header's getters return null until the view has
 * loaded. Taps reach the controller through weak references, so a controller that is already gone
 * ignores them. The confirm button notifies the delegate, if it still exists, and dismisses;
 * cancel and the close image only dismiss.
 */
#include "sdk/giftstore/screens/CountDownViewController.h"

#include "platform/ui/images/Image.h"
#include "platform/ui/views/GestureRecognizer.h"
#include "sdk/Category/UIColorAddition.h"
#include "sdk/giftstore/records/StoreStyle.h"

using platform::Rect;

namespace {

// Both dialog buttons share this background, bold 12-point font and title colour; only the frame
// and the title differ.
std::shared_ptr<platform::Button> dialogButton(const Rect& frame, const char* title)
{
    auto button = std::make_shared<platform::Button>(frame);
    button->setTitle(title);
    button->setBackgroundImage(platform::Image::named("gm_resource_button_bg.png"));
    button->titleLabel()->setFont(giftstore::boldFont(12));
    button->setTitleColor(UIColorAddition::colorWithRed(132, 53, 21));
    return button;
}

} // namespace

void CountDownViewController::viewDidLoad()
{
    platform::ViewController::viewDidLoad();
    platform::Size screen = giftstore::screenSize();
    double width = screen.width;
    double height = screen.height;

    // The panel has a 10-point margin on each side; on a 375×812 screen it lands at (10, 263) and
    // is 355×326.
    m_root_view = std::make_shared<platform::View>(Rect { 10, height / 4 + 60, width - 20, height / 2 - 80 });
    giftstore::showLayerImage(*m_root_view, "gm_store_dialog_common_bg", "png");

    // Button frames are relative to the panel; with height 812 the buttons start at y 276 inside
    // the 326-high panel, so their 35-point height ends 15 points above its bottom.
    m_btn_determine = dialogButton({ 45, height / 2 - 130, 100, 35 }, "确定");
    m_title_label = std::make_shared<platform::Label>(Rect { 0, 30, width - 20, 15 });
    m_title_label->setText("温馨提示");
    m_title_label->setFont(giftstore::boldFont(14));
    m_title_label->setTextColor(giftstore::titleColor());
    m_title_label->setTextAlignment(platform::TextAlignment::Center);
    m_btn_cancel = dialogButton({ width - 170, height / 2 - 130, 100, 35 }, "取消");
    m_content_label = std::make_shared<platform::Label>(Rect { 25, 80, width - 70, 70 });
    m_content_label->setText("倒计时5秒之后，点击充值档位，确认是否充值");
    m_content_label->setTextColor(giftstore::titleColor());
    m_content_label->setTextAlignment(platform::TextAlignment::Center);
    m_content_label->setLineBreakMode(platform::LineBreakMode::CharWrapping);
    m_content_label->setNumberOfLines(0);

    // This frame is in the controller's view, not the panel: x = width − 60 and y = height/4 + 75
    // put the 40-point image just inside the panel's top-right corner.
    m_root_back_img = std::make_shared<platform::ImageView>(Rect { width - 60, height / 4 + 75, 40, 40 });
    m_root_back_img->setImage(giftstore::bundleImage("gm_store_close", "png"));
    m_root_back_img->setUserInteractionEnabled(true);

    // weak_from_this is empty unless a shared_ptr owns the controller, and in that case every tap
    // action finds nothing to call.
    std::weak_ptr<platform::Responder> weakSelf = weak_from_this();
    // Wraps a member function in a callable that holds only the weak pointer, so the buttons never
    // keep the controller alive.
    auto withSelf = [weakSelf](void (CountDownViewController::*action)()) {
        return [weakSelf, action] {
            if (auto self = std::dynamic_pointer_cast<CountDownViewController>(weakSelf.lock()))
                (self.get()->*action)();
        };
    };
    m_btn_determine->setTapAction(withSelf(&CountDownViewController::determineBtnOnclick));
    m_btn_cancel->setTapAction(withSelf(&CountDownViewController::cancelOnclick));
    m_root_back_img->addGestureRecognizer(std::make_shared<platform::TapGestureRecognizer>(
        [close = withSelf(&CountDownViewController::chose_item_Image)](auto&) { close(); }));

    // Views added later draw on top, so the close image, added last to the root view, covers the
    // panel's corner.
    m_root_view->addSubview(m_btn_determine);
    m_root_view->addSubview(m_title_label);
    m_root_view->addSubview(m_btn_cancel);
    m_root_view->addSubview(m_content_label);
    view()->addSubview(m_root_view);
    view()->addSubview(m_root_back_img);
}

void CountDownViewController::determineBtnOnclick()
{
    // If the delegate is gone, the dialog still dismisses without notifying anyone.
    if (auto delegate = m_delegate.lock())
        delegate->countdownClick(1);
    dismissViewController(true);
}

void CountDownViewController::cancelOnclick()
{
    dismissViewController(true);
}

void CountDownViewController::chose_item_Image()
{
    dismissViewController(true);
}
