/*
 * Checks the notification center's delivery rules and the application life cycle that posts
 * through it. Observers run in registration order. An empty name matches every notification, and
 * an observer registered with an object only hears posts from that same object. The token returned
 * by addObserver removes its observer immediately, even in the middle of a post. The last test
 * drives the shared application through its state changes and records which notifications reach
 * the default center, and whether the application was active at each one.
 */
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/foundation/AppState.h"

using platform::Notification;
using platform::NotificationCenter;

TEST(NotificationCenter, DeliversNameObjectAndUserInfoInRegistrationOrder)
{
    NotificationCenter center;
    int sender = 0;
    int other = 0;
    std::vector<std::string> calls;
    center.addObserver("VeskoJSConsoleEvent", [&](const Notification& n) {
        calls.push_back("any:" + n.userInfo["op"].asString() + ":" + n.userInfo["value"].asString());
        EXPECT_EQ(n.name, "VeskoJSConsoleEvent");
    });
    center.addObserver(
        "VeskoJSConsoleEvent", [&](const Notification& n) { calls.push_back("sender"); }, &sender);
    center.addObserver("", [&](const Notification& n) { calls.push_back("all:" + n.name); });
    center.addObserver("Other", [&](const Notification&) { calls.push_back("other"); });

    auto info = platform::JsonValue::object();
    info.set("op", "addLog");
    info.set("value", "line");
    center.post("VeskoJSConsoleEvent", &sender, info);
    // The second post comes from a different object, so the observer bound to sender is skipped
    // while the unbound and catch-all observers still run.
    center.post("VeskoJSConsoleEvent", &other, info);
    EXPECT_EQ(calls,
        (std::vector<std::string> { "any:addLog:line", "sender", "all:VeskoJSConsoleEvent", "any:addLog:line",
            "all:VeskoJSConsoleEvent" }));
}

TEST(NotificationCenter, ATextObjectReachesObserversWithoutAnObject)
{
    NotificationCenter center;
    std::vector<std::string> seen;
    int anchor = 0;
    center.addObserver("wxscNotificationname", [&](const Notification& n) { seen.push_back(n.objectText); });
    center.addObserver(
        "wxscNotificationname", [&](const Notification&) { seen.push_back("object-bound"); }, &anchor);
    // A text object leaves the pointer object unset, so only the observer registered without an
    // object receives it, with the text in objectText.
    center.postText("wxscNotificationname", "wxdc");
    center.postText("wxscNotificationname", "wxdclqdj");
    EXPECT_EQ(seen, std::vector<std::string>({ "wxdc", "wxdclqdj" }));
}

TEST(NotificationCenter, RemovalDuringPostTakesEffectAtOnce)
{
    NotificationCenter center;
    std::vector<std::string> calls;
    platform::ObserverToken second = 0;
    platform::ObserverToken self = 0;
    self = center.addObserver("N", [&](const Notification&) {
        calls.push_back("first");
        // Removing second here keeps it from running in this same post, and the observer added
        // below is not called until the next post.
        center.removeObserver(second);
        center.removeObserver(self); // its own closure stays alive until it returns
        calls.push_back("first-after-removal");
        center.addObserver("N", [&](const Notification&) { calls.push_back("added"); });
    });
    second = center.addObserver("N", [&](const Notification&) { calls.push_back("second"); });
    center.addObserver("N", [&](const Notification&) { calls.push_back("third"); });

    center.post("N");
    EXPECT_EQ(calls, (std::vector<std::string> { "first", "first-after-removal", "third" }));
    calls.clear();
    center.post("N");
    EXPECT_EQ(calls, (std::vector<std::string> { "third", "added" }));
    EXPECT_EQ(center.observerCount(), 2u);
    center.removeObserver(second); // already gone
    // Removing an already removed token or token 0 changes nothing, so the count stays at two:
    // third and added.
    center.removeObserver(0);
    EXPECT_EQ(center.observerCount(), 2u);
}

TEST(Application, TriggersFollowTheLifeCycleAndAnnounceIt)
{
    using platform::Application;
    using platform::ApplicationState;
    auto& app = Application::shared();
    auto& center = NotificationCenter::defaultCenter();
    // resetState leaves the shared application active, which the first becomeActive call relies on
    // to be a no-op.
    app.resetState();
    std::vector<std::string> seen;
    // The catch-all observer filters on the application as the object and appends +active when
    // isActive holds during delivery, which shows whether each notification is posted before or
    // after its state change.
    auto token = center.addObserver("", [&](const Notification& n) {
        if (n.object == &app)
            seen.push_back(n.name + (app.isActive() ? "+active" : ""));
    });

    app.becomeActive(); // already active: nothing
    // Leaving the foreground while active first resigns, posted while still active, and then
    // enters the background.
    app.enterBackground();
    EXPECT_EQ(app.state(), ApplicationState::Background);
    app.resignActive(); // not active: nothing
    // Coming back posts the enter-foreground notification and then the become-active one, the
    // latter once the state is already active.
    app.enterForeground();
    EXPECT_EQ(app.state(), ApplicationState::Active);
    app.resignActive();
    EXPECT_EQ(app.state(), ApplicationState::Inactive);
    app.enterForeground(); // not in the background: nothing
    app.becomeActive();
    app.receiveMemoryWarning();
    // The observer is removed before resetState, so nothing the reset posts can land in seen.
    center.removeObserver(token);
    app.resetState();

    EXPECT_EQ(seen,
        (std::vector<std::string> {
            "UIApplicationWillResignActiveNotification+active",
            "UIApplicationDidEnterBackgroundNotification",
            "UIApplicationWillEnterForegroundNotification",
            "UIApplicationDidBecomeActiveNotification+active",
            "UIApplicationWillResignActiveNotification+active",
            "UIApplicationDidBecomeActiveNotification+active",
            "UIApplicationDidReceiveMemoryWarningNotification+active",
        }));
}
