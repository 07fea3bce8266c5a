/*
 * Each record's constructor hands its JSON dictionary to assignFields with a static table that
 * maps keys to member pointers, and each factory only wraps that constructor in make_shared. The
 * tables are constexpr function-local statics, so they are constant-initialised and the returned
 * spans stay valid for the whole run. Records built on GoodsRecord join the 17 shared goods keys
 * with their own; the others list every key themselves.
 */
#include "sdk/giftstore/records/GiftModels.h"

#include <array>

using platform::JsonValue;

GroupModel::GroupModel(const JsonValue& dict)
{
    // The field table decides which keys of the dictionary are read into which members.
    giftstore::assignFields<GroupModel>(*this, dict, fields());
}

std::shared_ptr<GroupModel> GroupModel::groupModelWithDict(const JsonValue& dict)
{
    return std::make_shared<GroupModel>(dict);
}

std::span<const RecordField<GroupModel>> GroupModel::fields()
{
    // The pack's own keys; item_goods_pooot and is_free go into int32 members, the rest stay JSON
    // values.
    static constexpr std::array<RecordField<GroupModel>, 8> kOwn { {
        { "activity_id", &GroupModel::m_activity_id },
        { "item_goods_id", &GroupModel::m_item_goods_id },
        { "item_goods_name", &GroupModel::m_item_goods_name },
        { "item_goods_ico", &GroupModel::m_item_goods_ico },
        { "item_goods_num", &GroupModel::m_item_goods_num },
        { "logo", &GroupModel::m_logo },
        { "item_goods_pooot", &GroupModel::m_item_goods_pooot },
        { "is_free", &GroupModel::m_is_free },
    } };
    // The 17 shared goods keys joined with these 8.
    static constexpr auto kFields = giftstore::joinFields(goodsFields<GroupModel>(), kOwn);
    return kFields;
}

XglbModel::XglbModel(const JsonValue& dict)
{
    giftstore::assignFields<XglbModel>(*this, dict, fields());
}

std::shared_ptr<XglbModel> XglbModel::XglbWithDict(const JsonValue& dict)
{
    return std::make_shared<XglbModel>(dict);
}

std::span<const RecordField<XglbModel>> XglbModel::fields()
{
    // XglbModel is not a GoodsRecord, so this table lists all 15 keys, including isbuy, title and
    // price as its own members; endtime fills an int64 and activity_id an int32.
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
    // The item's only own key, collectionViewOffsetX, fills a double.
    static constexpr std::array<RecordField<XglbItemModel>, 1> kOwn { {
        { "collectionViewOffsetX", &XglbItemModel::m_collectionViewOffsetX },
    } };
    // The 17 shared goods keys joined with this one.
    static constexpr auto kFields = giftstore::joinFields(goodsFields<XglbItemModel>(), kOwn);
    return kFields;
}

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
    // PopgiftModel adds no fields, so its table is the shared goods table alone.
    static constexpr auto kFields = goodsFields<PopgiftModel>();
    return kFields;
}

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
    // Not a GoodsRecord: its keys use underscores (goods_id, goods_name), unlike the shared
    // goodsid and goodsname.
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
    // All four keys fill int32 members.
    static constexpr std::array<RecordField<WxscModel>, 4> kFields { {
        { "click", &WxscModel::m_click },
        { "num", &WxscModel::m_num },
        { "id", &WxscModel::m_id },
        { "price", &WxscModel::m_price },
    } };
    return kFields;
}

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
    // title stays a JSON value; the other four keys fill int32 members.
    static constexpr std::array<RecordField<WxscAddLinkModel>, 5> kFields { {
        { "click", &WxscAddLinkModel::m_click },
        { "id", &WxscAddLinkModel::m_id },
        { "num", &WxscAddLinkModel::m_num },
        { "title", &WxscAddLinkModel::m_title },
        { "val", &WxscAddLinkModel::m_val },
    } };
    return kFields;
}
