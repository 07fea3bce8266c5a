#pragma once

#include <functional>
#include <memory>

namespace platform {
class ViewController;
} // namespace platform

// The maker's native store screens live in libraries above the SDK core. Each of them installs
// a factory here when the app starts; the facade's store entry asks the factory of a screen for
// the variant that fits the current orientation, and presents what it gets. Main thread.

enum class StoreScreen { GiftStore, ResourcePavilion };
enum class StoreScreenVariant { Portrait, Landscape };

// Makes a new controller of the screen in the given variant; null when it cannot.
using StoreScreenFactory = std::function<std::shared_ptr<platform::ViewController>(StoreScreenVariant)>;

// Installs the factory of a screen, replacing an earlier one; an empty function removes it.
void setStoreScreenFactory(StoreScreen screen, StoreScreenFactory factory);
bool hasStoreScreenFactory(StoreScreen screen);

// A new controller of the screen, or null with one log line when no factory is installed for it
// (or the factory made none).
std::shared_ptr<platform::ViewController> makeStoreScreen(StoreScreen screen, StoreScreenVariant variant);

const char* storeScreenName(StoreScreen screen);
