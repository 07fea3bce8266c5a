#pragma once

namespace vesko {

// A line of text queued into the vector renderer in draw order with the paths. The font
// layer makes it; the GL back end executes it during the flush, with its program current
// and the call's paint set, and deletes it afterwards. Its vertices come from client memory,
// so the back end unbinds its vertex buffer first; an index buffer may stay bound, so the
// command draws arrays, not elements.
class TextCommand {
public:
    virtual ~TextCommand() = default;
    // Rasterises and draws the text into the bound framebuffer of the given view size.
    // `frameIndex` counts the frame's text commands from 0: a command that uploads pixels can
    // use it to write a texture that no earlier draw of the frame samples, which GL would
    // otherwise have to finish first.
    virtual void execute(float viewWidth, float viewHeight, bool screenTarget, int frameIndex) = 0;
};

} // namespace vesko
