#pragma once

#include "rt2/graphics/nr/BitmapNodes.h"
#include "rt2/graphics/nr/DisplayNode.h"
#include "rt2/graphics/nr/NrRecords.h"

namespace vesko::nr {

// The nodes whose content is vector drawing, text or particles. Here they carry what the core
// needs of them (their type, bitmap data and frame); their content is filled in by the stream's
// graphics, text and particle commands as those systems are built.

class GraphicsNode : public DisplayNode {
public:
    // A graphics node of its own (script type 8).
    GraphicsNode();
    // The own graphics of the container `ownerId`: part of it, with no id of its own.
    explicit GraphicsNode(int ownerId);
    int ownerId() const { return m_ownerId; }

private:
    int m_ownerId;
};

// A container that draws its own graphics before its children.
class GraphicsContainerNode : public ContainerNode {
public:
    GraphicsContainerNode();
    GraphicsNode& graphics() { return m_graphics; }
    void measureContentBounds(Rect& r) override { m_graphics.measureContentBounds(r); }

private:
    GraphicsNode m_graphics;
};

class TextNode : public DisplayNode {
public:
    TextNode()
        : DisplayNode(RenderType::Text)
    {
    }
    // The laid-out text's size (0 until the text is laid out).
    float textWidth() const { return m_textWidth; }
    float textHeight() const { return m_textHeight; }

private:
    float m_textWidth { 0 };
    float m_textHeight { 0 };
};

class ParticleEmitterNode : public DisplayNode {
public:
    ParticleEmitterNode()
        : DisplayNode(RenderType::Particle)
    {
    }
    ~ParticleEmitterNode() override;

    void setBitmapData(int id);
    BitmapDataRecord* bitmapData() const { return m_bitmapData.record(); }
    TextureFrame& textureFrame() { return m_frame; }

private:
    BitmapDataRef m_bitmapData;
    TextureFrame m_frame;
};

// The node of a script type (NrNode's constructor argument); null with a log line for an unknown
// type. A stage node (type 13) becomes the display list's root when there is one.
std::unique_ptr<DisplayNode> createNode(int scriptType);

} // namespace vesko::nr
