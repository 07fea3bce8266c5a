/*
 * Builds a login panel of two text fields and a button, checks the fields when the button is
 * tapped, and posts them as JSON to the login endpoint. The reply handler logs the answer with
 * secrets redacted and publishes selected reply fields as the login callback notification. When
 * the reply is accepted, it also shows a toast and stores the token and uid, then closes the
 * presentation chain. Only a pending reply holds the screen strongly; the button's action holds it
 * weakly.
 */
#include "app/Login.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/WallClock.h"
#include "platform/sys/SystemLog.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/views/AlertController.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/TextField.h"
#include "platform/ui/views/Toast.h"
#include "rt2/core/LogRedaction.h"
#include "sdk/PreservationData.h"
#include "sdk/QZNetWorkManager.h"
#include "sdk/SDKCategory.h"
#include "sdk/SDKSettings.h"
#include "sdk/StatisticsSDKAPI.h"

namespace {

using platform::JsonValue;

constexpr double kFontSize = 13;
constexpr double kCornerRadius = 10;

// Each channel is one of 256 even steps from 0 to 1 (random32() % 256, divided by 255); alpha is
// always 1, so the panel and button are opaque.
platform::Color randomOpaqueColor()
{
    auto component = [] { return static_cast<double>(platform::random32() % 256) / 255.0; };
    double red = component();
    double green = component();
    double blue = component();
    return { red, green, blue, 1 };
}

} // namespace

void Login::viewDidLoad()
{
    platform::ViewController::viewDidLoad();
    auto root = view();
    root->setBackgroundColor(platform::Color::black(0.5));

    // The layout is worked out in single precision, as the screen's numbers are given.
    const platform::Rect screen = platform::Screen::main().bounds();
    const float screenWidth = static_cast<float>(screen.size.width);
    const float screenHeight = static_cast<float>(screen.size.height);
    // Example for a 375 x 667 point screen: width 355, height 667 / 2 - 180 = 153.5, rowHeight
    // 30.7, so the panel sits at (10, 256.75); the height is positive only on screens taller than
    // 360 points.
    const float width = screenWidth - 20;
    const float height = screenHeight / 2 - 180;
    const float rowHeight = height / 5;
    // Always 15 whatever the width: half the screen minus half of (screen - 50) is 25, less 10.
    const float x = (screenWidth / 2 - (screenWidth - 50) / 2) - 10;

    auto panel = std::make_shared<platform::View>(
        platform::Rect { screenWidth / 2 - width / 2, screenHeight / 2 - height / 2, width, height });
    panel->setBackgroundColor(randomOpaqueColor());
    panel->layer().setCornerRadius(kCornerRadius);
    root->addSubview(panel);

    // Rows are placed inside the panel: username at y 15, password one row plus 30 lower (60.7 in
    // the example), both 30 points narrower than the panel.
    m_usernameField = std::make_shared<platform::TextField>(platform::Rect { x, 15, width - 30, rowHeight });
    m_usernameField->setPlaceholder("请输入账号");
    m_passwordField
        = std::make_shared<platform::TextField>(platform::Rect { x, rowHeight + 30, width - 30, rowHeight });
    m_passwordField->setPlaceholder("请输入密码");
    m_passwordField->setSecureTextEntry(true);
    const std::string& account = SDKSettings::current().loginTestAccount;
    for (auto* field : { m_usernameField.get(), m_passwordField.get() }) {
        field->setTextAlignment(platform::TextAlignment::Left);
        field->setFont(platform::Font::system(kFontSize));
        field->setBorderStyle(platform::TextFieldBorderStyle::RoundedRect);
        // Both fields, the password one included, start with the settings' test account, so an
        // empty setting leaves both empty.
        field->setText(account);
        becomeDelegateOf(*field);
    }
    panel->addSubview(m_usernameField);
    panel->addSubview(m_passwordField);

    m_loginButton = std::make_shared<platform::Button>(
        platform::Rect { x, height - rowHeight - 10, width - 30, rowHeight });
    m_loginButton->setBackgroundColor(randomOpaqueColor());
    m_loginButton->layer().setCornerRadius(kCornerRadius);
    m_loginButton->setTitle("登陆");
    m_loginButton->setTitleColor(platform::Color::white());
    m_loginButton->titleLabel()->setFont(platform::Font::system(kFontSize));
    // A screen not owned by a shared pointer gives an empty weak pointer here, so its taps do
    // nothing.
    std::weak_ptr<platform::Responder> weakSelf = weak_from_this();
    m_loginButton->addTarget(
        this, "LoginBtnOnclick", platform::ControlEvents::TouchUpInside, [weakSelf](platform::Control&) {
            if (auto self = std::static_pointer_cast<Login>(weakSelf.lock()))
                self->LoginBtnOnclick();
        });
    panel->addSubview(m_loginButton);
}

// Editing may always begin, Return gives up focus, and changes and clears are always allowed;
// beginning an edit and clearing only log a line.
void Login::becomeDelegateOf(platform::TextField& field)
{
    platform::TextField* raw = &field;
    field.setShouldBeginEditing([] { return true; });
    // The field's own address is captured rather than a shared pointer, so the hook stored in the
    // field does not keep the field alive.
    field.setShouldReturn([raw] {
        raw->resignFirstResponder();
        return true;
    });
    field.setDidBeginEditing([] { platform::systemLog("textFieldDidBeginEditing"); });
    field.setShouldClear([] {
        platform::systemLog("textFieldDidEndEditing");
        return true;
    });
    field.setShouldChange([](const std::string&, size_t, size_t, const std::string&) { return true; });
}

void Login::showAlertControllerWithMessage(const std::string& message)
{
    auto alert = std::make_shared<platform::AlertController>("提示", message);
    alert->addAction(std::make_shared<platform::AlertAction>("取消", platform::AlertActionStyle::Default));
    presentViewController(alert, true);
}

// A missing field object counts as empty; the user name is checked first, so at most one alert is
// shown.
void Login::LoginBtnOnclick()
{
    const std::string username = m_usernameField ? m_usernameField->text() : "";
    const std::string password = m_passwordField ? m_passwordField->text() : "";
    if (username.empty()) {
        showAlertControllerWithMessage("用户名不能为空");
        return;
    }
    if (password.empty()) {
        showAlertControllerWithMessage("密码不能为空");
        return;
    }
    JsonValue body = JsonValue::object();
    body.set("username", username);
    body.set("passwd", password);
    // The reply keeps the screen alive until it has been handled, and then closes it.
    auto self = std::static_pointer_cast<Login>(weak_from_this().lock());
    if (!self) {
        platform::systemLog("Login: a screen that is not shared cannot wait for a reply");
        return;
    }
    QZNetWorkManager::shareManager().post(
        "/v1/user/login?", body, viewIfLoaded().get(),
        [self](const JsonValue& reply) {
            platform::systemLog("DENGL " + redactJson(reply).serialize());
            const JsonValue& data = reply["data"];
            // Accepted only when the reply's code, read as text, is exactly "1"; any other reply
            // still publishes the callback and closes the screen, but stores nothing.
            const bool accepted = SDKCategory::textOf(reply["code"]) == "1";
            if (accepted) {
                platform::systemLog("login suss-----" + redactJson(data).serialize());
                platform::showToast("登陆成功！", 1.0);
            }
            platform::systemLog(
                "[行号:" + std::to_string(__LINE__) + "] \ndict2 ==" + redactJson(data).serialize());
            // The callback holds code and msg from the top level and uid, token, username, time
            // and nickname from data, each only when present.
            JsonValue userInfo = JsonValue::object();
            for (const char* key : { "code", "msg" }) {
                if (!reply[key].isNull())
                    userInfo.set(key, reply[key]);
            }
            for (const char* key : { "uid", "token", "username", "time", "nickname" }) {
                if (!data[key].isNull())
                    userInfo.set(key, data[key]);
            }
            platform::systemLog("[行号:" + std::to_string(__LINE__)
                + "] \ncallbackinfo==" + redactJson(userInfo).serialize());
            platform::NotificationCenter::defaultCenter().post(
                StatisticsSDKAPI::kLoginCallBack, nullptr, userInfo);
            if (accepted) {
                // A reply without a token or uid leaves the stored one as it is.
                if (!data["token"].isNull())
                    PreservationData::saveNSStringValueWith(
                        SDKCategory::textOf(data["token"]), PreservationData::kToken);
                if (!data["uid"].isNull()) {
                    std::string uid = SDKCategory::textOf(data["uid"]);
                    PreservationData::saveNSStringValueWith(uid, PreservationData::kUid);
                    platform::systemLog("[行号:" + std::to_string(__LINE__) + "] \nsaveuid ===" + uid);
                }
            }
            // Reached for every handled reply, accepted or not.
            self->dismissChain();
        },
        [](const std::optional<JsonValue>& reply) {
            // A failed request only logs the reply, or "(null)" when there is none; the screen
            // stays up for another try.
            platform::systemLog(
                "LOGIN-- " + (reply ? redactJson(*reply).serialize() : std::string("(null)")));
        });
}

void Login::dismissChain()
{
    auto bottom = std::static_pointer_cast<platform::ViewController>(weak_from_this().lock());
    if (!bottom)
        return;
    // Climbs through each presenter to the screen at the bottom of the chain, which is then asked
    // to dismiss with animation.
    while (auto presenting = bottom->presentingViewController())
        bottom = presenting;
    bottom->dismissViewController(true);
}
