#pragma once

#include "platform/ui/views/ViewController.h"

// A test screen kept beside the store; no screen creates it. Every time its view appears it
// opens a new portrait gift store over itself, animated, so the store can be tried without a
// game: closing the store brings this screen back, and with it a fresh store.
class taController : public platform::ViewController {
public:
    void viewDidAppear(bool animated) override;
};
