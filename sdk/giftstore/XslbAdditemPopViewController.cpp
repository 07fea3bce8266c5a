/*
 * The portrait item picker. viewDidLoad builds the views with addView and then narrows the
 * candidates with getAddData, so the log line and model() come from the store's full list, while
 * the grid shows only the gift's own. The controller is the grid's data source and delegate. Each
 * cell gets its candidate and this controller. A picture tap runs popItemImageClick, which hands
 * the candidate and m_index to the delegate and closes. A tap on the panel runs chose_item_Image,
 * which closes without a choice.
 */
#include "sdk/giftstore/XslbAdditemPopViewController.h"

#include <algorithm>

#include "platform/sys/SystemLog.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "sdk/giftstore/GiftModels.h"
#include "sdk/giftstore/GiftRowLooks.h"
#include "sdk/giftstore/ItemCandidates.h"
#include "sdk/giftstore/RecordFields.h"
#include "sdk/giftstore/StoreStyle.h"

using platform::Rect;

namespace {

// registerCellClass and dequeueReusableCell must use this same identifier, or dequeueing yields no
// PopCell.
constexpr const char* kCellIdentifier = "test";

// The screen-height classes the store logs, tested in this order.
const char* heightClassName(double height)
{
    // Heights are compared exactly and the first equal entry wins. For example, 812 gives
    // "FOURSCREEN7". Any height not listed, including a fractional one, falls through to
    // "FOURSCREEN10".
    static constexpr struct {
        double height;
        const char* name;
    } kClasses[] = { { 480, "ONESCREEN" }, { 568, "TWOSCREEN" }, { 667, "THREESCREEN" },
        { 1104, "FOURSCREEN" }, { 960, "FOURSCREENt1" }, { 1136, "FOURSCREENt2" }, { 1134, "FOURSCREEN3" },
        { 1920, "FOURSCREEN4" }, { 926, "FOURSCREEN5" }, { 844, "FOURSCREEN6" }, { 812, "FOURSCREEN7" },
        { 896, "FOURSCREEN8" }, { 736, "FOURSCREEN9" } };
    for (const auto& entry : kClasses) {
        if (entry.height == height)
            return entry.name;
    }
    return "FOURSCREEN10";
}

} // namespace

void XslbAdditemPopViewController::viewDidLoad()
{
    addView();
    getAddData();
}

void XslbAdditemPopViewController::addView()
{
    Rect screen = platform::Screen::main().bounds();
    double width = screen.width();
    double height = screen.height();
    // The panel's geometry in single precision, as the store has always computed it.
    float panelWidth = static_cast<float>(width) - 40;
    // On a 375×667 screen: panelWidth 335, panelHeight 213.5, panelX 20, panelY 226.75.
    // panelHeight only places panelY; the panel's frame height is computed separately below.
    float panelHeight = static_cast<float>(height) / 2 - 120;
    float panelX = static_cast<float>(width) / 2 - panelWidth / 2;
    float panelY = static_cast<float>(height) / 2 - panelHeight / 2;

    // The store opens the picker with at least one candidate; an empty list only loses the
    // log line.
    if (m_candidates.isArray() && m_candidates.size() > 0) {
        // This reads the store's unfiltered list, because getAddData runs only after addView.
        m_model = GroupModel::groupModelWithDict(m_candidates[0]);
        platform::systemLog(
            giftstore::displayText(m_model->goodsname()) + " " + std::to_string(m_rootGoodsId));
    }

    platform::CollectionViewFlowLayout layout;
    layout.scrollDirection = platform::ScrollDirection::Vertical;
    layout.minimumLineSpacing = 3;
    layout.minimumInteritemSpacing = 3;
    layout.sectionInset = { 3, 3, 3, 3 };
    // The 20 matches the grid's width of panelWidth - 20. The 12 covers two 3-point insets and two
    // 3-point gaps. For example, (335 - 32) / 3 = 101 points per item.
    layout.itemSize = { (panelWidth - 20 - 12) / 3, 80 };

    // The frames of the 812-point screens, and of the 667-point ones, which every other height
    // uses too: a picker must show its panel, close mark, title and grid on any screen.
    const bool tall = height == 812;
    // With height 667 the panel is 233.5 high and the grid 143.5. With height 812 they are 286 and
    // 194.
    Rect panel { panelX, panelY, panelWidth, height / 2 - (tall ? 120 : 100) };
    // x is measured from panelWidth alone, not panelX. With panelX 20 and width 335 the mark spans
    // 325 to 365, overhanging the panel's right edge (355) by 10 points.
    Rect close { panelWidth - 10.0, panelY - 10.0, 40, 40 };
    Rect title { panelX, panelY + (tall ? 7.0 : 5.0), panelWidth, 20 };
    Rect grid { panelX + 10.0, panelY + 40.0, panelWidth - 20.0, height / 2 - (tall ? 212 : 190) };
    platform::systemLog(heightClassName(height));

    m_panel = giftrows::makeImageLayerView(panel, "gm_store_chose_porp");
    // The recognizer captures the controller weakly, so the panel it lives on does not keep the
    // picker alive. The cast is needed because weak_from_this yields the base type.
    m_panel->addGestureRecognizer(std::make_shared<platform::TapGestureRecognizer>(
        [weak = weak_from_this()](platform::GestureRecognizer&) {
            if (auto self = std::dynamic_pointer_cast<XslbAdditemPopViewController>(weak.lock()))
                self->chose_item_Image();
        }));

    m_title = std::make_shared<platform::Label>(title);
    m_title->setText("选择道具");
    m_title->setTextAlignment(platform::TextAlignment::Center);
    m_title->setFont(giftstore::boldFont(14));
    m_title->setTextColor(giftstore::titleColor());

    m_grid = std::make_shared<platform::CollectionView>(grid, layout);
    m_grid->setBackgroundColor(platform::Color::white());
    // shared_from_this requires the controller to be owned by a shared_ptr by the time viewDidLoad
    // runs.
    auto self = std::dynamic_pointer_cast<XslbAdditemPopViewController>(shared_from_this());
    m_grid->setDataSource(std::static_pointer_cast<platform::CollectionViewDataSource>(self));
    m_grid->setDelegate(std::static_pointer_cast<platform::CollectionViewDelegate>(self));
    m_grid->registerCellClass<PopCell>(kCellIdentifier);

    m_close = std::make_shared<platform::ImageView>(close);
    m_close->setImage(giftstore::bundleImage("gm_store_close", "png"));

    // The grid is added last, so it lies above the panel and gets its own taps. The title and
    // close mark carry no recognizer.
    auto root = view();
    root->addSubview(m_panel);
    root->addSubview(m_close);
    root->addSubview(m_title);
    root->addSubview(m_grid);
}

void XslbAdditemPopViewController::getAddData()
{
    // numberOfItems and cellForItem read m_candidates, so from here the grid works on the narrowed
    // copy.
    m_candidates = giftrows::candidatesOf(m_candidates, m_rootGoodsId);
}

void XslbAdditemPopViewController::chose_item_Image()
{
    dismissViewController(true);
}

void XslbAdditemPopViewController::popItemImageClick(const std::shared_ptr<GroupModel>& model)
{
    // The delegate may release the picker; keep it until it has closed.
    auto keep = shared_from_this();
    if (auto delegate = m_delegate.lock())
        delegate->transferData(model, m_index);
    // The picker closes whether or not a delegate was still alive to receive the choice.
    dismissViewController(true);
}

int XslbAdditemPopViewController::numberOfItems(platform::CollectionView&, int)
{
    // The count is capped at the collection's kMaxItems, so any candidates past the cap are never
    // asked for.
    return static_cast<int>(std::min<size_t>(m_candidates.size(), platform::CollectionView::kMaxItems));
}

std::shared_ptr<platform::CollectionViewCell> XslbAdditemPopViewController::cellForItem(
    platform::CollectionView& collection, const platform::IndexPath& path)
{
    auto cell = std::dynamic_pointer_cast<PopCell>(collection.dequeueReusableCell(kCellIdentifier, path));
    // If the dequeue yields no PopCell, or the index is negative, the cell is returned unfilled
    // and may be null.
    if (!cell || path.item() < 0)
        return cell;
    // A new GroupModel is built from the record on every reuse, replacing the cell's previous one.
    cell->setModel(GroupModel::groupModelWithDict(m_candidates[static_cast<size_t>(path.item())]));
    cell->setDelegate(std::dynamic_pointer_cast<XslbAdditemPopViewController>(shared_from_this()));
    return cell;
}
