// Fuzzes the nr command stream over a small scene: any words, with the header either taken from
// the input or made to cover it, must neither crash nor read outside the used words, and the scene
// must stay a tree that the renderer can walk, measure and tear down.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "rt2/core/ObjectRef.h"
#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/graphics/nr/DisplayList.h"
#include "rt2/graphics/nr/DisplayNode.h"
#include "rt2/graphics/nr/NativeRender.h"
#include "rt2/graphics/nr/TextMeasure.h"
#include "rt2/graphics/nr/TextNode.h"
#include "rt2/script/bindings/nr/NrBindings.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

using namespace vesko;

// The scene every input starts from. The first byte of the input says which objects are let go
// before the stream runs (their records are then queued, as collected script objects are).
struct Scene {
    std::vector<ObjectRef<NrNode>> nodes;
    std::vector<ObjectRef<NativeBitmapData>> bitmapData;
    std::vector<ObjectRef<NativeFilter>> filters;
    std::vector<ObjectRef<NativeRenderBuffer>> buffers;

    Scene()
    {
        // Ids 1..16: stage, containers, bitmaps, text, graphics, particle, quad batch, mesh.
        for (int type : { 13, 0, 0, 1, 1, 7, 8, 9, 10, 11, 12, 14, 1, 12, 0, 1 })
            nodes.push_back(ObjectRef<NrNode>::adopt(new NrNode(type)));
        for (int k = 0; k < 3; ++k) {
            bitmapData.push_back(ObjectRef<NativeBitmapData>::adopt(new NativeBitmapData()));
            filters.push_back(ObjectRef<NativeFilter>::adopt(new NativeFilter()));
            buffers.push_back(ObjectRef<NativeRenderBuffer>::adopt(new NativeRenderBuffer()));
        }
    }
};

// Widths that grow with the text, so that text nodes wrap and cut as with real fonts.
class ByteMeasurer final : public nr::TextMeasurer {
public:
    float measure(std::string_view text, std::string_view, bool, bool, float size) override
    {
        return static_cast<float>(text.size()) * size / 2;
    }
    int cut(std::string_view text, std::string_view, bool, bool, float maxWidth, float size) override
    {
        if (!(size > 0) || measure(text, {}, false, false, size) <= maxWidth)
            return -1;
        float fits = maxWidth / (size / 2);
        return fits > 0 ? static_cast<int>(fits) : 0;
    }
};

void walk(nr::DisplayNode* node, int depth)
{
    VESKO_FUZZ_CHECK(depth < 64);
    if (nr::ContainerNode* container = node->asContainer()) {
        for (nr::DisplayNode* child : container->children()) {
            VESKO_FUZZ_CHECK(child->parent() == container);
            walk(child, depth + 1);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t control = data[0];
    std::vector<int32_t> words((size - 1 + 3) / 4 + 2, 0);
    std::memcpy(words.data() + 2, data + 1, size - 1);
    const bool rawHeader = control & 1;
    if (rawHeader) {
        // The input's own header: word 1 may lie about the length.
        words.erase(words.begin(), words.begin() + 2);
        if (words.size() < 2)
            return 0;
    } else {
        words[1] = static_cast<int32_t>(words.size());
    }

    NativeRender::init();
    nr::setTextMeasurer(std::make_unique<ByteMeasurer>());
    {
        Scene scene;
        if (control & 2)
            scene.nodes[2] = nullptr;
        if (control & 4)
            scene.bitmapData[0] = nullptr;
        if (control & 8)
            scene.filters[0] = nullptr;
        NativeRender::update(words.data(), words.size());
        NativeRender::update(words.data(), words.size());
        for (int id = 1; id <= 20; ++id) {
            if (nr::DisplayNode* node = NativeRender::node(id)) {
                node->measureNodeBounds();
                NativeRender::localToGlobal(id, 1, 2);
                NativeRender::globalToLocal(id, 1, 2);
                if (!node->parent() && node->depth() < 64)
                    walk(node, 0);
                if (node->renderType() == nr::RenderType::Text)
                    static_cast<nr::TextNode*>(node)->prepareForDrawing();
            }
        }
        for (int frame = 0; frame < 8; ++frame)
            NativeRender::updateCallbackList(16);
        NativeRender::renderDisplayObject(1 + control % 16, 1, control & 16, 0, 0);
        NativeRender::customRender();
    }
    NativeRender::shutdown();
    nr::setTextMeasurer(nullptr);
    VESKO_FUZZ_CHECK(NativeRender::nodeTable().live() == 0);
    return 0;
}
