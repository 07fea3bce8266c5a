/*
 * Builds the two reward popups on a shared base. buildCommonViews makes the panel, the close image
 * and the title. Each variant's addView then places them and its grid: by frames in portrait, by
 * constraints in landscape. The base serves the grid from the item list and fills each cell with a
 * record whose kind the type decides. A tap on the panel runs chose_item_Image, which tells the
 * variant's delegate first and then dismisses the popup.
 */
#include "sdk/giftstore/screens/RewardPopups.h"

#include "platform/ui/layout/Constraints.h"
#include "platform/ui/views/GestureRecognizer.h"
#include "sdk/giftstore/cells/ItemCells.h"
#include "sdk/giftstore/records/GiftModels.h"
#include "sdk/giftstore/records/GiftRowLooks.h"
#include "sdk/giftstore/records/StoreStyle.h"

using platform::Rect;
using platform::Size;

namespace {

// Cell stands for either variant's cell class, so one function fills both kinds of cell; type 1
// goes to setGiftmodel, and every other value, 0 included, goes to setModel.
template <typename Cell> void fillCell(Cell& cell, int32_t type, const platform::JsonValue& entry)
{
    // A fresh record for every fill: the list holds the server's objects as they came.
    if (type == 1)
        cell.setGiftmodel(PopgiftModel::PopgiftDict(entry));
    else
        cell.setModel(PopDialogModel::PopDialogDict(entry));
}

} // namespace

void RewardPopup::viewDidLoad()
{
    platform::ViewController::viewDidLoad();
    // The base's viewDidLoad runs first; the variant's layout follows, so the list, type and
    // delegate are read only from this point on.
    addView();
}

void RewardPopup::buildCommonViews()
{
    m_root_view = std::make_shared<platform::View>();
    giftstore::showLayerImage(*m_root_view, "gm_store_chose_porp", "png");
    // The recognizer's closure holds the popup weakly, so the panel does not keep its own
    // controller alive; after the popup is gone, a tap does nothing.
    std::weak_ptr<platform::Responder> weakSelf = weak_from_this();
    m_root_view->addGestureRecognizer(std::make_shared<platform::TapGestureRecognizer>([weakSelf](auto&) {
        if (auto self = std::dynamic_pointer_cast<RewardPopup>(weakSelf.lock()))
            self->chose_item_Image();
    }));

    m_root_back_img = std::make_shared<platform::ImageView>(giftstore::bundleImage("gm_store_close", "png"));

    m_root_title = std::make_shared<platform::Label>();
    m_root_title->setText("奖励道具");
    m_root_title->setTextAlignment(platform::TextAlignment::Center);
    m_root_title->setFont(giftstore::boldFont(14));
    m_root_title->setTextColor(giftstore::titleColor());
}

void RewardPopup::chose_item_Image()
{
    // The delegate hears of the tap before the dismissal starts, whether or not one is set.
    tellDelegate();
    dismissViewController(true);
}

int RewardPopup::numberOfItems(platform::CollectionView&, int)
{
    // Null or any other non-array counts as zero items, so cellForItem is never asked to index
    // into something that is not a list.
    return m_ItemdataArray.isArray() ? static_cast<int>(m_ItemdataArray.size()) : 0;
}

std::shared_ptr<platform::CollectionViewCell> RewardPopup::cellForItem(
    platform::CollectionView& collection, const platform::IndexPath& path)
{
    // Each variant registers its own cell class under this identifier, so exactly one of the casts
    // below matches; a cell of neither class is returned unfilled.
    auto cell = collection.dequeueReusableCell(kCellIdentifier, path);
    // path.item() stays below numberOfItems, so this index is always inside the array.
    const platform::JsonValue& entry = m_ItemdataArray[static_cast<size_t>(path.item())];
    if (auto* portrait = dynamic_cast<PopzpCellCollectionViewCell*>(cell.get()))
        fillCell(*portrait, m_type, entry);
    else if (auto* landscape = dynamic_cast<PopzpLandesCell*>(cell.get()))
        fillCell(*landscape, m_type, entry);
    return cell;
}

void PopDialog::addView()
{
    Size screen = giftstore::screenSize();
    // Worked numbers for a 375 by 667 screen: panelWidth 335, panelX 20, panelY 333.5 − 106.75 =
    // 226.75, and the frame's height is 333.5 − 100 = 233.5.
    double panelWidth = screen.width - 40;
    double panelX = screen.width / 2 - panelWidth / 2;
    double panelY = screen.height / 2 - (screen.height / 2 - 120) / 2;

    buildCommonViews();
    m_root_view->setFrame({ panelX, panelY, panelWidth, screen.height / 2 - 100 });
    // Over the panel's top-right corner; it takes no touches, so a tap on the part over the
    // panel reaches the panel.
    m_root_back_img->setFrame({ panelWidth - 10, panelY - 10, 40, 40 });
    m_root_title->setFrame({ panelX, panelY + 5, panelWidth, 20 });

    m_collectionView = std::make_shared<platform::CollectionView>(
        Rect { panelX + 10, panelY + 40, panelWidth - 20, screen.height / 2 - 190 },
        giftrows::itemGridLayout({ (panelWidth - 20 - 12) / 3, 80 }));
    m_collectionView->setBackgroundColor(platform::Color::white());
    m_collectionView->registerCellClass<PopzpCellCollectionViewCell>(kCellIdentifier);
    // The grid gets this popup as its data source and delegate through a shared pointer taken from
    // the weak self.
    auto self = std::dynamic_pointer_cast<PopDialog>(weak_from_this().lock());
    m_collectionView->setDataSource(self);
    m_collectionView->setDelegate(self);

    auto root = view();
    // Added in this order, each later view draws above the earlier ones: the close image and the
    // title lie over the panel, and the grid lies over everything.
    root->addSubview(m_root_view);
    root->addSubview(m_root_back_img);
    root->addSubview(m_root_title);
    root->addSubview(m_collectionView);
}

void PopDialog::tellDelegate()
{
    if (auto delegate = m_delegate.lock())
        delegate->poptransferData("t");
}

void PopLandesDialog::addView()
{
    Size screen = giftstore::screenSize();
    buildCommonViews();

    m_collectionView
        = std::make_shared<platform::CollectionView>(Rect {}, giftrows::itemGridLayout({ 95, 95 }));
    m_collectionView->setBackgroundColor(platform::Color::white());
    m_collectionView->registerCellClass<PopzpLandesCell>(kCellIdentifier);
    auto self = std::dynamic_pointer_cast<PopLandesDialog>(weak_from_this().lock());
    m_collectionView->setDataSource(self);
    m_collectionView->setDelegate(self);

    view()->addSubview(m_root_view);
    // These three are children of the panel, so the constraints for them below are measured from
    // the panel's edges.
    m_root_view->addSubview(m_root_back_img);
    m_root_view->addSubview(m_root_title);
    m_root_view->addSubview(m_collectionView);

    // For an 844 by 390 screen the panel sits at left 211 and top 48.75, and is 422 wide and 195 +
    // 97.5 = 292.5 high.
    platform::makeConstraints(m_root_view, [&](platform::ConstraintMaker& make) {
        make.left().equalTo(screen.width / 4);
        make.top().equalTo(screen.height / 8);
        make.width().equalTo(screen.width / 2);
        make.height().equalTo(screen.height / 2 + screen.height / 4);
    });
    platform::makeConstraints(m_root_back_img, [](platform::ConstraintMaker& make) {
        make.width().height().equalTo(40);
        make.top().equalTo(0);
        make.right().equalTo(-5);
    });
    platform::makeConstraints(m_root_title, [this](platform::ConstraintMaker& make) {
        make.height().equalTo(15);
        make.width().equalTo(m_root_view);
        make.top().equalTo(10);
        make.left().equalTo(0);
    });
    platform::makeConstraints(m_collectionView, [this](platform::ConstraintMaker& make) {
        // The grid starts 35 below the title's top. The title's top is at 10, so the grid's top is
        // at 45, which is 20 below the title's 15-high bottom. Its bottom stops 30 short of the
        // panel's bottom.
        make.top().equalTo(platform::anchor(m_root_title, platform::LayoutAttribute::Top), 35);
        make.left().equalTo(5);
        make.right().equalTo(-5);
        make.bottom().equalTo(-30);
    });
}

std::optional<Size> PopLandesDialog::sizeForItem(platform::CollectionView&, const platform::IndexPath&)
{
    // This is the same 95 by 95 size that the layout was given in addView.
    return Size { 95, 95 };
}

void PopLandesDialog::tellDelegate()
{
    // Like the portrait variant, nothing is sent once the delegate has gone.
    if (auto delegate = m_delegate.lock())
        delegate->poptransferData("t");
}
