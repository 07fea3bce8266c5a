#pragma once

#include <memory>

#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/ViewController.h"

// Told when the user confirms the pre-recharge reminder; the flag is always 1.
class CountDownDelegate {
public:
    virtual ~CountDownDelegate() = default;
    virtual void countdownClick(int flag) = 0;
};

// The reminder "温馨提示" the portrait store shows before its infinite-recharge countdown:
// "确定" tells the delegate and closes, "取消" and the close image only close. The countdown
// the text announces is the store's own.
class CountDownViewController : public platform::ViewController {
public:
    const std::shared_ptr<platform::View>& root_view() const { return m_root_view; }
    const std::shared_ptr<platform::ImageView>& root_back_img() const { return m_root_back_img; }
    const std::shared_ptr<platform::Label>& title_label() const { return m_title_label; }
    const std::shared_ptr<platform::Label>& content_label() const { return m_content_label; }
    const std::shared_ptr<platform::Button>& btn_determine() const { return m_btn_determine; }
    const std::shared_ptr<platform::Button>& btn_cancel() const { return m_btn_cancel; }

    std::shared_ptr<CountDownDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<CountDownDelegate> delegate) { m_delegate = std::move(delegate); }

    void viewDidLoad() override;

    void determineBtnOnclick();
    void cancelOnclick();
    // The close image's tap.
    void chose_item_Image();

private:
    std::shared_ptr<platform::View> m_root_view;
    std::shared_ptr<platform::ImageView> m_root_back_img;
    std::shared_ptr<platform::Label> m_title_label;
    std::shared_ptr<platform::Label> m_content_label;
    std::shared_ptr<platform::Button> m_btn_determine;
    std::shared_ptr<platform::Button> m_btn_cancel;
    std::weak_ptr<CountDownDelegate> m_delegate;
};
