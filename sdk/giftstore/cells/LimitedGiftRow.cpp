/*
 * Builds and drives a table row for a limited-time gift: a title banner, and a body holding the
 * root item's tile, a plus sign, three pickable item slots and a buy button. The constructor
 * builds every view once for the orientation. setModel then fills the views from a GroupModel,
 * empties the slots when the gift changes, and fills only the slot that the model's pick names.
 * Slot tiles and the buy button find the row through the view tree and call slotTapped or
 * payBtnOnclick, which pass m_slotIds and the model's values to the subclass's sendShowSelectMenu
 * or sendBuy. m_slotIds and the slot views change together, and only in fillSlot and clearSlots.
 */
#include "sdk/giftstore/cells/LimitedGiftRow.h"

#include <cstdio>

#include "platform/sys/SystemLog.h"
#include "platform/ui/images/Image.h"
#include "platform/ui/layout/Constraints.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/layout/StackView.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/GestureRecognizer.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/View.h"
#include "sdk/giftstore/cells/JFLabel.h"
#include "sdk/giftstore/records/GiftModels.h"
#include "sdk/giftstore/records/GiftRowLooks.h"
#include "sdk/giftstore/records/RecordFields.h"
#include "sdk/giftstore/records/StoreStyle.h"

using platform::Button;
using platform::Color;
using platform::Font;
using platform::ImageView;
using platform::Label;
using platform::Rect;
using platform::TextAlignment;
using platform::View;

namespace {

// The tiles' and the button's actions find their row through the tree, so that an action that
// outlives its row finds none, and keep it alive while the delegate handles the tap.
std::shared_ptr<LimitedGiftRow> enclosingRow(View* view)
{
    return giftstore::enclosing<LimitedGiftRow>(view);
}

// Makes the count labels of the three slots, right-aligned in a 44-point-wide band 38 points down.
// The root count is made inline instead, and setModel gives it its alignment and colour.
std::shared_ptr<Label> makeCountLabel()
{
    auto label = std::make_shared<Label>(Rect { 0, 38, 44, 10 });
    label->setFont(giftstore::boldFont(9));
    label->setTextColor(giftstore::countColor());
    label->setTextAlignment(TextAlignment::Right);
    return label;
}

} // namespace

LimitedGiftRow::LimitedGiftRow(std::string reuseIdentifier, GiftRowOrientation orientation)
    : TableViewCell(std::move(reuseIdentifier))
    , m_orientation(orientation)
{
    buildViews(orientation);
}

LimitedGiftRow::~LimitedGiftRow() = default;

void LimitedGiftRow::buildViews(GiftRowOrientation orientation)
{
    const bool landscape = orientation == GiftRowOrientation::Landscape;
    const double screenWidth = platform::Screen::main().bounds().width();
    // The portrait row divides its strip into thirds; the landscape row uses fixed slots.
    const double strip = screenWidth - 210;
    // Portrait example: a 390-point screen gives a 180-point strip and slots 55 wide placed at 0,
    // 60 and 120. Landscape slots are 50 wide whatever the screen.
    const double slotWidth = landscape ? 50 : strip / 3 - 5;
    const Color tile = giftstore::titleColor();

    // The filled tile backs the root item and any slot holding a pick; the empty tile marks a slot
    // that is unfilled or was reset by clearSlots.
    m_filledTile = giftstore::bundleImage("gm_store_prop_bg", "png");
    m_emptyTile = giftstore::bundleImage("gm_store_prop_normal_bg", "png");

    m_titleBackground = giftrows::makeImageLayerView({ 0, 0, screenWidth - 45, 25 }, "gm_store_rect_bg");
    m_title = std::make_shared<Label>(Rect { 2, 0, screenWidth - 45, 25 });
    m_title->setFont(giftstore::boldFont(14));
    // Only the colour channels of titleColor are reused: the alpha is forced to 1 and the colour
    // is rebuilt in Display P3.
    m_title->setTextColor(Color::displayP3(tile.r, tile.g, tile.b, 1));
    if (landscape)
        m_title->setTextAlignment(TextAlignment::Center);

    m_body = giftrows::makeImageLayerView({ 0, 27, screenWidth - 45, 80 }, "port_gm_store_lchl_item_bg");
    m_rootTile = std::make_shared<View>(Rect { 10, 5, 50, 50 });
    m_rootTile->layer().setContents(m_filledTile);
    m_rootTile->setClipsToBounds(true);
    m_rootIcon = std::make_shared<ImageView>(Rect { 4, 4, 42, 42 });
    m_rootCount = std::make_shared<Label>(Rect { 0, 38, 44, 10 });
    m_rootCount->setFont(giftstore::boldFont(9));
    m_rootTitle = std::make_shared<JFLabel>(Rect { 10, 60, 45, 10 });
    m_plus = std::make_shared<ImageView>(Rect { 61, 20, 30, 30 });
    m_plus->setImage(giftstore::bundleImage("gm_store_add", "png"));

    // The stack starts 95 points in, to the right of the root tile (10 to 60) and the plus sign
    // (61 to 91).
    m_stack = std::make_shared<platform::StackView>(Rect { 95, 5, strip, 70 });
    m_stack->setAxis(platform::LayoutAxis::Horizontal);
    m_stack->setDistribution(platform::StackDistribution::FillEqually);
    m_stack->setSpacing(5);
    m_stack->setAlignment(platform::StackAlignment::Fill);

    // Landscape slot x positions. The first landscape slot is 50 high and the other two are 70
    // high; every portrait slot is 70 high.
    static constexpr double kLandscapeSlotX[kSlotCount] = { 0, 70, 130 };
    for (int i = 0; i < kSlotCount; ++i) {
        Slot& slot = m_slots[i];
        Rect frame = landscape ? Rect { kLandscapeSlotX[i], 1, 50, i == 0 ? 50.0 : 70.0 }
                               : Rect { i * strip / 3, 1, slotWidth, 70 };
        slot.view = std::make_shared<View>(frame);
        slot.tile = std::make_shared<ImageView>(Rect { 0, 0, slotWidth, 50 });
        slot.tile->setImage(m_emptyTile);
        slot.tile->setUserInteractionEnabled(true);
        slot.tile->addGestureRecognizer(std::make_shared<platform::TapGestureRecognizer>(
            [number = i + 1](platform::GestureRecognizer& recognizer) {
                auto view = recognizer.view();
                if (auto row = enclosingRow(view.get()))
                    row->slotTapped(number);
            }));
        slot.view->addSubview(slot.tile);
        slot.icon = std::make_shared<ImageView>(Rect { 4, 4, 42, 42 });
        slot.label = std::make_shared<Label>(Rect { 0, 55, slotWidth, 10 });
        slot.label->setTextAlignment(TextAlignment::Center);
        // Every slot starts with the placeholder text and the empty tile, the same state that
        // clearSlots restores.
        slot.label->setText(kEmptySlotText);
        slot.label->setFont(Font::system(12));
        slot.count = makeCountLabel();
    }

    // The landscape button starts with an empty frame because the constraints added below size it
    // and place it.
    m_buyButton = std::make_shared<Button>(landscape ? Rect {} : Rect { screenWidth - 116, 25, 65, 30 });
    m_buyButton->setTitle("购买");
    m_buyButton->titleLabel()->setFont(giftstore::boldFont(12));
    m_buyButton->setBackgroundImage(platform::Image::named("gm_resource_button_bg.png"));
    m_buyButton->setTitleColor(tile);

    m_titleBackground->addSubview(m_title);
    m_body->addSubview(m_rootTitle);
    m_body->addSubview(m_stack);
    m_rootTile->addSubview(m_rootCount);
    m_rootTile->addSubview(m_rootIcon);
    m_body->addSubview(m_rootTile);
    m_body->addSubview(m_plus);
    // The portrait button keeps the fixed frame given above and needs no constraints.
    if (!landscape)
        m_body->addSubview(m_buyButton);
    for (Slot& slot : m_slots) {
        slot.view->addSubview(slot.label);
        slot.view->addSubview(slot.count);
    }
    for (Slot& slot : m_slots)
        m_stack->addSubview(slot.view);
    for (Slot& slot : m_slots)
        slot.view->addSubview(slot.icon);
    contentView()->addSubview(m_titleBackground);
    contentView()->addSubview(m_body);
    // The landscape button joins the body only after the body is in the content view. That way the
    // button and the content view it is constrained to are in one tree when the constraints are
    // made.
    if (landscape) {
        m_body->addSubview(m_buyButton);
        // The content view spans the row, so its right edge is the row's.
        auto row = contentView();
        platform::makeConstraints(m_buyButton, [&](platform::ConstraintMaker& make) {
            make.width().equalTo(80);
            make.height().equalTo(40);
            // The button is 80 by 40, its top 20 points below the body's top and its right edge 10
            // points inside the row's.
            make.top().equalTo(m_body, 20);
            make.right().equalTo(platform::anchor(row, platform::LayoutAttribute::Right), -10);
        });
    }
}

// Out-of-range numbers fall back to slot 1: slot(0) and slot(4) both return the first slot.
const LimitedGiftRow::Slot& LimitedGiftRow::slot(int number) const
{
    if (number < 1 || number > kSlotCount)
        number = 1;
    return m_slots[number - 1];
}

void LimitedGiftRow::setModel(std::shared_ptr<GroupModel> model)
{
    // A row handed out again for another gift must not keep the picks of the gift it showed:
    // a buy would send those items' ids under the new gift.
    bool otherGift = !model || !m_model || model->goodsid().description() != m_model->goodsid().description();
    // Gifts are compared by the text of their goods ids. A null model on either side counts as
    // another gift, so a first model and a reset both clear the slots.
    if (otherGift)
        clearSlots();
    m_model = std::move(model);
    // A null model blanks the root item and the title, and leaves the buy button and its price
    // title as they were.
    if (!m_model) {
        m_rootCount->setText({});
        m_rootTitle->setText({});
        m_rootIcon->setImage(nullptr);
        m_title->setText({});
        return;
    }
    const GroupModel& m = *m_model;
    platform::systemLog(giftstore::displayText(m.item_goods_name()) + " "
        + giftstore::displayText(m.item_goods_ico()) + " " + giftstore::displayText(m.item_goods_id()));

    // The root count's alignment and colour and the root title's look are set again on every
    // model, not once at build time.
    m_rootCount->setText(giftstore::displayText(m.goodsnum()));
    m_rootCount->setTextAlignment(TextAlignment::Right);
    m_rootCount->setTextColor(giftstore::countColor());
    m_rootTitle->setText(giftstore::displayText(m.goodsname()));
    m_rootTitle->setTextColor(Color::black());
    m_rootTitle->setVerticalAlignment(JFLabel::Top);
    m_rootTitle->setFont(Font::system(12));
    m_rootTitle->setTextAlignment(TextAlignment::Center);
    giftstore::showGoodsIcon(m_rootIcon, m.icon());

    // Attaching the same target and action again keeps one attachment: one tap, one request.
    m_buyButton->addTarget(
        this, "payBtnOnclick:", platform::ControlEvents::TouchUpInside, [](platform::Control& sender) {
            if (auto row = enclosingRow(&sender))
                row->payBtnOnclick(static_cast<Button&>(sender));
        });
    // Only the landscape row writes the gift title; the portrait title keeps whatever text it has.
    if (m_orientation == GiftRowOrientation::Landscape)
        m_title->setText(giftstore::displayText(m.title()));
    // The button title uses the price's integer value: a price of 6 gives "6元购买".
    m_buyButton->setTitle(std::to_string(m.price().intValue()) + "元购买");

    // A pick number from 1 to 3 fills just that slot and leaves the other two as they were, so
    // picks made one at a time add up. Any other number, such as 0, empties all three.
    int slotNumber = m.item_goods_pooot();
    if (slotNumber >= 1 && slotNumber <= kSlotCount)
        fillSlot(slotNumber, m);
    else
        clearSlots();
    if (m_orientation == GiftRowOrientation::Landscape)
        platform::systemLog("fff----" + giftstore::displayText(m.item_goods_num()));
}

// Callers pass a number from 1 to 3, and fillSlot does not check it. The slot's views and its id
// are written together, so the pick shown matches the id sent on buy.
void LimitedGiftRow::fillSlot(int number, const GroupModel& model)
{
    Slot& slot = m_slots[number - 1];
    slot.label->setText(giftstore::displayText(model.item_goods_name()));
    slot.tile->setImage(m_filledTile);
    giftstore::showGoodsIcon(slot.icon, model.item_goods_ico());
    m_slotIds[number - 1] = model.item_goods_id().intValue();
    slot.count->setText(giftstore::displayText(model.item_goods_num()));
}

// Returns every slot to its placeholder text, empty tile, no icon, no count and id 0.
void LimitedGiftRow::clearSlots()
{
    for (int i = 0; i < kSlotCount; ++i) {
        Slot& slot = m_slots[i];
        slot.label->setText(kEmptySlotText);
        slot.tile->setImage(m_emptyTile);
        slot.icon->setImage(nullptr);
        slot.count->setText({});
        m_slotIds[i] = 0;
    }
}

void LimitedGiftRow::slotTapped(int number)
{
    // The table is held weakly. If the table is gone or no longer lists this row, there is no
    // index path, and the tap is dropped after a log line.
    auto table = m_tableView.lock();
    std::optional<platform::IndexPath> path = table ? table->indexPathForCell(*this) : std::nullopt;
    if (!path) {
        // Without its row the screen would write the pick into another gift's record.
        platform::systemLog("gift row: slot tap on a row that is not in its table");
        return;
    }
    // Without a model the goods id is 0. The three ids widen from int to int64_t, and each empty
    // slot sends 0.
    sendShowSelectMenu(m_model ? m_model->goodsid().intValue() : 0, path->row, number, m_slotIds[0],
        m_slotIds[1], m_slotIds[2]);
}

void LimitedGiftRow::payBtnOnclick(Button& sender)
{
    // 48 bytes hold the longest result: three 11-character ints such as -2147483648, two commas
    // and two brackets make 37 characters. With ids 12 and 34 in slots 1 and 3 and slot 2 empty,
    // the text is "[12,0,34]".
    char subids[48];
    std::snprintf(subids, sizeof subids, "[%d,%d,%d]", m_slotIds[0], m_slotIds[1], m_slotIds[2]);
    int goodsId = m_model ? m_model->goodsid().intValue() : 0;
    // The amount is the price's single-precision value, as the screens have always sent it.
    float price = m_model ? static_cast<float>(m_model->price().doubleValue()) : 0.0f;
    char amount[64];
    // The float is widened back and printed with two decimals: a price of 6 gives "6.00", and
    // without a model the amount is "0.00".
    std::snprintf(amount, sizeof amount, "%.2f", static_cast<double>(price));
    // The slot labels are sent as they are shown, so an empty slot sends the placeholder text.
    sendBuy(sender, m_slots[0].label->text(), m_slots[1].label->text(), m_slots[2].label->text(), subids,
        std::to_string(goodsId), amount);
}
