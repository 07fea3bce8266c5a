#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/ui/text/TextMeasure.h"

namespace platform {

struct EAGLFrame;
class View;

// Composites the application's windows over the game's frame, as the platform composites its
// views over the GL layer: backgrounds, borders and corner radii, images, opacity, clips, and the
// text of labels, buttons and text fields drawn with the project's own text stack. The windows
// are drawn into an overlay of their own that is kept until a view changes (a walk over the
// tree compares what each view shows with the last drawing), so a still screen costs one blend
// per frame; with nothing shown over the game, nothing is blended at all. Main thread only.
class ViewCompositor {
public:
    // The view whose content is the game's frame (the GL view): what lies under it is hidden by
    // it, and it draws nothing itself.
    explicit ViewCompositor(std::function<bool(const View&)> isGameView);

    // Lays the windows over `frame` (rows bottom first, the screen's pixels).
    void composite(EAGLFrame& frame);
    // Draws the windows anew when a view changed since the last drawing; true when anything
    // shows over the game.
    bool update(int width, int height);
    // Lays the last drawing over `frame`.
    void blend(EAGLFrame& frame) const;

    // The last drawing: premultiplied RGBA, rows top first, of the size last given to update();
    // null while nothing shows over the game. For a screen that lays it over the frame itself.
    const uint8_t* overlay() const;
    int overlayWidth() const { return m_width; }
    int overlayHeight() const { return m_height; }

    // Text measured as the compositor lays it out and draws it (in points, at the main screen's
    // scale): the same line breaks and the faces' real advances and line height. The view
    // layer's measurer (setTextMeasurer) where views are drawn by a compositor, so that a label
    // sized to its text holds every line drawn.
    static TextLayout measureText(std::string_view text, const Font& font, double maxWidth);

    // How often the overlay was drawn anew (tests and benchmarks).
    int drawings() const { return m_drawings; }

private:
    void drawTree(int width, int height, double scale);

    std::function<bool(const View&)> m_isGameView;
    // Premultiplied RGBA, rows top first.
    std::vector<uint8_t> m_overlay;
    int m_width { 0 };
    int m_height { 0 };
    uint64_t m_signature { 0 };
    bool m_hasSignature { false };
    // The runs of overlay pixels that hold anything (rows top first), opaque runs apart: only
    // they are laid over a frame.
    struct Span {
        int row;
        int begin;
        int end;
        bool opaque;
    };
    static constexpr int kOpaqueRun = 16;
    std::vector<Span> m_spans;
    // Rows of the overlay that hold anything.
    int m_firstRow { 0 };
    int m_endRow { 0 };
    int m_drawings { 0 };
};

} // namespace platform
