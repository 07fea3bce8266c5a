/*
 * Tests the alert queue: sys_showAlert queues a message, only one alert is on screen at a time,
 * and pressing its Cancel button brings up the next. Alerts are presented on whatever controller
 * the callback given to sys_setAlertPresenter returns; the fixture builds a key window with a root
 * controller and a callback that reads its presenter member. TearDown dismisses every alert and
 * clears the callback. The free tests check how language codes map to localization folders, how
 * words come from the first preferred language, and how JS console lines reach an observer through
 * the notification center.
 */
#include "rt2/iOS/periphery/Alerts.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/views/AlertController.h"
#include "platform/ui/views/ViewController.h"
#include "platform/ui/views/Window.h"
#include "rt2/iOS/periphery/JSConsoleLog.h"
#include "rt2/iOS/periphery/Localization.h"
#include "tests/platform/ui/UiTest.h"
#include "tests/support/TempHome.h"

using platform::AlertController;

namespace {

// Stores a one-element AppleLanguages array, so the code under test treats code as the first
// preferred language.
void setPreferredLanguage(const std::string& code)
{
    platform::JsonValue languages = platform::JsonValue::array();
    languages.push(code);
    platform::UserDefaults::standard().setObject(platform::UserDefaults::kAppleLanguages, languages);
}

class PeripheryAlerts : public vesko::test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        window = platform::Window::create();
        root = std::make_shared<platform::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        // The lambda reads presenter each time it is called, so a test can set it to null to hold
        // alerts back and later set it to root again.
        sys_setAlertPresenter([this] { return presenter; });
        presenter = root;
    }

    void TearDown() override
    {
        // The presenter callback captures this, so it is cleared here before the fixture is
        // destroyed.
        sys_dismissAllAlerts();
        sys_setAlertPresenter({});
        UiTest::TearDown();
    }

    // Null when nothing is presented on root, or when the presented controller is not an
    // AlertController.
    std::shared_ptr<AlertController> shown() const
    {
        return std::dynamic_pointer_cast<AlertController>(root->presentedViewController());
    }

    // Declared first, so it is constructed before, and destroyed after, the window and controllers
    // below.
    vesko::test::TempHome home;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::ViewController> root;
    std::shared_ptr<platform::ViewController> presenter;
};

TEST_F(PeripheryAlerts, ThreeAlertsAppearOneAfterAnother)
{
    sys_showAlert("first");
    sys_showAlert("second");
    sys_showAlert("third");
    // The count includes the alert on screen: three shows give 3 while only "first" is presented.
    EXPECT_EQ(sys_pendingAlertCount(), 3u);
    sys_presentNextAlert(); // one on screen already: nothing stacks over it
    EXPECT_EQ(sys_pendingAlertCount(), 3u);

    // Each press of Cancel dismisses the shown alert and presents the next message, in the order
    // the messages were queued.
    for (const char* message : { "first", "second", "third" }) {
        std::shared_ptr<AlertController> alert = shown();
        ASSERT_NE(alert, nullptr) << message;
        EXPECT_EQ(alert->message(), message);
        EXPECT_EQ(alert->title(), "");
        ASSERT_EQ(alert->actions().size(), 1u);
        EXPECT_EQ(alert->actions()[0]->title(), "Cancel");
        EXPECT_EQ(alert->actions()[0]->style(), platform::AlertActionStyle::Default);
        EXPECT_TRUE(alert->pressAction("Cancel"));
    }
    EXPECT_EQ(shown(), nullptr);
    EXPECT_EQ(sys_pendingAlertCount(), 0u);

    // The queue starts over.
    sys_showAlert(nullptr);
    // A null message is not dropped: it shows as an alert with an empty message.
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->message(), "");
}

TEST_F(PeripheryAlerts, StopDismissesTheAlertAndDropsTheQueue)
{
    sys_showAlert("a");
    sys_showAlert("b");
    ASSERT_NE(shown(), nullptr);
    std::shared_ptr<AlertController> alert = shown();

    // Takes down "a" and discards "b" without ever showing it.
    sys_dismissAllAlerts();
    EXPECT_EQ(shown(), nullptr);
    EXPECT_EQ(sys_pendingAlertCount(), 0u);
    EXPECT_FALSE(alert->pressAction(0)); // no longer on screen

    // With the queue empty, the next show presents at once.
    sys_showAlert("after");
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->message(), "after");
}

TEST_F(PeripheryAlerts, MessagesWaitForAControllerToPresentOn)
{
    presenter = nullptr;
    // With no presenter the message only waits in the queue.
    sys_showAlert("early");
    EXPECT_EQ(shown(), nullptr);
    EXPECT_EQ(sys_pendingAlertCount(), 1u);

    presenter = root;
    // This show retries presenting, and the head of the queue, "early", comes up before "later".
    sys_showAlert("later");
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->message(), "early");
    EXPECT_TRUE(shown()->pressAction(0));
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->message(), "later");
}

TEST_F(PeripheryAlerts, TheButtonSpeaksTheUsersLanguage)
{
    // "de-DE" maps to the German folder, so the button reads "Abbrechen".
    setPreferredLanguage("de-DE");
    sys_showAlert("Hallo");
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->actions()[0]->title(), "Abbrechen");
}

TEST(Localization, LanguageCodesMapToTheFrameworksFolders)
{
    struct Case {
        const char* code;
        const char* folder;
    };
    // Region and script subtags are dropped for the named languages, zh-Hans goes to zh_CN, and
    // zh-Hant goes to zh_TW even for HK. Codes with no mapping, such as pt-BR and ko, come back
    // unchanged, and an empty code gives an empty folder.
    const Case cases[] = {
        { "en-GB", "English" },
        { "en", "English" },
        { "zh-Hans-CN", "zh_CN" },
        { "zh-Hant-TW", "zh_TW" },
        { "zh-Hant-HK", "zh_TW" },
        { "fr-CA", "French" },
        { "ja-JP", "Japanese" },
        { "es-419", "Spanish" },
        { "it", "Italian" },
        { "de-AT", "German" },
        { "pt-BR", "pt-BR" },
        { "ko", "ko" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(sys_localizationFolderForLanguage(c.code), c.folder) << c.code;
}

TEST(Localization, WordsComeFromTheFirstPreferredLanguage)
{
    vesko::test::TempHome home;
    struct Case {
        const char* code;
        const char* key;
        const char* word;
    };
    const Case cases[] = {
        { "en-US", "Cancel", "Cancel" }, { "fr-FR", "Cancel", "Annuler" }, { "zh-Hans-CN", "Cancel", "取消" },
        { "ja-JP", "Cancel", "キャンセル" }, { "pt-BR", "Cancel", "Cancel" }, // no such folder: the key
        { "en-GB", "Frobnicate", "Frobnicate" }, // no such word: the key
    };
    // Each case writes its own language first, so the result does not depend on the order of the
    // cases.
    for (const Case& c : cases) {
        setPreferredLanguage(c.code);
        EXPECT_EQ(sys_localizedUIKitString(c.key), c.word) << c.code;
    }
}

TEST(JSConsoleLog, LinesReachTheConsoleViewThroughTheNotification)
{
    int view = 0; // any object stands for the host's console view
    std::vector<platform::Notification> seen;
    auto& center = platform::NotificationCenter::defaultCenter();
    // Only posts whose object is &view reach this observer.
    platform::ObserverToken token = center.addObserver(
        kJSConsoleEventNotification, [&](const platform::Notification& n) { seen.push_back(n); }, &view);

    sys_setJSConsoleLogHandler([&](const std::string& text) { postJSConsoleEvent(&view, text); });
    sys_addJSConsoleLog("[log] hello \"world\"");
    sys_addJSConsoleLog(nullptr);
    postJSConsoleEvent(nullptr, "no view");
    sys_setJSConsoleLogHandler({});
    sys_addJSConsoleLog("no handler");
    center.removeObserver(token);

    // One notification in all: the null line, the post with a null view and the line sent after
    // the handler was cleared each produce none that reaches the observer.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, "VeskoJSConsoleEvent");
    EXPECT_EQ(seen[0].object, &view);
    EXPECT_EQ(seen[0].userInfo["op"].asString(), "addLog");
    // The text arrives unchanged, embedded quotes included.
    EXPECT_EQ(seen[0].userInfo["value"].asString(), "[log] hello \"world\"");
}

} // namespace
