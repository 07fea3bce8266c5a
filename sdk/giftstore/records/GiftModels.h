#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

#include "platform/foundation/Json.h"
#include "sdk/giftstore/records/RecordFields.h"

// The gift store's records: one maker server object each, filled by key-value assignment (a
// field's name is its JSON key; see RecordFields.h for how values are kept). They hold data
// only. Made by the class factory named after the class, or by the constructor from a
// dictionary (what the factory calls); a default-made record has every field empty or 0.

// The goods fields that every goods record of the store carries: a pack, an item of a pack, a
// purchase-limited item, a received goods row. The records below add their own fields.
class GoodsRecord {
public:
    const platform::JsonValue& acttype() const { return m_acttype; }
    void setActtype(platform::JsonValue value) { m_acttype = std::move(value); }
    const platform::JsonValue& cpgoodsid() const { return m_cpgoodsid; }
    void setCpgoodsid(platform::JsonValue value) { m_cpgoodsid = std::move(value); }
    const platform::JsonValue& fixnum() const { return m_fixnum; }
    void setFixnum(platform::JsonValue value) { m_fixnum = std::move(value); }
    const platform::JsonValue& flashtime() const { return m_flashtime; }
    void setFlashtime(platform::JsonValue value) { m_flashtime = std::move(value); }
    const platform::JsonValue& gameid() const { return m_gameid; }
    void setGameid(platform::JsonValue value) { m_gameid = std::move(value); }
    const platform::JsonValue& goodsid() const { return m_goodsid; }
    void setGoodsid(platform::JsonValue value) { m_goodsid = std::move(value); }
    const platform::JsonValue& goodsname() const { return m_goodsname; }
    void setGoodsname(platform::JsonValue value) { m_goodsname = std::move(value); }
    const platform::JsonValue& goodsnum() const { return m_goodsnum; }
    void setGoodsnum(platform::JsonValue value) { m_goodsnum = std::move(value); }
    const platform::JsonValue& goodstype() const { return m_goodstype; }
    void setGoodstype(platform::JsonValue value) { m_goodstype = std::move(value); }
    const platform::JsonValue& icon() const { return m_icon; }
    void setIcon(platform::JsonValue value) { m_icon = std::move(value); }
    const platform::JsonValue& isbuy() const { return m_isbuy; }
    void setIsbuy(platform::JsonValue value) { m_isbuy = std::move(value); }
    const platform::JsonValue& isreceive() const { return m_isreceive; }
    void setIsreceive(platform::JsonValue value) { m_isreceive = std::move(value); }
    const platform::JsonValue& parentid() const { return m_parentid; }
    void setParentid(platform::JsonValue value) { m_parentid = std::move(value); }
    const platform::JsonValue& price() const { return m_price; }
    void setPrice(platform::JsonValue value) { m_price = std::move(value); }
    const platform::JsonValue& title() const { return m_title; }
    void setTitle(platform::JsonValue value) { m_title = std::move(value); }
    const platform::JsonValue& valuable() const { return m_valuable; }
    void setValuable(platform::JsonValue value) { m_valuable = std::move(value); }
    const platform::JsonValue& weight() const { return m_weight; }
    void setWeight(platform::JsonValue value) { m_weight = std::move(value); }

protected:
    // The field table of these fields for a record class made from this one.
    template <typename Record> static constexpr std::array<RecordField<Record>, 17> goodsFields();

    platform::JsonValue m_acttype;
    platform::JsonValue m_cpgoodsid;
    platform::JsonValue m_fixnum;
    platform::JsonValue m_flashtime;
    platform::JsonValue m_gameid;
    platform::JsonValue m_goodsid;
    platform::JsonValue m_goodsname;
    platform::JsonValue m_goodsnum;
    platform::JsonValue m_goodstype;
    platform::JsonValue m_icon;
    platform::JsonValue m_isbuy;
    platform::JsonValue m_isreceive;
    platform::JsonValue m_parentid;
    platform::JsonValue m_price;
    platform::JsonValue m_title;
    platform::JsonValue m_valuable;
    platform::JsonValue m_weight;
};

// One goods record of a gift-pack list: a pack (the root goods that is bought or claimed) or one
// of the optional items a buyer puts into a pack. A pack also holds the item last picked for it
// (the item_goods_* fields and its slot, written by the screens, never by the server).
class GroupModel : public GoodsRecord {
public:
    GroupModel() = default;
    explicit GroupModel(const platform::JsonValue& dict);
    static std::shared_ptr<GroupModel> groupModelWithDict(const platform::JsonValue& dict);

    const platform::JsonValue& activity_id() const { return m_activity_id; }
    void setActivity_id(platform::JsonValue value) { m_activity_id = std::move(value); }
    const platform::JsonValue& item_goods_id() const { return m_item_goods_id; }
    void setItem_goods_id(platform::JsonValue value) { m_item_goods_id = std::move(value); }
    const platform::JsonValue& item_goods_name() const { return m_item_goods_name; }
    void setItem_goods_name(platform::JsonValue value) { m_item_goods_name = std::move(value); }
    const platform::JsonValue& item_goods_ico() const { return m_item_goods_ico; }
    void setItem_goods_ico(platform::JsonValue value) { m_item_goods_ico = std::move(value); }
    const platform::JsonValue& item_goods_num() const { return m_item_goods_num; }
    void setItem_goods_num(platform::JsonValue value) { m_item_goods_num = std::move(value); }
    const platform::JsonValue& logo() const { return m_logo; }
    void setLogo(platform::JsonValue value) { m_logo = std::move(value); }
    int32_t item_goods_pooot() const { return m_item_goods_pooot; }
    void setItem_goods_pooot(int32_t value) { m_item_goods_pooot = value; }
    int32_t is_free() const { return m_is_free; }
    void setIs_free(int32_t value) { m_is_free = value; }

private:
    static std::span<const RecordField<GroupModel>> fields();

    platform::JsonValue m_activity_id;
    platform::JsonValue m_item_goods_id;
    platform::JsonValue m_item_goods_name;
    platform::JsonValue m_item_goods_ico;
    platform::JsonValue m_item_goods_num;
    platform::JsonValue m_logo;
    int32_t m_item_goods_pooot = 0;
    int32_t m_is_free = 0;
};

// One activity of the purchase-limited tab (an element of its reply's "activity_list").
// endtime is the activity's end as the server sends it (seconds, or milliseconds above 10^11).
class XglbModel {
public:
    XglbModel() = default;
    explicit XglbModel(const platform::JsonValue& dict);
    static std::shared_ptr<XglbModel> XglbWithDict(const platform::JsonValue& dict);

    const platform::JsonValue& headtitle() const { return m_headtitle; }
    void setHeadtitle(platform::JsonValue value) { m_headtitle = std::move(value); }
    int64_t endtime() const { return m_endtime; }
    void setEndtime(int64_t value) { m_endtime = value; }
    const platform::JsonValue& acttype() const { return m_acttype; }
    void setActtype(platform::JsonValue value) { m_acttype = std::move(value); }
    int32_t activity_id() const { return m_activity_id; }
    void setActivity_id(int32_t value) { m_activity_id = value; }
    const platform::JsonValue& intro() const { return m_intro; }
    void setIntro(platform::JsonValue value) { m_intro = std::move(value); }
    const platform::JsonValue& name() const { return m_name; }
    void setName(platform::JsonValue value) { m_name = std::move(value); }
    const platform::JsonValue& isbuy() const { return m_isbuy; }
    void setIsbuy(platform::JsonValue value) { m_isbuy = std::move(value); }
    const platform::JsonValue& isreceive() const { return m_isreceive; }
    void setIsreceive(platform::JsonValue value) { m_isreceive = std::move(value); }
    const platform::JsonValue& title() const { return m_title; }
    void setTitle(platform::JsonValue value) { m_title = std::move(value); }
    const platform::JsonValue& price() const { return m_price; }
    void setPrice(platform::JsonValue value) { m_price = std::move(value); }
    const platform::JsonValue& root_goods_id() const { return m_root_goods_id; }
    void setRoot_goods_id(platform::JsonValue value) { m_root_goods_id = std::move(value); }
    const platform::JsonValue& root_goods_name() const { return m_root_goods_name; }
    void setRoot_goods_name(platform::JsonValue value) { m_root_goods_name = std::move(value); }
    const platform::JsonValue& root_goods_num() const { return m_root_goods_num; }
    void setRoot_goods_num(platform::JsonValue value) { m_root_goods_num = std::move(value); }
    const platform::JsonValue& root_goods_desc() const { return m_root_goods_desc; }
    void setRoot_goods_desc(platform::JsonValue value) { m_root_goods_desc = std::move(value); }
    const platform::JsonValue& goods_list() const { return m_goods_list; }
    void setGoods_list(platform::JsonValue value) { m_goods_list = std::move(value); }

private:
    static std::span<const RecordField<XglbModel>> fields();

    platform::JsonValue m_headtitle;
    int64_t m_endtime = 0;
    platform::JsonValue m_acttype;
    int32_t m_activity_id = 0;
    platform::JsonValue m_intro;
    platform::JsonValue m_name;
    platform::JsonValue m_isbuy;
    platform::JsonValue m_isreceive;
    platform::JsonValue m_title;
    platform::JsonValue m_price;
    platform::JsonValue m_root_goods_id;
    platform::JsonValue m_root_goods_name;
    platform::JsonValue m_root_goods_num;
    platform::JsonValue m_root_goods_desc;
    platform::JsonValue m_goods_list;
};

// One goods item inside a purchase-limited gift (an entry of an activity's "goods_list").
// collectionViewOffsetX is never sent by the server; rows keep their strip's offset in it.
class XglbItemModel : public GoodsRecord {
public:
    XglbItemModel() = default;
    explicit XglbItemModel(const platform::JsonValue& dict);
    static std::shared_ptr<XglbItemModel> XglbItemDict(const platform::JsonValue& dict);

    double collectionViewOffsetX() const { return m_collectionViewOffsetX; }
    void setCollectionViewOffsetX(double value) { m_collectionViewOffsetX = value; }

private:
    static std::span<const RecordField<XglbItemModel>> fields();

    double m_collectionViewOffsetX = 0;
};

// One received-goods row of a reward popup in gift mode (type 1): an element of a claim
// reply's "goodslist".
class PopgiftModel : public GoodsRecord {
public:
    PopgiftModel() = default;
    explicit PopgiftModel(const platform::JsonValue& dict);
    static std::shared_ptr<PopgiftModel> PopgiftDict(const platform::JsonValue& dict);

private:
    static std::span<const RecordField<PopgiftModel>> fields();
};

// One prize row of a reward popup in prize mode (any type but 1), as the turntables send them.
class PopDialogModel {
public:
    PopDialogModel() = default;
    explicit PopDialogModel(const platform::JsonValue& dict);
    static std::shared_ptr<PopDialogModel> PopDialogDict(const platform::JsonValue& dict);

    const platform::JsonValue& goods_id() const { return m_goods_id; }
    void setGoods_id(platform::JsonValue value) { m_goods_id = std::move(value); }
    const platform::JsonValue& goods_name() const { return m_goods_name; }
    void setGoods_name(platform::JsonValue value) { m_goods_name = std::move(value); }
    const platform::JsonValue& goods_num() const { return m_goods_num; }
    void setGoods_num(platform::JsonValue value) { m_goods_num = std::move(value); }
    const platform::JsonValue& icon() const { return m_icon; }
    void setIcon(platform::JsonValue value) { m_icon = std::move(value); }
    const platform::JsonValue& price() const { return m_price; }
    void setPrice(platform::JsonValue value) { m_price = std::move(value); }
    const platform::JsonValue& title() const { return m_title; }
    void setTitle(platform::JsonValue value) { m_title = std::move(value); }
    const platform::JsonValue& valuable() const { return m_valuable; }
    void setValuable(platform::JsonValue value) { m_valuable = std::move(value); }
    const platform::JsonValue& probability() const { return m_probability; }
    void setProbability(platform::JsonValue value) { m_probability = std::move(value); }

private:
    static std::span<const RecordField<PopDialogModel>> fields();

    platform::JsonValue m_goods_id;
    platform::JsonValue m_goods_name;
    platform::JsonValue m_goods_num;
    platform::JsonValue m_icon;
    platform::JsonValue m_price;
    platform::JsonValue m_title;
    platform::JsonValue m_valuable;
    platform::JsonValue m_probability;
};

// One tile (a recharge amount) of the infinite-recharge tab: click 1 means the tile takes taps
// and shows its highlight; id is sent back as the tapped tile; price is the amount shown.
class WxscModel {
public:
    WxscModel() = default;
    explicit WxscModel(const platform::JsonValue& dict);
    static std::shared_ptr<WxscModel> WxscDict(const platform::JsonValue& dict);

    int32_t click() const { return m_click; }
    void setClick(int32_t value) { m_click = value; }
    int32_t num() const { return m_num; }
    void setNum(int32_t value) { m_num = value; }
    int32_t id() const { return m_id; }
    void setId(int32_t value) { m_id = value; }
    int32_t price() const { return m_price; }
    void setPrice(int32_t value) { m_price = value; }

private:
    static std::span<const RecordField<WxscModel>> fields();

    int32_t m_click = 0;
    int32_t m_num = 0;
    int32_t m_id = 0;
    int32_t m_price = 0;
};

// One rung of the infinite-recharge ladder: click is its state (1 claimed, 2 not reached, else
// claimable), val the value a claim of it sends, title its caption.
class WxscAddLinkModel {
public:
    WxscAddLinkModel() = default;
    explicit WxscAddLinkModel(const platform::JsonValue& dict);
    static std::shared_ptr<WxscAddLinkModel> WxscAddLinkDict(const platform::JsonValue& dict);

    int32_t click() const { return m_click; }
    void setClick(int32_t value) { m_click = value; }
    int32_t id() const { return m_id; }
    void setId(int32_t value) { m_id = value; }
    int32_t num() const { return m_num; }
    void setNum(int32_t value) { m_num = value; }
    const platform::JsonValue& title() const { return m_title; }
    void setTitle(platform::JsonValue value) { m_title = std::move(value); }
    int32_t val() const { return m_val; }
    void setVal(int32_t value) { m_val = value; }

private:
    static std::span<const RecordField<WxscAddLinkModel>> fields();

    int32_t m_click = 0;
    int32_t m_id = 0;
    int32_t m_num = 0;
    platform::JsonValue m_title;
    int32_t m_val = 0;
};

template <typename Record> constexpr std::array<RecordField<Record>, 17> GoodsRecord::goodsFields()
{
    return { {
        { "acttype", &GoodsRecord::m_acttype },
        { "cpgoodsid", &GoodsRecord::m_cpgoodsid },
        { "fixnum", &GoodsRecord::m_fixnum },
        { "flashtime", &GoodsRecord::m_flashtime },
        { "gameid", &GoodsRecord::m_gameid },
        { "goodsid", &GoodsRecord::m_goodsid },
        { "goodsname", &GoodsRecord::m_goodsname },
        { "goodsnum", &GoodsRecord::m_goodsnum },
        { "goodstype", &GoodsRecord::m_goodstype },
        { "icon", &GoodsRecord::m_icon },
        { "isbuy", &GoodsRecord::m_isbuy },
        { "isreceive", &GoodsRecord::m_isreceive },
        { "parentid", &GoodsRecord::m_parentid },
        { "price", &GoodsRecord::m_price },
        { "title", &GoodsRecord::m_title },
        { "valuable", &GoodsRecord::m_valuable },
        { "weight", &GoodsRecord::m_weight },
    } };
}
