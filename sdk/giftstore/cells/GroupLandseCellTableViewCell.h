#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sdk/giftstore/cells/LimitedGiftRow.h"

class GroupLandseCellTableViewCell;

// The landscape store's side of its limited-time rows.
class GroupLandseCellTableDelegate {
public:
    virtual ~GroupLandseCellTableDelegate() = default;
    // A slot tap: the row, the gift's root goods id, the row's index, the slot (1 to 3) and
    // the three slots' goods ids (0 = empty). Optional: a delegate that keeps the default
    // ignores slot taps.
    virtual void showSelectMenu(GroupLandseCellTableViewCell& sender, int goodsid, long row, int column,
        int64_t column_01_id, int64_t column_02_id, int64_t column_03_id)
    {
    }
    // The buy tap: the button, the three slot labels' texts, the slot ids as "[a,b,c]", the
    // root goods id ("%d") and the price ("%.2f").
    virtual void invoiceRecordsListCellBtnClick(platform::Button& sender, const std::string& lable01,
        const std::string& lable02, const std::string& lable03, const std::string& subids,
        const std::string& goodsid, const std::string& amount)
        = 0;
    // Declared for the screens; the row never sends it.
    virtual void xslbItemImageClick(int* index, int* goodsid) { }
};

// The limited-time gift row of the landscape store: the portrait row's views with fixed slots, the
// gift's title on the banner and a buy button placed by constraints at the row's right edge.
class GroupLandseCellTableViewCell : public LimitedGiftRow {
public:
    explicit GroupLandseCellTableViewCell(std::string reuseIdentifier = {});

    std::shared_ptr<GroupLandseCellTableDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<GroupLandseCellTableDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }

protected:
    void sendShowSelectMenu(
        int goodsId, long row, int column, int64_t id1, int64_t id2, int64_t id3) override;
    void sendBuy(platform::Button& sender, const std::string& label1, const std::string& label2,
        const std::string& label3, const std::string& subids, const std::string& goodsId,
        const std::string& amount) override;

private:
    std::weak_ptr<GroupLandseCellTableDelegate> m_delegate;
};
