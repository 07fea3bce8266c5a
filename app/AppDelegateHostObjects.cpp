// The mini-game host objects the app shell answers itself: the one-shot calls a game reaches
// with the native screens (toasts, modal dialogs, the loading indicator, action sheets). Every
// object the game makes gets its answer, "fail" with the call's name for the types the shell
// does not implement, so that each success, fail and complete callback (and each promise) of
// the game settles.

#include <cmath>
#include <memory>
#include <string>

#include "app/AppDelegate.h"
#include "platform/sys/SystemLog.h"
#include "platform/ui/views/AlertController.h"
#include "platform/ui/views/Toast.h"
#include "platform/ui/views/Window.h"
#include "rt2/core/LogRedaction.h"

namespace {

using platform::JsonValue;

// "ShowToast@" -> "showToast": the wx function that made the object, as its errMsg names it.
std::string callName(const std::string& type)
{
    std::string name = type.substr(0, type.find('@'));
    if (!name.empty() && name[0] >= 'A' && name[0] <= 'Z')
        name[0] = static_cast<char>(name[0] - 'A' + 'a');
    return name.empty() ? "unknown" : name;
}

// A text member, or `fallback` when the game gave none (or no text).
std::string textOf(const JsonValue& data, const char* key, const std::string& fallback = {})
{
    const JsonValue* value = data.find(key);
    return value && value->isString() ? value->asString() : fallback;
}

bool flagOf(const JsonValue& data, const char* key, bool fallback)
{
    const JsonValue* value = data.find(key);
    return value && value->isBool() ? value->asBool() : fallback;
}

// A toast's duration in seconds from the game's milliseconds (1.5 s by default), kept within
// what a toast can sensibly show.
double toastSeconds(const JsonValue& data)
{
    const JsonValue* value = data.find("duration");
    double milliseconds = value && value->isNumber() ? value->asDouble() : 1500.0;
    if (!std::isfinite(milliseconds) || milliseconds < 0)
        milliseconds = 1500.0;
    return std::fmin(milliseconds, 60000.0) / 1000.0;
}

} // namespace

void AppDelegate::answerHostObject(int64_t obj, const char* cmd, JsonValue data)
{
    JsonValue message = JsonValue::object();
    message.set("obj", JsonValue(obj));
    message.set("cmd", JsonValue(cmd));
    message.set("data", std::move(data));
    sendToGame("RTObjMsg", message.serialize());
}

bool AppDelegate::presentOverGame(std::shared_ptr<platform::ViewController> screen)
{
    std::shared_ptr<platform::ViewController> root = m_window ? m_window->rootViewController() : nullptr;
    std::shared_ptr<platform::ViewController> top = root ? root->topmostPresentedViewController() : nullptr;
    return top && top->presentViewController(std::move(screen), true);
}

void AppDelegate::createHostObject(const std::string& value)
{
    auto parsed = JsonValue::parse(value);
    if (!parsed || !parsed->isObject())
        return;
    const JsonValue* objValue = parsed->find("obj");
    if (!objValue || !objValue->isNumber())
        return;
    const int64_t obj = static_cast<int64_t>(objValue->asDouble());
    const std::string type = textOf(*parsed, "type");
    const std::string name = callName(type);
    const JsonValue& data = (*parsed)["data"];
    auto ok = [this, obj, name](JsonValue result = JsonValue::object()) {
        result.set("errMsg", JsonValue(name + ":ok"));
        answerHostObject(obj, "success", std::move(result));
    };
    auto fail = [this, obj, name](const std::string& reason) {
        JsonValue result = JsonValue::object();
        result.set("errMsg", JsonValue(name + ":fail " + reason));
        answerHostObject(obj, "fail", std::move(result));
    };
    platform::systemLog("Host object " + type + ": " + redactText(value));

    if (type == "ShowToast@") {
        platform::showToast(textOf(data, "title"), toastSeconds(data));
        ok();
    } else if (type == "HideToast@") {
        platform::hideToasts();
        ok();
    } else if (type == "ShowLoading@") {
        // The loading indicator is a toast that stays until hideLoading.
        platform::hideToasts();
        platform::showToast(textOf(data, "title", "加载中"), 3600.0);
        ok();
    } else if (type == "HideLoading@") {
        platform::hideToasts();
        ok();
    } else if (type == "ShowModal@") {
        auto alert
            = std::make_shared<platform::AlertController>(textOf(data, "title"), textOf(data, "content"));
        std::weak_ptr<AppDelegate*> alive = m_alive;
        auto answer = [alive, ok](bool confirm) {
            if (!alive.lock())
                return;
            JsonValue result = JsonValue::object();
            result.set("confirm", JsonValue(confirm));
            result.set("cancel", JsonValue(!confirm));
            ok(std::move(result));
        };
        if (flagOf(data, "showCancel", true)) {
            alert->addAction(std::make_shared<platform::AlertAction>(textOf(data, "cancelText", "取消"),
                platform::AlertActionStyle::Cancel,
                [answer](const platform::AlertAction&) { answer(false); }));
        }
        alert->addAction(std::make_shared<platform::AlertAction>(textOf(data, "confirmText", "确定"),
            platform::AlertActionStyle::Default, [answer](const platform::AlertAction&) { answer(true); }));
        if (!presentOverGame(alert))
            fail("no screen to show it on");
    } else if (type == "ShowActionSheet@") {
        const JsonValue& items = data["itemList"];
        if (!items.isArray() || items.size() == 0 || items.size() > 6) {
            fail("parameter error: itemList should have 1 to 6 items");
            return;
        }
        auto sheet = std::make_shared<platform::AlertController>("", "", platform::AlertStyle::ActionSheet);
        std::weak_ptr<AppDelegate*> alive = m_alive;
        for (size_t index = 0; index < items.size(); ++index) {
            const std::string title
                = items[index].isString() ? items[index].asString() : items[index].description();
            sheet->addAction(std::make_shared<platform::AlertAction>(
                title, platform::AlertActionStyle::Default, [alive, ok, index](const platform::AlertAction&) {
                    if (!alive.lock())
                        return;
                    JsonValue result = JsonValue::object();
                    result.set("tapIndex", JsonValue(static_cast<int64_t>(index)));
                    ok(std::move(result));
                }));
        }
        sheet->addAction(std::make_shared<platform::AlertAction>(
            "取消", platform::AlertActionStyle::Cancel, [alive, fail](const platform::AlertAction&) {
                if (alive.lock())
                    fail("cancel");
            }));
        if (!presentOverGame(sheet))
            fail("no screen to show it on");
    } else {
        fail("not supported");
    }
}
