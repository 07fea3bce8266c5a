/*
 * Creates a view controller owned through a shared pointer and sets its view to the one passed in.
 */
#include "app/ViewController.h"

#include "platform/ui/views/View.h"

std::shared_ptr<ViewController> ViewController::initWithEAGLView(std::shared_ptr<platform::View> view)
{
    auto controller = std::make_shared<ViewController>();
    controller->setView(std::move(view));
    return controller;
}
