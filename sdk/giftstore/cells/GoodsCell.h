#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/ui/lists/CollectionView.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

// The goods-cell family: one goods item as a tile (the bundle's tile picture with the goods
// picture over its count) above its name. The members differ only in where the tile and the
// name sit, which record they read and what a tap on the picture does.
//
// Tree: on the content view `title_View` (centred), then `bg_View` (the tile picture, clipping);
// in `bg_View` first `num_View` (0, 45, 60, 10), then `Image_View` (5, 5, 50, 50) over it,
// which takes touches.
class GoodsCell : public platform::CollectionViewCell {
public:
    GoodsCell(std::string reuseIdentifier, const platform::Rect& tileFrame, const platform::Rect& titleFrame);

    const std::shared_ptr<platform::View>& bg_View() const { return m_bg_View; }
    const std::shared_ptr<platform::ImageView>& Image_View() const { return m_Image_View; }
    const std::shared_ptr<platform::Label>& title_View() const { return m_title_View; }
    const std::shared_ptr<platform::Label>& num_View() const { return m_num_View; }

protected:
    // Fetches the picture at `icon` before it returns (an empty picture when that fails),
    // shows the name in the system font 12, black, and the count by its text form.
    void showGoods(
        const platform::JsonValue& icon, const platform::JsonValue& name, const platform::JsonValue& count);

private:
    std::shared_ptr<platform::View> m_bg_View;
    std::shared_ptr<platform::ImageView> m_Image_View;
    std::shared_ptr<platform::Label> m_title_View;
    std::shared_ptr<platform::Label> m_num_View;
};
