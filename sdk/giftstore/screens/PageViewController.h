#pragma once

#include <string>

#include "platform/ui/views/ViewController.h"

// A test page kept beside the store's cells; no screen creates it. Its view takes a random
// opaque colour when it loads, and a title shows as a white label at (150, 300, 100, 50).
class PageViewController : public platform::ViewController {
public:
    void viewDidLoad() override;
    void setTitle(const std::string& title);
};
