#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/ui/lists/TableView.h"

namespace platform {
class Button;
} // namespace platform

// The type of a product row's delegate; the row sends it nothing.
class ProductCellDelegate {
public:
    virtual ~ProductCellDelegate() = default;
};

// A table row of up to four product buttons (image over title), each 80 x 100, side by side on
// the row itself. A tap only logs the product's flat index, four products to a row. No store
// screen shows it.
class ProductCell : public platform::TableViewCell {
public:
    static constexpr int kButtonCount = 4;
    static constexpr int kFirstTag = 1000;

    explicit ProductCell(std::string reuseIdentifier = {});

    std::shared_ptr<ProductCellDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ProductCellDelegate> delegate) { m_delegate = std::move(delegate); }
    long cellRow() const { return m_cellRow; }
    void setCellRow(long row) { m_cellRow = row; }
    const platform::JsonValue& productList() const { return m_productList; }
    void setProductList(platform::JsonValue list) { m_productList = std::move(list); }

    // Shows one button per element of `products`, up to four, and hides the others.
    void resetButtonWithArray(const platform::JsonValue& products);
    void clickButton(platform::Button& button);

private:
    std::weak_ptr<ProductCellDelegate> m_delegate;
    long m_cellRow { 0 };
    platform::JsonValue m_productList;
};
