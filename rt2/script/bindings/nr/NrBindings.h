#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <memory>

#include "rt2/core/object/CoreObject.h"
#include "rt2/graphics/nr/NrRecords.h"

namespace vesko {

namespace nr {
class DisplayNode;
}

// The script classes of the native renderer. Each script object owns its native record; when the
// object is collected the record is queued for deletion at the end of the next frame (commands
// already written may still name it), or deleted at once before the renderer starts.

// `new NrNode(type)`: one display node of a script type.
class NrNode : public CoreObject {
public:
    explicit NrNode(int scriptType);
    ~NrNode() override;

    int scriptType() const { return m_scriptType; }
    nr::DisplayNode* node() const { return m_node.get(); }
    // The node was deleted by id: the object keeps its script life without it.
    void forgetNode() { (void)m_node.release(); }

private:
    int m_scriptType;
    std::unique_ptr<nr::DisplayNode> m_node;
};

// `new NativeBitmapData()`: a bitmap-data record of the display list (none before nrInit).
class NativeBitmapData : public CoreObject {
public:
    NativeBitmapData();
    ~NativeBitmapData() override;

    // The record's id, -1 when there is none.
    int nativeId() const;
    void addCompressedTextureData(
        const void* bytes, size_t size, int width, int height, int level, int format);

private:
    nr::BitmapDataRef m_handle;
};

// `new NativeFilter()`: a filter record.
class NativeFilter : public CoreObject {
public:
    NativeFilter();
    ~NativeFilter() override;

    nr::FilterRecord* record() const { return m_record; }
    void forgetRecord() { m_record = nullptr; }
    void setFilterData(
        std::string_view vertexSource, std::string_view fragmentSource, std::string_view names);

private:
    nr::FilterRecord* m_record;
};

// `new NativeRenderBuffer()`: a render target that the script draws display objects into.
class NativeRenderBuffer : public CoreObject {
public:
    NativeRenderBuffer();
    ~NativeRenderBuffer() override;

    nr::RenderBufferTarget* target() const { return m_target; }
    void forgetTarget() { m_target = nullptr; }

private:
    nr::RenderBufferTarget* m_target;
};

void registerNativeRendererBindings(JSContextRef context, JSObjectRef target);
// Adds registerNativeRendererBindings to the engine's start (native-renderer slot).
void addNativeRendererBindingHook();

} // namespace vesko
