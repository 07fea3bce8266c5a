#pragma once

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/AppDelegate.h"
#include "app/ApplicationMain.h"
#include "sdk/StatisticsSDKAPI.h"
#include "tests/support/net/LocalHttpServer.h"
#include "tests/support/sdk/FakeMakerServer.h"
#include "tests/support/sdk/SdkTestEnvironment.h"

namespace vesko::test {

// The app shell as the system starts it, in a test: the fake maker server and the SDK test
// environment pointing at it, the channel stand-in, a game page on a local server that
// records what the shell sends it, and a delegate (with a facade of its own) driven by the
// application's life cycle. Main thread; the run loop is on its virtual clock.
class AppShellFixture : public ::testing::Test {
protected:
    // The game page: it defines "goToLogin", "reloadWin" and "sendToJS", and reports each call
    // back to the test as "gameReceived" with "name|value".
    static const char* const kGamePage;

    void SetUp() override;
    void TearDown() override;

    // Launches the delegate with the page at `path` as its start page.
    bool launch(const std::string& path = "/index.html");
    // Steps frames (letting replies of other threads arrive) until the predicate holds; false
    // after `seconds` of real time.
    bool pumpUntil(const std::function<bool()>& predicate, double seconds = 10);
    // Lets late work arrive, so that a test can tell that nothing more came.
    void settle(int frames = 20);
    // Runs script in the game's context (once the game has started).
    void evaluate(const std::string& code);
    // The game calls a bridge name with a value, as ExternalInterface.call does.
    void gameCalls(const std::string& name, const std::string& value);
    // Launches and waits until the page's script has run.
    void launchAndLoad();

    // What the game received, as ("goToLogin", value) pairs, in order.
    std::vector<std::pair<std::string, std::string>> received;
    std::vector<std::string> receivedValues(const std::string& name) const;
    size_t requestsTo(std::string_view path) const;

    FakeMakerServer server { SdkTestEnvironment::kChannelKey };
    LocalHttpServer pages;
    std::unique_ptr<SdkTestEnvironment> env;
    std::unique_ptr<StatisticsSDKAPI> api;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<ApplicationLifeCycle> lifeCycle;
    bool pageLoaded { false };
};

} // namespace vesko::test
