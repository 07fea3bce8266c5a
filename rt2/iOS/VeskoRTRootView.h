#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/views/View.h"
#include "rt2/iOS/ScreenAdapter.h"

class VeskoEAGLView;

namespace platform {
class PanGestureRecognizer;
} // namespace platform

// The view the host installs as its controller's view. It holds a container laid out inside
// or outside the screen's safe area, the GL view that fills the container, the host's extra
// child views and the optional JS console view; it moves the container up for the keyboard.
// Main thread only.
class VeskoRTRootView : public platform::View {
public:
    // Use create(): the view registers for orientation changes through a weak reference.
    static std::shared_ptr<VeskoRTRootView> create();
    VeskoRTRootView();
    ~VeskoRTRootView() override;

    const std::shared_ptr<platform::View>& containerView() const { return m_containerView; }
    const std::shared_ptr<VeskoEAGLView>& getGLView() const { return m_eglView; }
    const ScreenAdapter& adapter() const { return m_adapter; }
    bool useNotch() const { return m_useNotch; }
    bool isFullScreen() const { return m_fullScreen; }

    void setNotch(bool useNotch);
    void setFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;
    void safeAreaInsetsDidChange() override;
    void onOrientationChanged();
    void runLayoutSubViews(bool force);

    void addChildView(const std::shared_ptr<platform::View>& view);
    void setFPSBoardEnable(bool enabled);
    void offsetForKeyBoard(double offset, bool keyboardVisible);

    void jsConsoleCreateButton(const std::shared_ptr<platform::View>& consoleView);
    void jsConsoleMoveButtonToCorner();
    // A pan on the console button drags it.
    void jsConsoleAction(platform::PanGestureRecognizer& pan);
    void onJsConsoleButton();
    const std::shared_ptr<platform::View>& jsConsoleButton() const { return m_jsConsoleButton; }

    void destroy();

private:
    void registerForOrientation();

    ScreenAdapter m_adapter;
    std::shared_ptr<platform::View> m_containerView;
    std::shared_ptr<VeskoEAGLView> m_eglView;
    std::shared_ptr<platform::View> m_jsConsoleView;
    std::shared_ptr<platform::View> m_jsConsoleButton;
    platform::Rect m_containerViewFrame;
    std::vector<std::shared_ptr<platform::View>> m_views;
    bool m_useNotch { false };
    bool m_layoutSubviewsCalled { false };
    bool m_frameChanged { true };
    bool m_fullScreen { true };
    platform::ObserverToken m_orientationObserver { 0 };
};
