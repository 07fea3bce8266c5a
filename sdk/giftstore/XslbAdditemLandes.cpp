/*
 * Shows the landscape item picker as a panel centred on the screen, holding a close image, a title
 * and a grid of candidates. viewDidLoad builds the views and then narrows the candidates to those
 * matching m_rootGoodsId. The picker serves as the grid's data source and delegate and as each
 * cell's delegate. Picking a candidate passes it and m_index to the picker's delegate and
 * dismisses; a tap on the panel dismisses without passing anything.
 */
#include "sdk/giftstore/XslbAdditemLandes.h"

#include <algorithm>

#include "platform/sys/SystemLog.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "sdk/giftstore/GiftModels.h"
#include "sdk/giftstore/GiftRowLooks.h"
#include "sdk/giftstore/ItemCandidates.h"
#include "sdk/giftstore/RecordFields.h"
#include "sdk/giftstore/StoreStyle.h"

using platform::LayoutAttribute;

namespace {

// The same identifier registers the cell class and dequeues cells, so the two must stay equal.
constexpr const char* kCellIdentifier = "test";

} // namespace

void XslbAdditemLandes::viewDidLoad()
{
    // buildViews logs the first candidate of the unfiltered list. After filterCandidates,
    // m_candidates holds the filtered list that the grid reads.
    buildViews();
    filterCandidates();
}

void XslbAdditemLandes::buildViews()
{
    platform::Size screen = giftstore::screenSize();

    // The store opens the picker with at least one candidate; an empty list only loses the
    // log line.
    if (m_candidates.isArray() && m_candidates.size() > 0) {
        m_model = GroupModel::groupModelWithDict(m_candidates[0]);
        platform::systemLog(
            giftstore::displayText(m_model->goodsname()) + " " + std::to_string(m_rootGoodsId));
    }

    platform::CollectionViewFlowLayout layout;
    layout.scrollDirection = platform::ScrollDirection::Vertical;
    layout.minimumLineSpacing = 3;
    layout.minimumInteritemSpacing = 3;
    layout.sectionInset = { 3, 3, 3, 3 };
    layout.itemSize = { kItemSide, kItemSide };

    // The frame starts empty; the constraints set below give the panel its size.
    m_panel = giftrows::makeImageLayerView({}, "gm_store_chose_porp");
    m_panel->addGestureRecognizer(std::make_shared<platform::TapGestureRecognizer>(
        [weak = weak_from_this()](platform::GestureRecognizer&) {
            if (auto self = std::dynamic_pointer_cast<XslbAdditemLandes>(weak.lock()))
                self->chose_item_Image();
        }));

    m_title = std::make_shared<platform::Label>();
    m_title->setText("选择道具");
    m_title->setTextAlignment(platform::TextAlignment::Center);
    m_title->setFont(giftstore::boldFont(14));
    m_title->setTextColor(giftstore::titleColor());

    m_grid = std::make_shared<platform::CollectionView>(platform::Rect {}, layout);
    m_grid->setBackgroundColor(platform::Color::white());
    // shared_from_this requires that the picker is owned by a shared_ptr before viewDidLoad runs.
    auto self = std::dynamic_pointer_cast<XslbAdditemLandes>(shared_from_this());
    m_grid->setDataSource(std::static_pointer_cast<platform::CollectionViewDataSource>(self));
    m_grid->setDelegate(std::static_pointer_cast<platform::CollectionViewDelegate>(self));
    // cellForItem casts each dequeued cell to SxlbPocCell; a cell of any other class comes back
    // null and is returned unfilled.
    m_grid->registerCellClass<SxlbPocCell>(kCellIdentifier);

    m_close = std::make_shared<platform::ImageView>();
    m_close->setImage(giftstore::bundleImage("gm_store_close", "png"));

    view()->addSubview(m_panel);
    m_panel->addSubview(m_close);
    m_panel->addSubview(m_title);
    m_panel->addSubview(m_grid);

    // The panel is centred: a quarter of the width and an eighth of the height around it. The
    // close image sits at the panel's top and the title at its left edge, where the layout puts
    // them though no rule asks for it.
    platform::makeConstraints(m_panel, [&](platform::ConstraintMaker& make) {
        // On a 375 by 667 screen, this gives a panel 187.5 wide and 500.25 high, at left 93.75 and
        // top 83.375.
        make.height().equalTo(screen.height * 3 / 4);
        make.width().equalTo(screen.width / 2);
        make.left().equalTo(screen.width / 4);
        make.top().equalTo(screen.height / 8);
    });
    platform::makeConstraints(m_close, [](platform::ConstraintMaker& make) {
        make.width().height().equalTo(40);
        // A negative offset puts the close image 5 points in from the panel's right edge.
        make.right().equalTo(-5);
        make.top().equalTo(0);
    });
    platform::makeConstraints(m_title, [this](platform::ConstraintMaker& make) {
        make.height().equalTo(15);
        make.width().equalTo(m_panel);
        make.top().equalTo(10);
        make.left().equalTo(0);
    });
    platform::makeConstraints(m_grid, [this](platform::ConstraintMaker& make) {
        // The grid starts 35 below the title's top, which is 45 from the panel's top and leaves 20
        // points under the 15-point title.
        make.top().equalTo(platform::anchor(m_title, LayoutAttribute::Top), 35);
        make.left().equalTo(5);
        make.right().equalTo(-5);
        make.bottom().equalTo(-30);
    });
}

void XslbAdditemLandes::filterCandidates()
{
    // Replaces the candidate list with the result, so the grid reads only the candidates that
    // candidatesOf returns for m_rootGoodsId.
    m_candidates = giftrows::candidatesOf(m_candidates, m_rootGoodsId);
}

void XslbAdditemLandes::chose_item_Image()
{
    dismissViewController(true);
}

void XslbAdditemLandes::popItemImageClick(const std::shared_ptr<GroupModel>& model)
{
    // The delegate may release the picker; keep it until it has closed.
    auto keep = shared_from_this();
    // Without a delegate nothing is passed on, but the picker still dismisses.
    if (auto delegate = m_delegate.lock()) {
        platform::systemLog("ttttttttttttttttsss");
        delegate->transferData(model, m_index);
    }
    dismissViewController(true);
}

int XslbAdditemLandes::numberOfItems(platform::CollectionView&, int)
{
    // The item count is capped at CollectionView::kMaxItems.
    return static_cast<int>(std::min<size_t>(m_candidates.size(), platform::CollectionView::kMaxItems));
}

std::shared_ptr<platform::CollectionViewCell> XslbAdditemLandes::cellForItem(
    platform::CollectionView& collection, const platform::IndexPath& path)
{
    auto cell = std::dynamic_pointer_cast<SxlbPocCell>(collection.dequeueReusableCell(kCellIdentifier, path));
    // A negative item index returns the cell without filling it; numberOfItems keeps indexes below
    // the list size.
    if (!cell || path.item() < 0)
        return cell;
    cell->setModel(GroupModel::groupModelWithDict(m_candidates[static_cast<size_t>(path.item())]));
    cell->setDelegate(std::dynamic_pointer_cast<XslbAdditemLandes>(shared_from_this()));
    return cell;
}

std::optional<platform::Size> XslbAdditemLandes::sizeForItem(
    platform::CollectionView&, const platform::IndexPath&)
{
    // Returns the same square as the layout's itemSize, so both settings give each item kItemSide
    // on each side.
    return platform::Size { kItemSide, kItemSide };
}
