/*
 * Lays out the landscape item picker by constraints and hands a chosen candidate to its delegate
 * together with the row index. Loading the view builds the views first and then calls
 * narrowCandidates. The base's makeViews creates the panel, the close image, the title and the
 * grid. All of them go inside the panel, so the panel's tap covers every part that no candidate
 * picture takes.
 */
#include "sdk/giftstore/screens/XslbAdditemLandes.h"

#include "platform/sys/SystemLog.h"
#include "platform/ui/layout/Constraints.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/View.h"
#include "sdk/giftstore/records/StoreStyle.h"

using platform::LayoutAttribute;

void XslbAdditemLandes::viewDidLoad()
{
    buildViews();
    narrowCandidates();
}

void XslbAdditemLandes::buildViews()
{
    platform::Size screen = giftstore::screenSize();

    readFirstCandidate();
    // The frames are empty here because the constraints below place every view; only the 95-point
    // item size matters.
    makeViews({}, { kItemSide, kItemSide });
    const auto& panel = root_view();
    const auto& close = root_back_img();
    const auto& title = root_title();
    const auto& grid = collectionView();

    view()->addSubview(panel);
    panel->addSubview(close);
    panel->addSubview(title);
    panel->addSubview(grid);

    // The panel is centred: a quarter of the width and an eighth of the height around it. The
    // close image sits at the panel's top and the title at its left edge, where the layout puts
    // them though no rule asks for it.
    platform::makeConstraints(panel, [&](platform::ConstraintMaker& make) {
        // For an 844 by 390 screen the panel is 292.5 high and 422 wide, at left 211 and top
        // 48.75.
        make.height().equalTo(screen.height * 3 / 4);
        make.width().equalTo(screen.width / 2);
        make.left().equalTo(screen.width / 4);
        make.top().equalTo(screen.height / 8);
    });
    platform::makeConstraints(close, [](platform::ConstraintMaker& make) {
        make.width().height().equalTo(40);
        make.right().equalTo(-5);
        make.top().equalTo(0);
    });
    platform::makeConstraints(title, [&](platform::ConstraintMaker& make) {
        make.height().equalTo(15);
        make.width().equalTo(panel);
        make.top().equalTo(10);
        make.left().equalTo(0);
    });
    platform::makeConstraints(grid, [&](platform::ConstraintMaker& make) {
        // The grid's top is 35 below the title's top, which puts it 45 below the panel's top and
        // 20 under the 15-high title; its bottom leaves 30 free.
        make.top().equalTo(platform::anchor(title, LayoutAttribute::Top), 35);
        make.left().equalTo(5);
        make.right().equalTo(-5);
        make.bottom().equalTo(-30);
    });
}

void XslbAdditemLandes::tellDelegate(const std::shared_ptr<GroupModel>& model)
{
    // Once the delegate has gone, nothing is sent and nothing is logged.
    if (auto delegate = m_delegate.lock()) {
        platform::systemLog("ttttttttttttttttsss");
        delegate->transferData(model, m_index);
    }
}

std::optional<platform::Size> XslbAdditemLandes::sizeForItem(
    platform::CollectionView&, const platform::IndexPath&)
{
    // This matches the item size given to makeViews, so every cell is 95 by 95.
    return platform::Size { kItemSide, kItemSide };
}
