#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/Json.h"

namespace platform {
class View;
class Window;
} // namespace platform

// Gift ordering for the store screens: the maker server creates a gift order from the gift
// and the stored role, and the screen hands the reply back for the channel's payment. The
// payment's result reaches the screens as the facade's "creatOrderCallBack". Main thread.
class Biz {
public:
    using Success = std::function<void(const platform::JsonValue& reply)>;
    using Failure = std::function<void(const platform::JsonValue&)>;

    static Biz& sharedInstance();

    // Sends the gift order; the arguments keep the JSON type the screen has them in (texts
    // stay texts, numbers numbers). The success block runs only for a reply whose "code" is
    // "1"; other replies and failed requests end silently (the failure block is not called).
    // The view is not used.
    void doGiftorider(const platform::JsonValue& activityId, const platform::JsonValue& goodsId,
        const platform::JsonValue& amount, const platform::JsonValue& subids, const platform::View* toView,
        Success tsuccess, Failure failue);
    // Starts the channel's payment for a gift-order reply.
    void giftPay(const platform::JsonValue& reply);
    platform::JsonValue setDic(const platform::JsonValue& dic);

    std::shared_ptr<platform::Window> window() const { return m_window; }
    void setWindow(std::shared_ptr<platform::Window> window) { m_window = std::move(window); }

private:
    std::shared_ptr<platform::Window> m_window;
};
