#pragma once

#include <memory>

#include "platform/ui/views/ViewController.h"

// The app's root view controller: its view is the runtime's root view, which holds the GL view.
// It hides the status bar and turns with the device, but not upside down.
class ViewController : public platform::ViewController {
public:
    // The interface orientations it supports: portrait, landscape left and landscape right.
    static constexpr long kSupportedInterfaceOrientations = 26;

    // A controller whose view is `view`.
    static std::shared_ptr<ViewController> initWithEAGLView(std::shared_ptr<platform::View> view);

    bool prefersStatusBarHidden() const override { return true; }
    bool shouldAutorotate() const { return true; }
    long supportedInterfaceOrientations() const { return kSupportedInterfaceOrientations; }
};
