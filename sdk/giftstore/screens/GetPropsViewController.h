#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/ViewController.h"
#include "platform/ui/views/Window.h"

// The infinite-recharge item dialog: opened by the store when a tapping period ends, it
// reports the period's taps to the maker server once, shows the reward the server returns
// ("30元") and posts "wxscNotificationname" with "wxdclqdj" so that the store reloads its tab.
// Closed only by its close mark. Set `activity_id`, `click_id` and `click_num` before the
// view loads.
class GetPropsViewController : public platform::ViewController {
public:
    static constexpr const char* kNotificationName = "wxscNotificationname";
    static constexpr const char* kNotificationObject = "wxdclqdj";

    // The application's last window when the view loaded; the request's view.
    std::shared_ptr<platform::Window> window() const { return m_window.lock(); }
    const std::shared_ptr<platform::ImageView>& root_back_img() const { return m_root_back_img; }
    const std::shared_ptr<platform::View>& root_view() const { return m_root_view; }
    const std::shared_ptr<platform::Label>& display_goods_num() const { return m_display_goods_num; }

    // The infinite-recharge activity id as the store received it (text or number).
    const platform::JsonValue& activity_id() const { return m_activity_id; }
    void setActivity_id(platform::JsonValue value) { m_activity_id = std::move(value); }
    const std::string& click_id() const { return m_click_id; }
    void setClick_id(std::string value) { m_click_id = std::move(value); }
    const std::string& click_num() const { return m_click_num; }
    void setClick_num(std::string value) { m_click_num = std::move(value); }

    void viewDidLoad() override;
    void getData();
    // The close mark's tap.
    void chose_item_Image();

private:
    void showReply(const platform::JsonValue& data);

    // Weak: the window holds the controllers it shows.
    std::weak_ptr<platform::Window> m_window;
    std::shared_ptr<platform::ImageView> m_root_back_img;
    std::shared_ptr<platform::View> m_root_view;
    std::shared_ptr<platform::Label> m_display_goods_num;
    platform::JsonValue m_activity_id;
    std::string m_click_id;
    std::string m_click_num;
};
