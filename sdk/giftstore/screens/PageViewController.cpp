/*
 * Colours this test page randomly once its view loads, and shows each title it is given as a white
 * label at one fixed frame.
 */
#include "sdk/giftstore/screens/PageViewController.h"

#include "platform/ui/views/Label.h"
#include "sdk/Category/UIColorAddition.h"

void PageViewController::viewDidLoad()
{
    platform::ViewController::viewDidLoad();
    view()->setBackgroundColor(UIColorAddition::randomColor());
}

void PageViewController::setTitle(const std::string& title)
{
    auto label = std::make_shared<platform::Label>(platform::Rect { 150, 300, 100, 50 });
    label->setText(title);
    label->setTextColor(platform::Color::white());
    // Each call adds another label and removes none, so a second title is drawn over the first.
    view()->addSubview(label);
}
