/*
 * Keeps one factory slot per store screen in a function-local static table indexed by the enum's
 * value; setStoreScreenFactory fills a slot and makeStoreScreen calls it, logging one line when
 * the slot is empty or the factory returns null.
 */
#include "sdk/StoreScreens.h"

#include <array>
#include <string>

#include "platform/sys/SystemLog.h"
#include "platform/ui/views/ViewController.h"

namespace {

std::array<StoreScreenFactory, 2>& factories()
{
    // Two slots, one for each StoreScreen value: GiftStore is index 0 and ResourcePavilion index
    // 1.
    static std::array<StoreScreenFactory, 2> table;
    return table;
}

StoreScreenFactory& factoryOf(StoreScreen screen)
{
    return factories()[static_cast<size_t>(screen)];
}

} // namespace

void setStoreScreenFactory(StoreScreen screen, StoreScreenFactory factory)
{
    factoryOf(screen) = std::move(factory);
}

bool hasStoreScreenFactory(StoreScreen screen)
{
    return static_cast<bool>(factoryOf(screen));
}

std::shared_ptr<platform::ViewController> makeStoreScreen(StoreScreen screen, StoreScreenVariant variant)
{
    const StoreScreenFactory& factory = factoryOf(screen);
    std::shared_ptr<platform::ViewController> controller = factory ? factory(variant) : nullptr;
    if (!controller) {
        platform::systemLog(std::string("store entry: no ") + storeScreenName(screen)
            + (variant == StoreScreenVariant::Landscape ? " (landscape)" : " (portrait)")
            + " screen is installed; nothing is shown");
    }
    return controller;
}

const char* storeScreenName(StoreScreen screen)
{
    switch (screen) {
    case StoreScreen::GiftStore:
        return "gift store";
    case StoreScreen::ResourcePavilion:
        return "resource pavilion";
    }
    // Reached only for a value outside the named enumerators.
    return "store";
}
