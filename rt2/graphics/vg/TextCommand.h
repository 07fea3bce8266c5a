#pragma once

namespace vesko {

// A line of text queued into the vector renderer in draw order with the paths. The font
// layer makes it; the GL back end executes it during the flush, with its program current
// and the call's paint set, and deletes it afterwards. Its vertices come from client memory,
// so the back end unbinds its buffers first.
class TextCommand {
public:
    virtual ~TextCommand() = default;
    // Rasterises and draws the text into the bound framebuffer of the given view size.
    virtual void execute(float viewWidth, float viewHeight, bool screenTarget) = 0;
};

} // namespace vesko
