/*
 * Loads a controller's view on first use, keeps a weak link from the view back to its controller,
 * and presents or dismisses one controller over the presenter's window. Presenting and dismissing
 * wrap the adding or removing of the presented view in beginAppearance and endAppearance calls, so
 * both sides get their will and did callbacks in order. coversPresenter decides whether the
 * presenter takes part in those callbacks. A controller holds what it presents strongly and its
 * presenter weakly.
 */
#include "platform/ui/views/ViewController.h"

#include "platform/ui/UiLog.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/views/View.h"
#include "platform/ui/views/Window.h"

namespace platform {

ViewController::~ViewController()
{
    if (m_view)
        m_view->m_viewController.reset();
}

std::shared_ptr<View> ViewController::view()
{
    // While loadView runs, a nested call returns the current view, possibly null, instead of
    // loading again.
    if (m_view || m_loadingView)
        return m_view;
    m_loadingView = true;
    loadView();
    m_loadingView = false;
    // If loadView set no view, a plain screen-sized view takes its place, so viewDidLoad always
    // runs with a view.
    if (!m_view) {
        uiLog("loadView made no view; using a plain one");
        setView(std::make_shared<View>(Screen::main().bounds()));
    }
    viewDidLoad();
    return m_view;
}

void ViewController::loadView()
{
    setView(std::make_shared<View>(Screen::main().bounds()));
}

void ViewController::setView(std::shared_ptr<View> view)
{
    if (view == m_view)
        return;
    if (m_view)
        m_view->m_viewController.reset();
    m_view = std::move(view);
    if (m_view) {
        // A view has one controller: taking it from another controller clears that controller's
        // view.
        if (auto previous = m_view->m_viewController.lock(); previous && previous.get() != this)
            previous->m_view.reset();
        // The back link stays empty when this controller is not owned by a shared pointer.
        m_view->m_viewController = std::static_pointer_cast<ViewController>(weak_from_this().lock());
    }
}

bool ViewController::presentViewController(
    std::shared_ptr<ViewController> controller, bool animated, std::function<void()> completion)
{
    if (!controller)
        return false;
    if (m_presented) {
        uiLog("refused to present a controller from one that is already presenting");
        return false;
    }
    if (controller->presentingViewController() || controller.get() == this) {
        uiLog("refused to present a controller that is already presented");
        return false;
    }
    auto window = m_view ? m_view->window() : nullptr;
    if (!window) {
        uiLog("refused to present from a controller whose view is not in a window");
        return false;
    }
    auto self = std::static_pointer_cast<ViewController>(weak_from_this().lock());
    if (!self)
        return false;
    m_presented = controller;
    controller->m_presenting = self;
    // For FullScreen the order is presenter viewWillDisappear, presented viewWillAppear, the view
    // is added, presented viewDidAppear, then presenter viewDidDisappear; OverFullScreen skips
    // both presenter calls.
    bool covers = controller->coversPresenter();
    auto presentedView = controller->view();
    if (covers)
        beginAppearance(false, animated);
    controller->beginAppearance(true, animated);
    presentedView->setFrame(window->bounds());
    window->addSubview(presentedView);
    controller->endAppearance(true, animated);
    if (covers)
        endAppearance(false, animated);
    if (completion)
        completion();
    return true;
}

bool ViewController::coversPresenter() const
{
    return m_presentationStyle != ModalPresentationStyle::OverFullScreen
        && m_presentationStyle != ModalPresentationStyle::OverCurrentContext;
}

void ViewController::beginAppearance(bool appearing, bool animated)
{
    // Only endAppearance changes m_visible, so a begin or end for the state already held sends
    // nothing.
    if (appearing == m_visible)
        return;
    if (appearing)
        viewWillAppear(animated);
    else
        viewWillDisappear(animated);
}

void ViewController::endAppearance(bool appearing, bool animated)
{
    if (appearing == m_visible)
        return;
    m_visible = appearing;
    if (appearing)
        viewDidAppear(animated);
    else
        viewDidDisappear(animated);
}

std::shared_ptr<ViewController> ViewController::topmostPresentedViewController()
{
    auto current = std::static_pointer_cast<ViewController>(weak_from_this().lock());
    while (current && current->m_presented)
        current = current->m_presented;
    return current;
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion)
{
    if (!m_presented) {
        if (auto presenter = m_presenting.lock()) {
            presenter->dismissViewController(animated, std::move(completion));
            return;
        }
        if (completion)
            completion();
        return;
    }
    // What the presented controller itself presents goes with it.
    auto self = std::static_pointer_cast<ViewController>(weak_from_this().lock());
    // The link is cleared before any callback runs, so a dismiss made from those callbacks sees
    // nothing presented.
    auto presented = std::move(m_presented);
    m_presented = nullptr;
    // The chain is dismissed from its deepest controller back up to here.
    if (presented->m_presented)
        presented->dismissViewController(animated);
    bool uncovers = presented->coversPresenter();
    presented->beginAppearance(false, animated);
    if (uncovers)
        beginAppearance(true, animated);
    presented->m_presenting.reset();
    if (auto view = presented->viewIfLoaded())
        view->removeFromSuperview();
    presented->endAppearance(false, animated);
    if (uncovers)
        endAppearance(true, animated);
    if (completion)
        completion();
}

std::shared_ptr<Responder> ViewController::nextResponder() const
{
    // The chain goes from the controller to its view's superview, or to null when the view is not
    // loaded or has no superview.
    return m_view ? m_view->superview() : nullptr;
}

} // namespace platform
