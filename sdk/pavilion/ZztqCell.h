#pragma once

#include <cstdint>
#include <memory>

#include "platform/foundation/Json.h"
#include "platform/ui/lists/TableView.h"

namespace platform {
class Button;
class ImageView;
class Label;
class Timer;
} // namespace platform

class HCCountdown;
class ZztqModel;

// Told when a privilege row's button is tapped, with the row's record.
class ZztqCellDelegate {
public:
    virtual ~ZztqCellDelegate() = default;
    virtual void zztqItemImageClick(const std::shared_ptr<ZztqModel>& model) = 0;
};
using ZztqLandsCellDelegate = ZztqCellDelegate;

// A row of the privileges table: the privilege's title, its main goods with name and icon, the
// goods received at once and every day, a countdown to its end and one buy-or-claim button.
// The countdown is a one-second timer on the main run loop that holds the row weakly; it
// stops when the countdown ends, when the row is configured again or handed out for another
// row, when `stopCountdown` is called (the screen does on closing) and when the row goes.
class ZztqCell : public platform::TableViewCell {
public:
    enum class Orientation { Portrait, Landscape };

    explicit ZztqCell(std::string reuseIdentifier, Orientation orientation = Orientation::Portrait);
    ~ZztqCell() override;

    // Shows the record and starts its countdown. A null record (a list entry without its
    // privilege) clears the row and hides its button.
    void setMZztqdate(std::shared_ptr<ZztqModel> model);
    const std::shared_ptr<ZztqModel>& mZztqdate() const { return m_mZztqdate; }
    // Shows the list entry's title; the other values are not used.
    void getDataroot(const platform::JsonValue& activityId, const platform::JsonValue& logo,
        const platform::JsonValue& price, const platform::JsonValue& title);
    void activeCountDownAction();
    void zztqBtnOnclick();
    void stopCountdown();

    int32_t isTime() const { return m_isTime; }
    void setIsTime(int32_t value) { m_isTime = value; }
    int32_t is_buy() const { return m_is_buy; }
    int32_t is_receive() const { return m_is_receive; }
    int64_t secondsCountDown() const { return m_secondsCountDown; }
    std::shared_ptr<platform::Timer> activeTimer() const { return m_activeTimer.lock(); }
    void setDelegate(std::weak_ptr<ZztqCellDelegate> delegate) { m_delegate = std::move(delegate); }

    const std::shared_ptr<platform::View>& root_view() const { return m_root_view; }
    const std::shared_ptr<platform::Label>& title_label() const { return m_title_label; }
    const std::shared_ptr<platform::Label>& goodsname_label() const { return m_goodsname_label; }
    const std::shared_ptr<platform::ImageView>& goods_icon() const { return m_goods_icon; }
    const std::shared_ptr<platform::Label>& root_goodsname_label() const { return m_root_goodsname_label; }
    const std::shared_ptr<platform::Label>& sublist_goodsname_label() const
    {
        return m_sublist_goodsname_label;
    }
    const std::shared_ptr<platform::Label>& djs_label() const { return m_djs_label; }
    const std::shared_ptr<platform::Button>& btn_isbug() const { return m_btn_isbug; }

    void prepareForReuse() override;

private:
    int32_t m_isTime { 0 };
    int32_t m_is_buy { 0 };
    int32_t m_is_receive { 0 };
    std::shared_ptr<ZztqModel> m_mZztqdate;
    std::shared_ptr<platform::View> m_root_view;
    std::shared_ptr<platform::View> m_title_view_bg;
    std::shared_ptr<platform::Label> m_title_label;
    std::shared_ptr<platform::View> m_logo_view_bg;
    std::shared_ptr<platform::Label> m_goodsname_label;
    std::shared_ptr<platform::ImageView> m_goods_icon;
    std::shared_ptr<platform::Label> m_ljlq_label;
    std::shared_ptr<platform::Label> m_mrlq_label;
    std::shared_ptr<platform::Label> m_root_goodsname_label;
    std::shared_ptr<platform::Label> m_sublist_goodsname_label;
    std::shared_ptr<platform::Label> m_djs_label;
    std::shared_ptr<platform::Button> m_btn_isbug;
    std::weak_ptr<ZztqCellDelegate> m_delegate;
    std::unique_ptr<HCCountdown> m_countdown;
    int64_t m_secondsCountDown { 0 };
    std::weak_ptr<platform::Timer> m_activeTimer;
};

// The landscape screen's row: the same row, whose background starts as wide as the row; the
// screen constrains it to its table.
class ZztqLandsCell : public ZztqCell {
public:
    explicit ZztqLandsCell(std::string reuseIdentifier)
        : ZztqCell(std::move(reuseIdentifier), Orientation::Landscape)
    {
    }
};
