/*
 * Builds the gift store's record types from JSON dictionaries. Each type has a static key table
 * that pairs a JSON key with a member pointer. Its constructor hands the object, the dictionary
 * and that table to giftstore::assignFields, and its factory wraps the constructor in make_shared.
 * Adding a field to a type means adding a member and a table row, and raising the array's declared
 * count to match.
 */
#include "sdk/giftstore/GiftModels.h"

#include <array>

using platform::JsonValue;

// Construction does nothing beyond the table-driven assignment, so any member missing from
// fields() keeps its default.
GroupModel::GroupModel(const JsonValue& dict)
{
    giftstore::assignFields<GroupModel>(*this, dict, fields());
}

// Each call builds a new object; no instances are cached or shared between calls.
std::shared_ptr<GroupModel> GroupModel::groupModelWithDict(const JsonValue& dict)
{
    return std::make_shared<GroupModel>(dict);
}

std::span<const RecordField<GroupModel>> GroupModel::fields()
{
    // The declared count must match the rows. One row too many fails to compile. One too few
    // leaves a trailing row value-initialized, with a null key and a null member pointer.
    static constexpr std::array<RecordField<GroupModel>, 25> kFields { {
        { "acttype", &GroupModel::m_acttype },
        { "cpgoodsid", &GroupModel::m_cpgoodsid },
        { "fixnum", &GroupModel::m_fixnum },
        { "flashtime", &GroupModel::m_flashtime },
        { "gameid", &GroupModel::m_gameid },
        { "goodsid", &GroupModel::m_goodsid },
        { "goodsname", &GroupModel::m_goodsname },
        { "goodsnum", &GroupModel::m_goodsnum },
        { "goodstype", &GroupModel::m_goodstype },
        { "icon", &GroupModel::m_icon },
        { "isbuy", &GroupModel::m_isbuy },
        { "isreceive", &GroupModel::m_isreceive },
        { "parentid", &GroupModel::m_parentid },
        { "price", &GroupModel::m_price },
        { "title", &GroupModel::m_title },
        { "valuable", &GroupModel::m_valuable },
        { "weight", &GroupModel::m_weight },
        { "activity_id", &GroupModel::m_activity_id },
        { "item_goods_id", &GroupModel::m_item_goods_id },
        { "item_goods_name", &GroupModel::m_item_goods_name },
        { "item_goods_ico", &GroupModel::m_item_goods_ico },
        { "item_goods_num", &GroupModel::m_item_goods_num },
        { "logo", &GroupModel::m_logo },
        { "item_goods_pooot", &GroupModel::m_item_goods_pooot },
        { "is_free", &GroupModel::m_is_free },
    } };
    // The array is static constexpr, so the returned span refers to storage that lives for the
    // whole program.
    return kFields;
}

// Fills the member behind each of the fifteen keys in the table below from the dictionary.
XglbModel::XglbModel(const JsonValue& dict)
{
    giftstore::assignFields<XglbModel>(*this, dict, fields());
}

// The factory returns a fresh shared object per call, like the other types here.
std::shared_ptr<XglbModel> XglbModel::XglbWithDict(const JsonValue& dict)
{
    return std::make_shared<XglbModel>(dict);
}

std::span<const RecordField<XglbModel>> XglbModel::fields()
{
    // goods_list is read through the same table as the plain fields; whatever shape its member
    // has, assignFields decides how it is filled.
    static constexpr std::array<RecordField<XglbModel>, 15> kFields { {
        { "headtitle", &XglbModel::m_headtitle },
        { "endtime", &XglbModel::m_endtime },
        { "acttype", &XglbModel::m_acttype },
        { "activity_id", &XglbModel::m_activity_id },
        { "intro", &XglbModel::m_intro },
        { "name", &XglbModel::m_name },
        { "isbuy", &XglbModel::m_isbuy },
        { "isreceive", &XglbModel::m_isreceive },
        { "title", &XglbModel::m_title },
        { "price", &XglbModel::m_price },
        { "root_goods_id", &XglbModel::m_root_goods_id },
        { "root_goods_name", &XglbModel::m_root_goods_name },
        { "root_goods_num", &XglbModel::m_root_goods_num },
        { "root_goods_desc", &XglbModel::m_root_goods_desc },
        { "goods_list", &XglbModel::m_goods_list },
    } };
    return kFields;
}

// Same table-driven fill as the other types, using the eighteen rows below.
XglbItemModel::XglbItemModel(const JsonValue& dict)
{
    giftstore::assignFields<XglbItemModel>(*this, dict, fields());
}

std::shared_ptr<XglbItemModel> XglbItemModel::XglbItemDict(const JsonValue& dict)
{
    return std::make_shared<XglbItemModel>(dict);
}

std::span<const RecordField<XglbItemModel>> XglbItemModel::fields()
{
    // The last row, collectionViewOffsetX, is read from the dictionary like any server field, so
    // it is set only when the dictionary carries that key.
    static constexpr std::array<RecordField<XglbItemModel>, 18> kFields { {
        { "goodsid", &XglbItemModel::m_goodsid },
        { "parentid", &XglbItemModel::m_parentid },
        { "icon", &XglbItemModel::m_icon },
        { "goodsname", &XglbItemModel::m_goodsname },
        { "title", &XglbItemModel::m_title },
        { "price", &XglbItemModel::m_price },
        { "cpgoodsid", &XglbItemModel::m_cpgoodsid },
        { "goodsnum", &XglbItemModel::m_goodsnum },
        { "weight", &XglbItemModel::m_weight },
        { "goodstype", &XglbItemModel::m_goodstype },
        { "acttype", &XglbItemModel::m_acttype },
        { "gameid", &XglbItemModel::m_gameid },
        { "fixnum", &XglbItemModel::m_fixnum },
        { "isbuy", &XglbItemModel::m_isbuy },
        { "isreceive", &XglbItemModel::m_isreceive },
        { "flashtime", &XglbItemModel::m_flashtime },
        { "valuable", &XglbItemModel::m_valuable },
        { "collectionViewOffsetX", &XglbItemModel::m_collectionViewOffsetX },
    } };
    return kFields;
}

// Same table-driven fill, using the seventeen rows below.
PopgiftModel::PopgiftModel(const JsonValue& dict)
{
    giftstore::assignFields<PopgiftModel>(*this, dict, fields());
}

std::shared_ptr<PopgiftModel> PopgiftModel::PopgiftDict(const JsonValue& dict)
{
    return std::make_shared<PopgiftModel>(dict);
}

std::span<const RecordField<PopgiftModel>> PopgiftModel::fields()
{
    // These seventeen keys are the same as the first seventeen in GroupModel's table, only without
    // the later rows.
    static constexpr std::array<RecordField<PopgiftModel>, 17> kFields { {
        { "acttype", &PopgiftModel::m_acttype },
        { "cpgoodsid", &PopgiftModel::m_cpgoodsid },
        { "fixnum", &PopgiftModel::m_fixnum },
        { "flashtime", &PopgiftModel::m_flashtime },
        { "gameid", &PopgiftModel::m_gameid },
        { "goodsid", &PopgiftModel::m_goodsid },
        { "goodsname", &PopgiftModel::m_goodsname },
        { "goodsnum", &PopgiftModel::m_goodsnum },
        { "goodstype", &PopgiftModel::m_goodstype },
        { "icon", &PopgiftModel::m_icon },
        { "isbuy", &PopgiftModel::m_isbuy },
        { "isreceive", &PopgiftModel::m_isreceive },
        { "parentid", &PopgiftModel::m_parentid },
        { "price", &PopgiftModel::m_price },
        { "title", &PopgiftModel::m_title },
        { "valuable", &PopgiftModel::m_valuable },
        { "weight", &PopgiftModel::m_weight },
    } };
    return kFields;
}

// Same table-driven fill, using the eight rows below.
PopDialogModel::PopDialogModel(const JsonValue& dict)
{
    giftstore::assignFields<PopDialogModel>(*this, dict, fields());
}

std::shared_ptr<PopDialogModel> PopDialogModel::PopDialogDict(const JsonValue& dict)
{
    return std::make_shared<PopDialogModel>(dict);
}

std::span<const RecordField<PopDialogModel>> PopDialogModel::fields()
{
    // This table uses underscored keys (goods_id, goods_name, goods_num), where the others use
    // goodsid, goodsname and goodsnum. A dictionary in one style does not fill the other type's
    // matching fields.
    static constexpr std::array<RecordField<PopDialogModel>, 8> kFields { {
        { "goods_id", &PopDialogModel::m_goods_id },
        { "goods_name", &PopDialogModel::m_goods_name },
        { "goods_num", &PopDialogModel::m_goods_num },
        { "icon", &PopDialogModel::m_icon },
        { "price", &PopDialogModel::m_price },
        { "title", &PopDialogModel::m_title },
        { "valuable", &PopDialogModel::m_valuable },
        { "probability", &PopDialogModel::m_probability },
    } };
    return kFields;
}

// Same table-driven fill, using the four rows below.
WxscModel::WxscModel(const JsonValue& dict)
{
    giftstore::assignFields<WxscModel>(*this, dict, fields());
}

std::shared_ptr<WxscModel> WxscModel::WxscDict(const JsonValue& dict)
{
    return std::make_shared<WxscModel>(dict);
}

std::span<const RecordField<WxscModel>> WxscModel::fields()
{
    // Shares click, num, id and price with the other Wxsc table below, which lists them in a
    // different order and adds title and val.
    static constexpr std::array<RecordField<WxscModel>, 4> kFields { {
        { "click", &WxscModel::m_click },
        { "num", &WxscModel::m_num },
        { "id", &WxscModel::m_id },
        { "price", &WxscModel::m_price },
    } };
    return kFields;
}

// Same table-driven fill, using the five rows below.
WxscAddLinkModel::WxscAddLinkModel(const JsonValue& dict)
{
    giftstore::assignFields<WxscAddLinkModel>(*this, dict, fields());
}

std::shared_ptr<WxscAddLinkModel> WxscAddLinkModel::WxscAddLinkDict(const JsonValue& dict)
{
    return std::make_shared<WxscAddLinkModel>(dict);
}

std::span<const RecordField<WxscAddLinkModel>> WxscAddLinkModel::fields()
{
    static constexpr std::array<RecordField<WxscAddLinkModel>, 5> kFields { {
        { "click", &WxscAddLinkModel::m_click },
        { "id", &WxscAddLinkModel::m_id },
        { "num", &WxscAddLinkModel::m_num },
        { "title", &WxscAddLinkModel::m_title },
        { "val", &WxscAddLinkModel::m_val },
    } };
    return kFields;
}
