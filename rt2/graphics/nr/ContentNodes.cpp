/*
 * Builds display nodes from the script's type numbers and sets up the container that carries a
 * graphics member of its own. Unknown types yield null after a log line, and type 13 also
 * registers itself with the display list when one exists.
 */
#include "rt2/graphics/nr/ContentNodes.h"

#include "rt2/core/Log.h"
#include "rt2/graphics/nr/DisplayList.h"
#include "rt2/graphics/nr/NativeRender.h"

namespace vesko::nr {

GraphicsContainerNode::GraphicsContainerNode()
    : ContainerNode(RenderType::GraphicsContainer)
    , m_graphics(id())
{
}

std::unique_ptr<DisplayNode> createNode(int scriptType)
{
    switch (scriptType) {
    case 0:
        return std::make_unique<ContainerNode>();
    case 1:
        return std::make_unique<BitmapNode>();
    case 7:
        return std::make_unique<TextNode>();
    case 8:
        return std::make_unique<GraphicsNode>();
    case 9:
        return std::make_unique<GraphicsContainerNode>();
    case 10:
        return std::make_unique<ParticleEmitterNode>();
    case 11:
        return std::make_unique<QuadBatchNode>();
    case 12:
        return std::make_unique<MeshNode>();
    // The stage is put on stage before it is returned. It becomes the root only when a display
    // list exists, but without one it is still returned.
    case 13: {
        auto stage = std::make_unique<ContainerNode>();
        stage->onAddToStage();
        if (DisplayList* list = NativeRender::displayList())
            list->setRoot(stage.get());
        return stage;
    }
    case 14:
        return std::make_unique<BoundsCacheContainerNode>();
    default:
        logPrint(LOG_ERROR, "create unknown type(%d) node", scriptType);
        return nullptr;
    }
}

} // namespace vesko::nr
