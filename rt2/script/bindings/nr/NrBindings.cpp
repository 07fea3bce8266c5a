/*
 * Wraps native-renderer display nodes, bitmap data, filters and render buffers as script classes
 * that each expose a read-only nativeId. Each native object creates or allocates its renderer
 * record when constructed and sets the record's owner back to itself. On destruction it clears
 * that link and then either queues the id on the current display list for later release or frees
 * it at once. Script constructors go through constructWith, which hands ownership to the script
 * wrapper. Accessors find this through nativeThis and answer -1 when there is no object or no
 * record. registerNativeRendererBindings installs the four classes, and
 * addNativeRendererBindingHook registers that step under the NativeRenderer slot.
 */
#include "rt2/script/bindings/nr/NrBindings.h"

#include <memory>
#include <tuple>

#include "rt2/graphics/nr/ContentNodes.h"
#include "rt2/graphics/nr/DisplayList.h"
#include "rt2/graphics/nr/DisplayNode.h"
#include "rt2/graphics/nr/NativeRender.h"
#include "rt2/script/BindingRegistry.h"
#include "rt2/script/TypedArrayViews.h"
#include "rt2/script/bindings/BindingUtils.h"

namespace vesko {

// ---- Native objects ----

NrNode::NrNode(int scriptType)
    : m_scriptType(scriptType)
    , m_node(nr::createNode(scriptType))
{
    // Node creation can yield null, and then nativeId answers -1.
    if (m_node)
        m_node->setOwner(this);
}

// The owner link is cleared first so the renderer no longer reaches this object once it is gone.
NrNode::~NrNode()
{
    if (!m_node)
        return;
    m_node->setOwner(nullptr);
    const int id = m_node->id();
    // In both branches the unique_ptr gives up the node without deleting it. With a display list
    // the node is later freed by its queued id; without one deleteNode frees it now.
    if (nr::DisplayList* list = NativeRender::displayList()) {
        // The node lives on under its id until the end of the next frame.
        list->queues().nodeIds.push_back(static_cast<uint32_t>(id));
        (void)m_node.release();
    } else {
        (void)m_node.release();
        // The release above comes before deleteNode so that only deleteNode disposes of the node.
        NativeRender::deleteNode(id);
    }
}

// Without a display list, or if record creation fails, m_handle stays empty and nativeId answers
// -1.
NativeBitmapData::NativeBitmapData()
{
    nr::DisplayList* list = NativeRender::displayList();
    nr::BitmapDataRecord* record = list ? list->createBitmapData() : nullptr;
    if (!record)
        return;
    m_handle = nr::BitmapDataRef(record->handle());
    record->owner = this;
}

// The handle is queued only when a display list exists; otherwise only the owner link is cleared.
NativeBitmapData::~NativeBitmapData()
{
    if (nr::BitmapDataRecord* record = m_handle.record()) {
        record->owner = nullptr;
        if (nr::DisplayList* list = NativeRender::displayList())
            list->queues().bitmapData.push_back(m_handle);
    }
}

// -1 marks a handle that names no record.
int NativeBitmapData::nativeId() const
{
    nr::BitmapDataRecord* record = m_handle.record();
    return record ? record->id : -1;
}

// Keeps a single CompressedTexture per record, so each call replaces the previous data and level.
// It also switches the source kind to compressed and resets sourceId to 0.
void NativeBitmapData::addCompressedTextureData(
    const void* bytes, size_t size, int width, int height, int level, int format)
{
    nr::BitmapDataRecord* record = m_handle.record();
    if (!record)
        return;
    auto compressed = std::make_unique<nr::BitmapDataRecord::CompressedTexture>();
    compressed->bytes.copy(bytes, size);
    compressed->width = width;
    compressed->height = height;
    compressed->level = level;
    compressed->internalFormat = format;
    record->compressed = std::move(compressed);
    record->sourceKind = nr::BitmapDataRecord::SourceCompressed;
    record->sourceId = 0;
}

NativeFilter::NativeFilter()
{
    auto record = std::make_unique<nr::FilterRecord>();
    record->id = NativeRender::filterTable().alloc(record.get());
    record->owner = this;
    // An id of 0 means the table refused the record. The unique_ptr then frees it at scope end and
    // m_record stays null; on success the table keeps the raw pointer.
    m_record = record->id ? record.release() : nullptr;
}

NativeFilter::~NativeFilter()
{
    if (!m_record)
        return;
    m_record->owner = nullptr;
    // The id is copied before m_record is cleared, because the record is unreachable through this
    // object afterwards.
    const int id = m_record->id;
    m_record = nullptr;
    if (nr::DisplayList* list = NativeRender::displayList())
        list->queues().filterIds.push_back(id);
    else
        NativeRender::deleteFilter(id);
}

// Does nothing when the filter record was never allocated.
void NativeFilter::setFilterData(
    std::string_view vertexSource, std::string_view fragmentSource, std::string_view names)
{
    if (!m_record)
        return;
    m_record->vertexSource.assign(vertexSource);
    m_record->fragmentSource.assign(fragmentSource);
    m_record->setUniformNames(names);
}

NativeRenderBuffer::NativeRenderBuffer()
{
    auto target = std::make_unique<nr::RenderBufferTarget>();
    target->id = NativeRender::renderBufferTable().alloc(target.get());
    target->owner = this;
    // Same allocation rule as NativeFilter: an id of 0 leaves m_target null and frees the target.
    m_target = target->id ? target.release() : nullptr;
}

NativeRenderBuffer::~NativeRenderBuffer()
{
    if (!m_target)
        return;
    m_target->owner = nullptr;
    const int id = m_target->id;
    m_target = nullptr;
    // Unlike nodes and filters, render buffers are released at once whether or not a display list
    // exists.
    NativeRender::releaseRenderBuffer(id);
}

// ---- Script classes ----

namespace {

// Declared ahead because constructors and accessors need the classes, which are defined after the
// tables that reference those functions.
JSClassRef nrNodeClass();
JSClassRef bitmapDataClass();
JSClassRef filterClass();
JSClassRef renderBufferClass();

// Makes the native object, gives it its wrapper and hands ownership to the wrapper.
template <typename T, typename... Args>
JSObjectRef constructWith(JSContextRef context, JSClassRef scriptClass, Args... args)
{
    // release() must come after the wrapper exists and after scriptObject() is read, because from
    // then on the wrapper's hold is what keeps the object alive.
    auto* object = new T(args...);
    CoreObject::makeScriptWrapper(context, scriptClass, object);
    JSObjectRef wrapper = object->scriptObject();
    object->release();
    return wrapper;
}

JSObjectRef constructNode(
    JSContextRef context, JSObjectRef, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    // Argument 0 is the script type handed to nr::createNode.
    return constructWith<NrNode>(context, nrNodeClass(), argInt(context, argc, argv, 0));
}

JSValueRef nodeId(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    // Answers -1 when this is not an NrNode wrapper or its node was never created.
    NrNode* node = nativeThis<NrNode>(context, object, nrNodeClass());
    return resultNumber(context, node && node->node() ? node->node()->id() : -1);
}

JSObjectRef constructBitmapData(JSContextRef context, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    return constructWith<NativeBitmapData>(context, bitmapDataClass());
}

JSValueRef bitmapDataId(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    NativeBitmapData* data = nativeThis<NativeBitmapData>(context, object, bitmapDataClass());
    return resultNumber(context, data ? data->nativeId() : -1);
}

JSValueRef addCompressTextureData(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    // addCompressTextureData(view, width, height, level, format), for example (bytes, 256, 256, 0,
    // format). A non-wrapper this returns without touching the arguments.
    NativeBitmapData* data = nativeThis<NativeBitmapData>(context, thisObject, bitmapDataClass());
    if (!data)
        return noValue();
    auto i = [&](size_t index) { return argInt(context, argc, argv, index); };
    return convertThenBorrow<TypedArrayView>(
        context, argValue(argc, argv, 0),
        [&] {
            // The four integers, arguments 1 to 4, are unpacked in this order into width, height,
            // level and format.
            return std::tuple { i(1), i(2), i(3), i(4) };
        },
        [&](const TypedArrayView& view, int width, int height, int level, int format) {
            data->addCompressedTextureData(view.bytes(), view.byteLength(), width, height, level, format);
            return noValue();
        });
}

JSObjectRef constructFilter(JSContextRef context, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    return constructWith<NativeFilter>(context, filterClass());
}

JSValueRef filterId(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    NativeFilter* filter = nativeThis<NativeFilter>(context, object, filterClass());
    return resultNumber(context, filter && filter->record() ? filter->record()->id : -1);
}

JSValueRef setFilterData(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    // setFilterData(vertexSource, fragmentSource, names) on a NativeFilter wrapper; any other this
    // is ignored.
    if (NativeFilter* filter = nativeThis<NativeFilter>(context, thisObject, filterClass())) {
        // Missing texts read as empty (an empty names text keeps the names).
        auto text = [&](size_t i) { return i < argc ? argText(context, argc, argv, i) : std::string(); };
        filter->setFilterData(text(0), text(1), text(2));
    }
    return noValue();
}

JSObjectRef constructRenderBuffer(JSContextRef context, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    return constructWith<NativeRenderBuffer>(context, renderBufferClass());
}

JSValueRef renderBufferId(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    NativeRenderBuffer* buffer = nativeThis<NativeRenderBuffer>(context, object, renderBufferClass());
    return resultNumber(context, buffer && buffer->target() ? buffer->target()->id : -1);
}

// The id properties can be neither assigned nor deleted from script.
constexpr unsigned kReadOnly = kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontDelete;

// Each static table ends in an all-null entry that marks its end.
const JSStaticValue kNodeValues[] = {
    { "nativeId", nodeId, nullptr, kReadOnly },
    { nullptr, nullptr, nullptr, 0 },
};
const JSStaticValue kBitmapDataValues[] = {
    { "nativeId", bitmapDataId, nullptr, kReadOnly },
    { nullptr, nullptr, nullptr, 0 },
};
const JSStaticFunction kBitmapDataFunctions[] = {
    { "addCompressTextureData", addCompressTextureData, kJSPropertyAttributeDontDelete },
    { nullptr, nullptr, 0 },
};
const JSStaticValue kFilterValues[] = {
    { "nativeId", filterId, nullptr, kReadOnly },
    { nullptr, nullptr, nullptr, 0 },
};
const JSStaticFunction kFilterFunctions[] = {
    { "setFilterData", setFilterData, kJSPropertyAttributeDontDelete },
    { nullptr, nullptr, 0 },
};
const JSStaticValue kRenderBufferValues[] = {
    { "nativeId", renderBufferId, nullptr, kReadOnly },
    { nullptr, nullptr, nullptr, 0 },
};

// The node and render-buffer classes have no static functions, only nativeId.
const ScriptClassInfo kNodeInfo { "NrNode", nullptr, kNodeValues, nullptr, constructNode };
const ScriptClassInfo kBitmapDataInfo { "NativeBitmapData", nullptr, kBitmapDataValues, kBitmapDataFunctions,
    constructBitmapData };
const ScriptClassInfo kFilterInfo { "NativeFilter", nullptr, kFilterValues, kFilterFunctions,
    constructFilter };
const ScriptClassInfo kRenderBufferInfo { "NativeRenderBuffer", nullptr, kRenderBufferValues, nullptr,
    constructRenderBuffer };

// The registered class and the class that nativeThis checks come from the same info, so an object
// of another class answers -1.
JSClassRef nrNodeClass()
{
    return defineScriptClass(kNodeInfo);
}
JSClassRef bitmapDataClass()
{
    return defineScriptClass(kBitmapDataInfo);
}
JSClassRef filterClass()
{
    return defineScriptClass(kFilterInfo);
}
JSClassRef renderBufferClass()
{
    return defineScriptClass(kRenderBufferInfo);
}

} // namespace

void registerNativeRendererBindings(JSContextRef context, JSObjectRef target)
{
    // Installs the constructors for all four classes on target.
    registerScriptClass(context, target, kNodeInfo);
    registerScriptClass(context, target, kBitmapDataInfo);
    registerScriptClass(context, target, kFilterInfo);
    registerScriptClass(context, target, kRenderBufferInfo);
}

void addNativeRendererBindingHook()
{
    // The engine host is ignored, so every context gets the same four classes.
    BindingRegistry::add(BindingSlot::NativeRenderer, "nativeRenderer",
        [](JSContextRef context, JSObjectRef target, const ScriptEngineHost&) {
            registerNativeRendererBindings(context, target);
        });
}

} // namespace vesko
