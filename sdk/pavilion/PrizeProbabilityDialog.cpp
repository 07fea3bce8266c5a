/*
 * Builds and runs a tap-to-close notice listing a turntable's prize probabilities. viewDidLoad
 * builds a full-screen root view holding a fixed 350 x 400 panel, with a title label and a
 * wrapping list label on it. It fills the list once, through listText, from whatever piz_start
 * holds at that moment. A tap on the controller's view calls tapGesture, which dismisses from the
 * bottom of the presentation chain.
 */
#include "sdk/pavilion/PrizeProbabilityDialog.h"

#include "platform/sys/SystemLog.h"
#include "platform/ui/layout/Constraints.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/views/GestureRecognizer.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "sdk/giftstore/records/RecordFields.h"
#include "sdk/pavilion/PavilionStyle.h"

using giftstore::displayText;
using platform::ConstraintMaker;
using platform::JsonValue;
using platform::LayoutAttribute;

std::string PizViewController::listText(const JsonValue& prizes)
{
    // Starts empty, so an empty prize array gives an empty list and a blank panel.
    std::string text;
    for (const JsonValue& prize : prizes.items())
        text += displayText(prize["goods_name"]) + "       " + displayText(prize["probability"]) + " \n";
    return text;
}

void PizViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    // The root view takes the whole screen's bounds, so the panel can be centred on it whatever
    // the device size.
    m_rootView = std::make_shared<platform::View>(platform::Screen::main().bounds());
    m_rootView_bg_img = std::make_shared<platform::ImageView>();
    m_piz_title = std::make_shared<platform::Label>();
    m_piz_info = std::make_shared<platform::Label>();
    m_rootView->addSubview(m_rootView_bg_img);
    view()->addSubview(m_rootView);
    m_rootView_bg_img->addSubview(m_piz_title);
    m_rootView_bg_img->addSubview(m_piz_info);

    m_rootView_bg_img->setImage(pavilion::bundleImage("gm_resource_item_bg"));
    m_rootView_bg_img->setContentMode(platform::ContentMode::ScaleToFill);
    m_rootView_bg_img->setUserInteractionEnabled(true);

    platform::makeConstraints(m_rootView_bg_img, [&](ConstraintMaker& make) {
        make.width().equalTo(350);
        make.height().equalTo(400);
        make.center().equalTo(m_rootView);
    });
    // The labels have no horizontal rule: they start at the panel's left edge and span it.
    platform::makeConstraints(m_piz_title, [&](ConstraintMaker& make) {
        make.top().equalTo(m_rootView_bg_img, 70);
        make.width().equalTo(350);
        make.height().equalTo(18);
    });
    platform::makeConstraints(m_piz_info, [&](ConstraintMaker& make) {
        make.top().equalTo(m_piz_title, 20);
        make.width().equalTo(350);
        make.height().equalTo(200);
    });

    pavilion::styleLabel(*m_piz_title, pavilion::helveticaBold(18), pavilion::kBrown, "奖品概率公示");
    m_piz_title->setTextAlignment(platform::TextAlignment::Center);
    pavilion::styleLabel(*m_piz_info, pavilion::helveticaBold(14), pavilion::kBrown);
    m_piz_info->setTextAlignment(platform::TextAlignment::Center);
    m_piz_info->setLineBreakMode(platform::LineBreakMode::WordWrapping);
    m_piz_info->setNumberOfLines(0);

    // The text is built only here, so calling setPiz_start after the view has loaded does not
    // change what is shown.
    std::string text = listText(m_piz_start);
    platform::systemLog("---*---" + text);
    m_piz_info->setText(text);

    // The recognizer belongs to the controller's own view. Capturing the controller weakly keeps
    // that closure from holding the controller alive; once the controller is gone, a tap does
    // nothing.
    std::weak_ptr<PizViewController> weak = std::static_pointer_cast<PizViewController>(shared_from_this());
    view()->addGestureRecognizer(
        std::make_shared<platform::TapGestureRecognizer>([weak](platform::GestureRecognizer&) {
            if (auto dialog = weak.lock())
                dialog->tapGesture();
        }));
}

void PizViewController::tapGesture()
{
    // Starts from this dialog and follows presentingViewController until there is none. Dismissing
    // from the controller at the bottom of the chain closes every controller presented above it.
    std::shared_ptr<platform::ViewController> last
        = std::static_pointer_cast<platform::ViewController>(shared_from_this());
    while (auto presenter = last->presentingViewController())
        last = presenter;
    last->dismissViewController(true);
}
