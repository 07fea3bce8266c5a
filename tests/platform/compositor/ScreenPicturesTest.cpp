// Pictures of the platform's own screens as the compositor shows them over a game, against
// reviewed golden pictures (VESKO_UPDATE_GOLDEN=1 writes them again; see docs/GOLDENS.md).

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/views/AlertController.h"
#include "platform/ui/views/Toast.h"
#include "platform/ui/views/ViewController.h"
#include "platform/ui/views/Window.h"
#include "tests/platform/ui/UiTest.h"
#include "tests/support/pictures/ScreenPicture.h"
#include "tests/support/ui/UiDriver.h"

using namespace platform;

namespace {

class ScreenPictures : public vesko::test::UiTest {
protected:
    // A phone of 375 x 667 points in the orientation given, with an empty root screen.
    void useScreen(bool landscape)
    {
        Screen::main().setPortraitSize({ 375, 667 });
        Screen::main().setScale(2);
        Screen::main().setOrientation(
            landscape ? InterfaceOrientation::LandscapeRight : InterfaceOrientation::Portrait);
        window = Window::create();
        root = std::make_shared<ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        window.reset();
        root.reset();
        Screen::main().setOrientation(InterfaceOrientation::Portrait);
        UiTest::TearDown();
    }

    vesko::test::CompositorTextMeasure measure;
    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> root;
    vesko::test::UiDriver ui;
};

TEST_F(ScreenPictures, AnAlertInEachOrientation)
{
    struct Case {
        bool landscape;
        const char* title;
        const char* message;
        const char* cancel;
        const char* confirm;
        const char* golden;
    } cases[] = {
        { false, "Network error", "The connection was lost. Try again?", "Cancel", "Retry",
            "ui/alert_375x667.png" },
        { true, "提示", "网络连接失败，请稍后再试", "取消", "确定", "ui/alert_667x375.png" },
        // A Chinese message longer than the alert is wide breaks between its characters.
        { false, "提示",
            "当前抽奖次数不足，请先完成每日任务或充值获得更多抽奖机会，活动结束后未使用的次数将被清空。",
            "取消", "确定", "ui/alert_wrapped_375x667.png" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        useScreen(c.landscape);
        auto alert = std::make_shared<AlertController>(c.title, c.message);
        alert->addAction(std::make_shared<AlertAction>(c.cancel, AlertActionStyle::Cancel));
        alert->addAction(std::make_shared<AlertAction>(c.confirm, AlertActionStyle::Default));
        ASSERT_TRUE(root->presentViewController(alert, false));
        ui.settle();
        EXPECT_TRUE(vesko::test::screenMatchesPicture(c.golden));
        EXPECT_TRUE(alert->pressAction(c.cancel));
        ui.settle();
    }
}

TEST_F(ScreenPictures, ToastsShowOverTheScreenForTheirTime)
{
    RunLoop::main().useVirtualClock();
    useScreen(false);
    ui.settle();
    const vesko::test::ScreenPicture before = vesko::test::pictureOfScreen();
    showToast("必须选择三个道具！", 1);
    ui.advance(0.5);
    // A second, longer one while the first still shows: both, stacked, the long one wrapped.
    showToast("购买成功，请到邮件查收！礼包中的道具将在五分钟内发放到您的游戏邮箱。", 1);
    ui.settle();
    EXPECT_TRUE(vesko::test::screenMatchesPicture("ui/toasts_375x667.png"));
    ui.advance(1.2);
    EXPECT_TRUE(visibleToasts().empty());
    EXPECT_TRUE(vesko::test::pictureOfScreen().rgba == before.rgba);
    RunLoop::main().useRealClock();
}

} // namespace
