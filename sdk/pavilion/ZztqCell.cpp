/*
 * Builds and drives one privilege row: the constructor places fixed-size views once, setMZztqdate
 * fills them from a record and starts a repeating one-second timer, and each tick lowers the
 * seconds left and resets the countdown text and the button. The row links to the timer weakly and
 * the timer's callback links to the row weakly, so neither keeps the other alive; stopCountdown
 * ends the timer on reuse, on reconfiguration and on destruction.
 */
#include "sdk/pavilion/ZztqCell.h"

#include "platform/foundation/Timer.h"
#include "platform/sys/SystemLog.h"
#include "platform/ui/images/ImageFetch.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "sdk/giftstore/records/RecordFields.h"
#include "sdk/pavilion/HCCountdown.h"
#include "sdk/pavilion/PavilionStyle.h"
#include "sdk/pavilion/ZztqModel.h"

using platform::Color;
using platform::Font;
using platform::Label;
using platform::Rect;
using platform::TextAlignment;

namespace {

// Gives every label of the row its frame, font, colour and alignment in one step; texts are set
// later.
std::shared_ptr<Label> makeLabel(
    const Rect& frame, const Font& font, const Color& color, TextAlignment alignment)
{
    auto label = std::make_shared<Label>(frame);
    label->setFont(font);
    label->setTextColor(color);
    label->setTextAlignment(alignment);
    return label;
}

} // namespace

ZztqCell::ZztqCell(std::string reuseIdentifier, Orientation orientation)
    : platform::TableViewCell(std::move(reuseIdentifier))
{
    // Portrait rows are the screen width less 80, so a 390-point screen gives 310; landscape rows
    // take the cell's frame width as it is during construction.
    double screenWidth = platform::Screen::main().bounds().width();
    double rootWidth = orientation == Orientation::Portrait ? screenWidth - 80 : frame().width();

    m_root_view = std::make_shared<platform::View>(Rect(0, 0, rootWidth, 135));
    pavilion::setLayerImage(*m_root_view, "port_gm_resource_zztq_item_bg");

    m_title_view_bg = std::make_shared<platform::View>(Rect(5, 10, 110, 30));
    pavilion::setLayerImage(*m_title_view_bg, "port_gm_resource_zztq_item_line");
    m_title_label = makeLabel(
        Rect(0, 7, 110, 15), pavilion::helveticaBold(11), pavilion::kBrown, TextAlignment::Center);
    m_title_view_bg->addSubview(m_title_label);

    m_logo_view_bg = std::make_shared<platform::View>(Rect(17, 40, 85, 85));
    pavilion::setLayerImage(*m_logo_view_bg, "port_gm_resource_zztq_item_porp");
    m_goodsname_label
        = makeLabel(Rect(1, 0, 85, 15), pavilion::helveticaBold(10), pavilion::kBrown, TextAlignment::Center);
    m_goods_icon = std::make_shared<platform::ImageView>(Rect(23, 25, 40, 40));
    m_logo_view_bg->addSubview(m_goodsname_label);
    m_logo_view_bg->addSubview(m_goods_icon);

    m_ljlq_label = makeLabel(Rect(117, 35, 100, 15), Font::system(12), pavilion::kBrown, TextAlignment::Left);
    m_ljlq_label->setText("立即领取");
    m_root_goodsname_label = makeLabel(
        Rect(117, 48, 100, 15), pavilion::helveticaBold(11), pavilion::kGoodsNameColor, TextAlignment::Left);
    m_mrlq_label = makeLabel(Rect(117, 63, 100, 15), Font::system(12), pavilion::kBrown, TextAlignment::Left);
    m_mrlq_label->setText("每日领取");
    m_sublist_goodsname_label = makeLabel(
        Rect(117, 79, 100, 55), pavilion::helveticaBold(11), pavilion::kGoodsNameColor, TextAlignment::Left);
    // Zero lines with word wrapping lets the daily list, one goods per line, wrap inside the
    // 55-point frame.
    m_sublist_goodsname_label->setLineBreakMode(platform::LineBreakMode::WordWrapping);
    m_sublist_goodsname_label->setNumberOfLines(0);
    // Placed from the screen width, not the row width: on a 390-point screen the countdown starts
    // at x 210 and the button at x 220.
    m_djs_label = makeLabel(
        Rect(screenWidth - 180, 50, 100, 15), Font::system(9), Color::red(), TextAlignment::Center);

    m_btn_isbug = std::make_shared<platform::Button>(Rect(screenWidth - 170, 70, 80, 30));
    m_btn_isbug->setTitle("购买");
    m_btn_isbug->titleLabel()->setFont(pavilion::helveticaBold(12));
    m_btn_isbug->setTitleColor(pavilion::kBrown);
    m_btn_isbug->setBackgroundImage(pavilion::bundleImage("gm_resource_button_bg.png"));
    // The row is a view of the table, which outlives a tap; a weak link keeps the two apart.
    m_btn_isbug->setTapAction([this] { zztqBtnOnclick(); });

    for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>> { m_title_view_bg,
             m_logo_view_bg, m_ljlq_label, m_root_goodsname_label, m_mrlq_label, m_sublist_goodsname_label,
             m_djs_label, m_btn_isbug })
        m_root_view->addSubview(view);
    contentView()->addSubview(m_root_view);
}

ZztqCell::~ZztqCell()
{
    stopCountdown();
}

// A reused row must stop the old record's countdown, or its ticks would keep rewriting the label
// now showing another record.
void ZztqCell::prepareForReuse()
{
    stopCountdown();
}

// Does nothing when no timer is linked or the timer is already gone, so a second call changes
// nothing.
void ZztqCell::stopCountdown()
{
    if (auto timer = m_activeTimer.lock())
        timer->invalidate();
    m_activeTimer.reset();
}

void ZztqCell::setMZztqdate(std::shared_ptr<ZztqModel> model)
{
    m_mZztqdate = std::move(model);
    // Stopping first means a reconfigured row never runs two timers, including when the new record
    // is null.
    stopCountdown();
    if (!m_mZztqdate) {
        // A list entry without its privilege: nothing to show, and nothing to buy or claim.
        m_goodsname_label->setText("");
        m_goods_icon->setImage(nullptr);
        m_root_goodsname_label->setText("");
        m_sublist_goodsname_label->setText("");
        m_djs_label->setText("");
        m_btn_isbug->setHidden(true);
        return;
    }
    m_btn_isbug->setHidden(false);
    platform::systemLog("站住特权我---" + giftstore::displayText(m_mZztqdate->title()));
    platform::systemLog(std::to_string(m_isTime));

    // Cached as ints because every tick reads them to choose the button state.
    m_is_buy = m_mZztqdate->is_buy().intValue();
    m_is_receive = m_mZztqdate->is_receive().intValue();

    // When the first main entry is not an object, the checks below leave the icon and the summary
    // line empty.
    const platform::JsonValue& root = m_mZztqdate->rootlist()[0];
    std::string rootName = giftstore::displayText(root["goodsname"]);
    m_goodsname_label->setText(rootName);
    platform::setImageFromUrl(
        m_goods_icon, root.isObject() ? giftstore::displayText(root["icon"]) : std::string());
    // For goodsname Gold and goodsnum 10 the summary reads "Goldx  10 ".
    m_root_goodsname_label->setText(
        root.isObject() ? rootName + "x  " + giftstore::displayText(root["goodsnum"]) + " " : std::string());

    std::string daily;
    for (const platform::JsonValue& goods : m_mZztqdate->sublist().items()) {
        std::string line = giftstore::displayText(goods["goodsname"]) + "x  "
            + giftstore::displayText(goods["goodsnum"]) + " \n";
        platform::systemLog(line);
        daily += line;
    }
    m_sublist_goodsname_label->setText(daily);

    // The end time is read whole: a float would round present-day timestamps to 128 seconds.
    int64_t deadline = m_mZztqdate->end_time().longLongValue();
    m_countdown = std::make_unique<HCCountdown>();
    // The immediate fire below decrements before showing, so with 100 seconds left the first text
    // shows 99.
    m_secondsCountDown = secondsUntilDeadline(deadline);

    auto self = std::static_pointer_cast<ZztqCell>(sharedView());
    std::weak_ptr<ZztqCell> weakSelf = self;
    // A tick that finds the row gone invalidates its own timer, since the row can no longer do it.
    auto timer = platform::Timer::scheduled(1.0, platform::Repeats::Yes, [weakSelf](platform::Timer& timer) {
        if (auto cell = weakSelf.lock())
            cell->activeCountDownAction();
        else
            timer.invalidate();
    });
    m_activeTimer = timer;
    timer->fire();
}

void ZztqCell::getDataroot(const platform::JsonValue&, const platform::JsonValue&, const platform::JsonValue&,
    const platform::JsonValue& title)
{
    std::string text = giftstore::displayText(title);
    platform::systemLog(text);
    m_title_label->setText(text);
}

void ZztqCell::activeCountDownAction()
{
    // With 1 second left this tick reaches 0, clears the text and stops the timer, but still sets
    // the button for expired time.
    int64_t left = --m_secondsCountDown;
    bool timeLeft = left > 0;
    if (timeLeft) {
        m_djs_label->setText(countdownText(left, "%@天%@时%@分%@秒"));
    } else {
        m_djs_label->setText("");
        stopCountdown();
    }
    auto state = pavilion::giftButtonState(m_is_buy, m_is_receive, timeLeft);
    // With no state for this combination, the button and the countdown stay as they were.
    if (!state)
        return;
    // While time remains, the countdown shows only in the Buy state; once time has run out the
    // label is already empty.
    if (timeLeft)
        m_djs_label->setHidden(*state != pavilion::GiftButtonState::Buy);
    pavilion::applyGiftButtonState(*m_btn_isbug, *state);
}

void ZztqCell::zztqBtnOnclick()
{
    // A gone delegate drops the tap; the record passed may be null.
    if (auto delegate = m_delegate.lock())
        delegate->zztqItemImageClick(m_mZztqdate);
}
