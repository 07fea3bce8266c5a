#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/ui/lists/CollectionView.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/ViewController.h"

// The reward popups: the goods just received, in a modal panel titled "奖励道具" with a close
// mark and a grid of goods. A tap on the panel tells the delegate ("t") and closes the popup.
// `type` 1 lists gift-goods records (`PopgiftModel`), any other value prize records
// (`PopDialogModel`). Set `ItemdataArray`, `type` and `delegate` before the view loads.

class PopDialogDelegate {
public:
    virtual ~PopDialogDelegate() = default;
    virtual void poptransferData(const std::string& text) = 0;
};

class PopLandesDialogDelegate {
public:
    virtual ~PopLandesDialogDelegate() = default;
    virtual void poptransferData(const std::string& text) = 0;
};

// What both variants share: the list, the type, the grid's data source and the closing tap.
class RewardPopup : public platform::ViewController,
                    public platform::CollectionViewDataSource,
                    public platform::CollectionViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "test";

    const std::shared_ptr<platform::View>& root_view() const { return m_root_view; }
    const std::shared_ptr<platform::ImageView>& root_back_img() const { return m_root_back_img; }
    const std::shared_ptr<platform::Label>& root_title() const { return m_root_title; }
    const std::shared_ptr<platform::CollectionView>& collectionView() const { return m_collectionView; }

    // The goods to show, in order (an array of server objects; anything else shows none).
    const platform::JsonValue& ItemdataArray() const { return m_ItemdataArray; }
    void setItemdataArray(platform::JsonValue items) { m_ItemdataArray = std::move(items); }
    int32_t type() const { return m_type; }
    void setType(int32_t type) { m_type = type; }

    void viewDidLoad() override;
    virtual void addView() = 0;

    // The panel's tap: tells the delegate, then dismisses the popup, animated.
    void chose_item_Image();

    int numberOfSections(platform::CollectionView&) override { return 1; }
    int numberOfItems(platform::CollectionView& collection, int section) override;
    std::shared_ptr<platform::CollectionViewCell> cellForItem(
        platform::CollectionView& collection, const platform::IndexPath& path) override;

protected:
    // The title and the panel's look and tap, the same in both variants.
    void buildCommonViews();
    // Sends poptransferData: to the variant's delegate, when one is set.
    virtual void tellDelegate() = 0;

    std::shared_ptr<platform::View> m_root_view;
    std::shared_ptr<platform::ImageView> m_root_back_img;
    std::shared_ptr<platform::Label> m_root_title;
    std::shared_ptr<platform::CollectionView> m_collectionView;

private:
    platform::JsonValue m_ItemdataArray;
    int32_t m_type = 0;
};

// The portrait popup, laid out by frames from the screen's size. The grid lies over the panel as
// its sibling, so a tap on the grid leaves the popup open.
class PopDialog : public RewardPopup {
public:
    std::shared_ptr<PopDialogDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<PopDialogDelegate> delegate) { m_delegate = std::move(delegate); }

    void addView() override;

protected:
    void tellDelegate() override;

private:
    std::weak_ptr<PopDialogDelegate> m_delegate;
};

// The landscape popup, laid out by constraints. The grid lies inside the panel, so a tap on it
// closes the popup too. Every item is 95 by 95.
class PopLandesDialog : public RewardPopup {
public:
    std::shared_ptr<PopLandesDialogDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<PopLandesDialogDelegate> delegate) { m_delegate = std::move(delegate); }

    void addView() override;
    std::optional<platform::Size> sizeForItem(platform::CollectionView&, const platform::IndexPath&) override;

protected:
    void tellDelegate() override;

private:
    std::weak_ptr<PopLandesDialogDelegate> m_delegate;
};
