#pragma once

#include "rt2/graphics/nr/NrGeometry.h"

namespace vesko::nr {

struct RenderBufferTarget;

// What the walk draws with: one state for the screen (the root) and one per render target being
// drawn into.
struct RenderState {
    float width { 3 }, height { 3 };
    Matrix matrix;
    Matrix savedMatrix;
    float alpha { 1 };
    // 0xBBGGRR: red in the low byte.
    int tint { 0xFFFFFF };
    bool clipActive { false };
    int stencilDepth { 0 };
    // The filter draws go through (0 = none); resolved when the frame executes.
    int filterId { 0 };
    RenderBufferTarget* target { nullptr };
    int targetId { 0 };
    float pendingX { 0 }, pendingY { 0 };
    bool stencilOn { false };
    bool scissorOn { false };
    bool hasScissorRect { false };
    Rect scissorRect;
};

} // namespace vesko::nr
