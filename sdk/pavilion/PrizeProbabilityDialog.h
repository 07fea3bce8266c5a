#pragma once

#include <memory>

#include "platform/foundation/Json.h"
#include "platform/ui/views/ViewController.h"

namespace platform {
class ImageView;
class Label;
class View;
} // namespace platform

// The public notice of a turntable's prize probabilities (奖品概率公示): one centred line per
// prize with its name and its probability as the server sent them, on a fixed panel that does
// not scroll. Set `piz_start` before the view loads: the list is written once, then. A tap
// anywhere closes the dialog together with the pavilion beneath it.
class PizViewController : public platform::ViewController {
public:
    PizViewController() = default;

    // The text of the list: per prize its name, seven spaces, its probability, " \n".
    static std::string listText(const platform::JsonValue& prizes);

    const platform::JsonValue& piz_start() const { return m_piz_start; }
    void setPiz_start(platform::JsonValue prizes) { m_piz_start = std::move(prizes); }

    const std::shared_ptr<platform::View>& rootView() const { return m_rootView; }
    const std::shared_ptr<platform::ImageView>& rootView_bg_img() const { return m_rootView_bg_img; }
    const std::shared_ptr<platform::Label>& piz_title() const { return m_piz_title; }
    const std::shared_ptr<platform::Label>& piz_info() const { return m_piz_info; }

    void viewDidLoad() override;
    // Closes everything the game's root controller presents.
    void tapGesture();

private:
    std::shared_ptr<platform::View> m_rootView;
    std::shared_ptr<platform::ImageView> m_rootView_bg_img;
    std::shared_ptr<platform::Label> m_piz_title;
    std::shared_ptr<platform::Label> m_piz_info;
    platform::JsonValue m_piz_start { platform::JsonValue::array() };
};
