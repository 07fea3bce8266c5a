#pragma once

#include <memory>

#include "rt2/graphics/nr/BitmapNodes.h"
#include "rt2/graphics/nr/DisplayNode.h"
#include "rt2/graphics/nr/GraphicsNode.h"
#include "rt2/graphics/nr/ParticleNode.h"
#include "rt2/graphics/nr/TextNode.h"

namespace vesko::nr {

// A container that draws its own graphics before its children.
class GraphicsContainerNode : public ContainerNode {
public:
    GraphicsContainerNode();
    GraphicsNode& graphics() { return m_graphics; }
    void measureContentBounds(Rect& r) override { m_graphics.measureContentBounds(r); }
    // The own graphics, under the children.
    int drawContent(OpenGLRenderer& renderer, float x, float y) override;
    WebGLTexture* contentTexture() override { return m_graphics.contentTexture(); }

private:
    GraphicsNode m_graphics;
};

// The node of a script type (NrNode's constructor argument); null with a log line for an unknown
// type. A stage node (type 13) becomes the display list's root when there is one.
std::unique_ptr<DisplayNode> createNode(int scriptType);

} // namespace vesko::nr
