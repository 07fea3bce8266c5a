/*
 * Connects an app delegate to the platform's life-cycle notifications and registers the native
 * store screen factories. The constructor observes four notifications on the default center, each
 * with a closure that calls the matching delegate member with the application; the destructor
 * removes each kept token. The closures hold the delegate and application by reference, so both
 * must outlive this object. installStoreScreens registers one factory per store screen, each
 * choosing its view controller by variant.
 */
#include "app/ApplicationMain.h"

#include <memory>

#include "app/AppDelegate.h"
#include "platform/foundation/AppState.h"
#include "sdk/StoreScreens.h"
#include "sdk/giftstore/screens/DiscountGiftBag.h"
#include "sdk/giftstore/screens/DiscountGiftLayout.h"
#include "sdk/pavilion/ResourcePavilion.h"
#include "sdk/pavilion/ResourcePavilionView.h"

ApplicationLifeCycle::ApplicationLifeCycle(AppDelegate& delegate, platform::Application& application)
{
    using Handler = void (AppDelegate::*)(platform::Application*);
    // Pairs each notification name with its delegate member, so one loop registers all four.
    const std::pair<const char*, Handler> events[] = {
        { platform::Application::willResignActiveNotification, &AppDelegate::applicationWillResignActive },
        { platform::Application::didEnterBackgroundNotification,
            &AppDelegate::applicationDidEnterBackground },
        { platform::Application::willEnterForegroundNotification,
            &AppDelegate::applicationWillEnterForeground },
        { platform::Application::didBecomeActiveNotification, &AppDelegate::applicationDidBecomeActive },
    };
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    for (const auto& event : events) {
        // The member pointer is copied into the closure because the table entry lives only for the
        // constructor.
        const Handler handler = event.second;
        m_observers.push_back(center.addObserver(
            event.first, [&delegate, &application, handler](const platform::Notification&) {
                (delegate.*handler)(&application);
            }));
    }
}

ApplicationLifeCycle::~ApplicationLifeCycle()
{
    // Removes the observers from the same default center that registered them, so no closure with
    // its references stays registered.
    for (platform::ObserverToken token : m_observers)
        platform::NotificationCenter::defaultCenter().removeObserver(token);
}

void installStoreScreens()
{
    setStoreScreenFactory(StoreScreen::ResourcePavilion,
        [](StoreScreenVariant variant) -> std::shared_ptr<platform::ViewController> {
            // Every variant but Landscape gets the portrait screen.
            if (variant == StoreScreenVariant::Landscape)
                return std::make_shared<ResourcePavilionView>();
            return std::make_shared<ResourcePavilion>();
        });
    setStoreScreenFactory(
        StoreScreen::GiftStore, [](StoreScreenVariant variant) -> std::shared_ptr<platform::ViewController> {
            switch (variant) {
            case StoreScreenVariant::Portrait:
                return std::make_shared<DiscountGiftBag>();
            case StoreScreenVariant::Landscape:
                return std::make_shared<DiscountGiftLayout>();
            }
            // A variant value outside the two cases yields null.
            return nullptr;
        });
}
