/*
 * Builds and feeds a table row for a purchase-limited activity: a panel with a headline banner, a
 * horizontally scrolling strip of item cells, a time-left label and a buy button. The nested Strip
 * serves the strip from m_items, a JSON array, and records each scroll in m_offsetX. setXglbmodel
 * copies the activity's ids and amount into the row, writes the time left and the headline, and
 * puts the strip back at m_offsetX. setItemmodel replaces the items and reloads the strip only
 * when they differ. The buy tap hands the stored ids and amount to the subclass's sendBuy.
 */
#include "sdk/giftstore/cells/LimitedPurchaseRow.h"

#include <algorithm>

#include "platform/sys/SystemLog.h"
#include "platform/ui/images/Image.h"
#include "platform/ui/layout/Constraints.h"
#include "platform/ui/layout/Screen.h"
#include "platform/ui/lists/CollectionView.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/Label.h"
#include "sdk/giftstore/cells/XglbItemColl.h"
#include "sdk/giftstore/records/GiftModels.h"
#include "sdk/giftstore/records/RecordFields.h"
#include "sdk/giftstore/records/RemainingTimeText.h"
#include "sdk/giftstore/records/StoreStyle.h"

using platform::CollectionView;
using platform::IndexPath;
using platform::Rect;

namespace {

// The same identifier registers XglbItemColl and dequeues it, so the two uses must match.
constexpr const char* kItemCellIdentifier = "CollectionCellID";

} // namespace

// The strip's data source and delegate. The strip holds it weakly and the row owns it, so a
// strip that outlives its row asks nobody.
class LimitedPurchaseRow::Strip : public platform::CollectionViewDataSource,
                                  public platform::CollectionViewDelegate {
public:
    explicit Strip(LimitedPurchaseRow& row)
        : m_row(row)
    {
    }

    // Items are counted only while m_items is an array, capped at CollectionView::kMaxItems: 5
    // items give 5, and an object or null gives 0.
    int numberOfItems(CollectionView&, int) override
    {
        const platform::JsonValue& items = m_row.m_items;
        return items.isArray() ? static_cast<int>(std::min<size_t>(items.size(), CollectionView::kMaxItems))
                               : 0;
    }

    std::shared_ptr<platform::CollectionViewCell> cellForItem(
        CollectionView& strip, const IndexPath& path) override
    {
        // A dequeued cell that is not an XglbItemColl casts to null and is returned as null. Each
        // item's JSON object is turned into the cell's model through XglbItemDict.
        auto cell
            = std::dynamic_pointer_cast<XglbItemColl>(strip.dequeueReusableCell(kItemCellIdentifier, path));
        if (cell && path.item() >= 0)
            cell->setXglbitemmodel(
                XglbItemModel::XglbItemDict(m_row.m_items[static_cast<size_t>(path.item())]));
        return cell;
    }

    // Every scroll stores the offset in the row, and setXglbmodel restores it on the next model
    // unless the screen resets it first.
    void scrollViewDidScroll(platform::ScrollView& strip) override
    {
        m_row.m_offsetX = strip.contentOffset().x;
    }

private:
    LimitedPurchaseRow& m_row;
};

// m_items starts as an empty array, so the strip shows no items until setItemmodel is called.
LimitedPurchaseRow::LimitedPurchaseRow(std::string reuseIdentifier, GiftRowOrientation orientation)
    : TableViewCell(std::move(reuseIdentifier))
    , m_items(platform::JsonValue::array())
{
    // setUI must run first: setUILayout frames the strip that setUI makes and adds views to the
    // panel that setUI creates.
    setUI(orientation);
    setUILayout(orientation);
}

LimitedPurchaseRow::~LimitedPurchaseRow() = default;

void LimitedPurchaseRow::setUI(GiftRowOrientation orientation)
{
    double screenWidth = platform::Screen::main().bounds().width();
    // The landscape row sizes its panel by the row as it is made (the table's default row
    // size), the portrait row by the screen.
    double panelWidth = orientation == GiftRowOrientation::Landscape ? frame().width() : screenWidth - 42;
    m_backView = giftrows::makeImageLayerView({ 0, 0, panelWidth, 130 }, "port_gm_store_xglb_item_bg");

    platform::CollectionViewFlowLayout layout;
    layout.scrollDirection = platform::ScrollDirection::Horizontal;
    layout.minimumLineSpacing = 10;
    layout.minimumInteritemSpacing = 0;
    // Items 60 wide, with 10 points between columns and a 10-point inset, sit at x = 10, 80, 150
    // and so on.
    layout.sectionInset = { 10, 10, 10, 10 };
    layout.itemSize = { 60, 100 };
    m_strip = std::make_shared<CollectionView>(Rect {}, layout);
    m_strip->setShowsHorizontalScrollIndicator(false);
    // One Strip object serves as both the data source and the delegate.
    m_stripSource = std::make_shared<Strip>(*this);
    m_strip->setDataSource(m_stripSource);
    m_strip->setDelegate(m_stripSource);
    m_strip->setBackgroundColor(platform::Color::clear());
    m_strip->registerCellClass<XglbItemColl>(kItemCellIdentifier);

    contentView()->addSubview(m_backView);
    m_backView->addSubview(m_strip);
}

void LimitedPurchaseRow::setUILayout(GiftRowOrientation orientation)
{
    double screenWidth = platform::Screen::main().bounds().width();
    // In portrait the strip stops 142 points short of the screen's width, where the time label and
    // the button start: on a 390-point screen both begin at x = 248.
    double stripWidth
        = orientation == GiftRowOrientation::Landscape ? bounds().size.width : screenWidth - 142;
    m_strip->setFrame({ 0, 40, stripWidth, 110 });

    m_titleBackground
        = giftrows::makeImageLayerView({ 0, 7, screenWidth - 42, 24 }, "gm_store_line_title_bg");
    m_title = std::make_shared<platform::Label>(Rect { 0, 6, screenWidth - 42, 12 });
    m_title->setFont(giftstore::boldFont(14));
    m_title->setTextColor(giftstore::titleColor());
    m_title->setTextAlignment(platform::TextAlignment::Center);

    m_endTime = std::make_shared<platform::Label>(Rect { screenWidth - 142, 50, 100, 15 });
    m_endTime->setTextColor(platform::Color::red());
    m_endTime->setFont(platform::Font::system(10));

    m_buyButton = std::make_shared<platform::Button>(Rect { screenWidth - 142, 70, 80, 30 });
    m_buyButton->setTitle("购买");
    m_buyButton->titleLabel()->setFont(platform::Font::system(12));
    m_buyButton->setBackgroundImage(platform::Image::named("gm_resource_button_bg.png"));
    m_buyButton->setTitleColor(giftstore::titleColor());
    // Like the gift row's button, the action finds its row through the view tree, so an action
    // that outlives its row finds none.
    m_buyButton->addTarget(
        this, "xglbBtnOnclick", platform::ControlEvents::TouchUpInside, [](platform::Control& sender) {
            if (auto row = giftstore::enclosing<LimitedPurchaseRow>(&sender))
                row->xglbBtnOnclick();
        });

    m_titleBackground->addSubview(m_title);
    m_backView->addSubview(m_titleBackground);
    m_backView->addSubview(m_endTime);
    m_backView->addSubview(m_buyButton);

    // The landscape panel is as wide as the row, not the screen, and the landscape store moves
    // the buy button to the panel's right end by constraints; from the screen's width the time
    // text would fall past the panel's right edge, which clips it away. It keeps its place
    // above the button instead: the same left edge, 5 points above it, which is where the
    // frames above put it while nothing moves the button.
    if (orientation == GiftRowOrientation::Landscape) {
        platform::makeConstraints(m_endTime, [this](platform::ConstraintMaker& make) {
            make.width().equalTo(100);
            make.height().equalTo(15);
            make.left().equalTo(platform::anchor(m_buyButton, platform::LayoutAttribute::Left));
            make.bottom().equalTo(platform::anchor(m_buyButton, platform::LayoutAttribute::Top), -5);
        });
    }
}

void LimitedPurchaseRow::setXglbmodel(const std::shared_ptr<XglbModel>& model)
{
    // A null model zeros the ids and amount, blanks the headline and computes the time left from
    // an end time of "0".
    if (model) {
        m_goodsId = model->root_goods_id().intValue();
        m_activityId = model->activity_id();
        m_amount = model->price().intValue();
    } else {
        m_goodsId = m_activityId = m_amount = 0;
    }
    platform::systemLog(std::to_string(m_activityId) + "  --**--");
    // The end time and the current milliseconds both go to getHour as decimal text.
    int64_t end = model ? model->endtime() : 0;
    m_endTime->setText(getHour(std::to_string(end), std::to_string(getNowTimeTimestamp3())));
    // Restores the strip to the offset recorded by the last scroll or set by the screen.
    m_strip->setContentOffset({ m_offsetX, 0 });
    m_title->setText(model ? giftstore::displayText(model->headtitle()) : std::string());
}

void LimitedPurchaseRow::setItemmodel(platform::JsonValue items)
{
    // Equal items leave the strip untouched, so a reused row showing the same gift keeps its cells
    // and its scroll position.
    if (items == m_items)
        return;
    m_items = std::move(items);
    m_strip->reloadData();
}

// Sends whatever the last setXglbmodel stored, the amount as a whole number such as "6". Before
// any model, or after a null one, all three values are "0".
void LimitedPurchaseRow::xglbBtnOnclick()
{
    platform::systemLog("限购礼包 " + std::to_string(m_activityId));
    sendBuy(std::to_string(m_activityId), std::to_string(m_goodsId), std::to_string(m_amount));
}

// Delegates to the shared time-left formatter.
std::string LimitedPurchaseRow::getHour(const std::string& endTime, const std::string& systemTime)
{
    return giftrows::remainingTimeText(endTime, systemTime);
}

// Delegates to the shared clock helper.
int64_t LimitedPurchaseRow::getNowTimeTimestamp3()
{
    return giftrows::nowTimestampMillis();
}
