/*
 * Holds the state and views shared by both item-picker variants. The picker serves as its grid's
 * data source and as the delegate of every cell, and the grid rows come straight from the
 * candidate list. The variant supplies cell registration, cell filling and the delegate call. A
 * choice always leads to closing through the same dismiss call that the panel tap uses.
 */
#include "sdk/giftstore/screens/ItemPicker.h"

#include <algorithm>

#include "platform/sys/SystemLog.h"
#include "platform/ui/views/GestureRecognizer.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/View.h"
#include "sdk/giftstore/records/GiftModels.h"
#include "sdk/giftstore/records/GiftRowLooks.h"
#include "sdk/giftstore/records/ItemCandidates.h"
#include "sdk/giftstore/records/RecordFields.h"
#include "sdk/giftstore/records/StoreStyle.h"

void ItemPicker::readFirstCandidate()
{
    // A non-array or empty list leaves m_model null and writes no log line.
    if (m_candidates.isArray() && m_candidates.size() > 0) {
        m_model = GroupModel::groupModelWithDict(m_candidates[0]);
        platform::systemLog(
            giftstore::displayText(m_model->goodsname()) + " " + std::to_string(m_rootGoodsId));
    }
}

void ItemPicker::makeViews(const Frames& frames, platform::Size itemSize)
{
    m_panel = giftrows::makeImageLayerView(frames.panel, "gm_store_chose_porp");
    // A tap anywhere on the panel closes the picker; the weak capture keeps the recognizer from
    // owning it.
    m_panel->addGestureRecognizer(std::make_shared<platform::TapGestureRecognizer>(
        [weak = weak_from_this()](platform::GestureRecognizer&) {
            if (auto self = std::dynamic_pointer_cast<ItemPicker>(weak.lock()))
                self->chose_item_Image();
        }));

    m_title = std::make_shared<platform::Label>(frames.title);
    m_title->setText("选择道具");
    m_title->setTextAlignment(platform::TextAlignment::Center);
    m_title->setFont(giftstore::boldFont(14));
    m_title->setTextColor(giftstore::titleColor());

    m_grid = std::make_shared<platform::CollectionView>(frames.grid, giftrows::itemGridLayout(itemSize));
    m_grid->setBackgroundColor(platform::Color::white());
    // shared_from_this requires a shared_ptr to already own the picker, so makeViews cannot run
    // from a constructor.
    auto self = std::dynamic_pointer_cast<ItemPicker>(shared_from_this());
    m_grid->setDataSource(std::static_pointer_cast<platform::CollectionViewDataSource>(self));
    m_grid->setDelegate(std::static_pointer_cast<platform::CollectionViewDelegate>(self));
    // The variant registers its cell class under kCellIdentifier before the grid asks for any
    // cell.
    registerCells(*m_grid);

    m_close = std::make_shared<platform::ImageView>(frames.close);
    m_close->setImage(giftstore::bundleImage("gm_store_close", "png"));
}

void ItemPicker::narrowCandidates()
{
    // The grid reads m_candidates, so narrowing must happen before the grid loads for it to show
    // only this gift's items.
    m_candidates = giftrows::candidatesOf(m_candidates, m_rootGoodsId);
}

void ItemPicker::chose_item_Image()
{
    dismissViewController(true);
}

void ItemPicker::choose(const std::shared_ptr<GroupModel>& model)
{
    // The delegate may release the picker; keep it until it has closed.
    auto keep = shared_from_this();
    tellDelegate(model);
    dismissViewController(true);
}

int ItemPicker::numberOfItems(platform::CollectionView&, int)
{
    // The count is capped at the grid's kMaxItems; an empty list gives 0 items.
    return static_cast<int>(std::min<size_t>(m_candidates.size(), platform::CollectionView::kMaxItems));
}

std::shared_ptr<platform::CollectionViewCell> ItemPicker::cellForItem(
    platform::CollectionView& collection, const platform::IndexPath& path)
{
    auto cell = collection.dequeueReusableCell(kCellIdentifier, path);
    // A null cell, or one with a negative item, is returned unfilled.
    if (cell && path.item() >= 0)
        fillCell(*cell, GroupModel::groupModelWithDict(m_candidates[static_cast<size_t>(path.item())]));
    return cell;
}
