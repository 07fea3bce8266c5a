#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "rt2/core/ObjectRef.h"
#include "rt2/script/page/CanvasContext.h"
#include "rt2/script/page/DomNode.h"

namespace vesko {

class GLContextUser;

// A canvas element (vesko_native.HTMLCanvasElement): its size, its one rendering context and
// whether it is the main canvas, the one the runtime presents. A canvas added to the document (or
// asked for a context while in it) is offered as the main canvas, and so is one asked for a
// context outside the document, which then gives way to the first canvas added to it.
//
// The rendering contexts live above this layer, so the canvas knows them only as CanvasContext
// and gets them through hooks that are installed at start: one context factory per context
// type, the encoder of a blank image's data URL, and the canvas host (main-canvas offers and
// size changes). A missing hook reads as "none": no context, no data URL, no main canvas.
class HTMLCanvasElement : public HTMLElement {
public:
    static constexpr int kDefaultWidth = 300;
    static constexpr int kDefaultHeight = 150;
    // Larger sizes are refused before anything is allocated for them.
    static constexpr int kMaxDimension = 16384;
    static constexpr int64_t kMaxDataUrlPixels = int64_t(8192) * 8192;

    // Makes the rendering context of one type for a canvas (null when it cannot); the canvas
    // takes the one reference the factory returns.
    using ContextFactory = std::function<CanvasContext*(HTMLCanvasElement* canvas, int attributes)>;
    static void setContextFactory(CanvasContext::Type type, ContextFactory factory);
    // PNG data URL of a fully transparent image of the size; "" when it cannot be made.
    using BlankImageEncoder = std::function<std::string(int width, int height)>;
    static void setBlankImageEncoder(BlankImageEncoder encoder);
    // How a canvas comes to be offered as the main canvas: it joined the document, or a
    // context was asked of it while it was outside the document.
    enum class MainCanvasOffer { InDocument, ContextRequest };
    struct Host {
        // Makes the canvas the main canvas (and marks it so) when there is none yet and the
        // native renderer is off; true when there was no main canvas before the call.
        std::function<bool(HTMLCanvasElement* canvas, MainCanvasOffer offer)> offerMainCanvas;
        // The main canvas's size changed.
        std::function<void(int width)> setCanvasWidth;
        std::function<void(int height)> setCanvasHeight;
    };
    static void setHost(Host host);

    explicit HTMLCanvasElement(DomParser* owner = nullptr, html::Node* node = nullptr);
    ~HTMLCanvasElement() override;

    int width() const { return m_width; }
    int height() const { return m_height; }

    // https://html.spec.whatwg.org/multipage/canvas.html#attr-canvas-width
    // The width and height content attributes are what the IDL attributes reflect; the bitmap
    // follows them (within kMaxDimension).
    enum class Side { Width, Height };
    static constexpr int64_t kMaxReflected = 2147483647;
    // The rules for parsing non-negative integers: leading whitespace, an optional '+', digits
    // up to the first other character; nullopt for a text that gives none or a value past
    // kMaxReflected.
    static std::optional<int64_t> parseSize(std::string_view text);
    // What canvas.width and canvas.height read: the attribute's size, or the side's default.
    int64_t reflectedSize(Side side) const;
    // canvas.width and canvas.height set: the attribute takes the number (the default past
    // kMaxReflected) and the bitmap its size.
    void assignSize(Side side, int64_t size);
    // The attribute was set or removed: the bitmap takes the size it gives.
    void sizeAttributeChanged(Side side);
    // Negative, unchanged and too large sizes are ignored; otherwise the size is stored, the
    // main canvas tells the screen metrics, and a rendering context is resized.
    void setWidth(int width);
    void setHeight(int height);

    // The context of `type`: the existing one when it matches, null when the canvas has a
    // context of another type, else a new one. No reference is taken for the caller.
    CanvasContext* getContext(CanvasContext::Type type, int attributes);
    CanvasContext* renderingContext() const { return m_context.get(); }
    // The context's pixels, or a transparent image of the canvas's size, as a PNG data URL (a
    // JPEG one for the type "image/jpeg", in any case, when the context gives one);
    // "data:," when the canvas has no pixels or is too large.
    std::string toDataURL(std::string_view type = {}, float quality = -1);

    bool isMainCanvas() const { return m_isMainCanvas; }
    void setMainCanvas(bool on) { m_isMainCanvas = on; }
    // A main canvas taken through a context request outside the document (an engine's probe
    // canvas, or a game's only canvas) gives way to the first canvas added to the document.
    bool isMainByContextRequest() const { return m_mainByContextRequest; }
    void setMainByContextRequest(bool on) { m_mainByContextRequest = on; }
    // Whether onAddToDocument ran (or the runtime presented the canvas as the main canvas).
    bool isAddedToDocument() const { return m_attached; }
    void addToDocument() { m_attached = true; }

    // Calls the wrapper's "onAddToDocument", offers the canvas as the main canvas and marks it
    // attached.
    void onAddToDocument() override;
    // Also lets go of the rendering context and of the wrapper's hold.
    void unlink() override;

    // The canvas's rendering context as the main GL context draws it; null without one.
    virtual GLContextUser* renderingContextUser() const;
    // Whether there is something to present.
    virtual bool prepareForPresent()
    {
        if (!m_context)
            return false;
        m_context->prepareForPresent();
        return true;
    }

protected:
    const char* scriptClassName() const override { return "HTMLCanvasElement"; }

private:
    void offerAsMainCanvas(MainCanvasOffer offer);
    // A canvas of the page's tree with a context keeps its wrapper (and the script state on it,
    // such as the context's wrapper) protected: nothing traces the tree for the collector, and a
    // page finds such a canvas again by id. Free canvases are left to the collector.
    void holdWrapperInTree();
    void dropWrapperHold();

    bool m_isMainCanvas { false };
    bool m_mainByContextRequest { false };
    bool m_attached { false };
    int m_width { kDefaultWidth };
    int m_height { kDefaultHeight };
    // Counted, and only this way: the context points back without a count (ownedByCanvas), so a
    // canvas that the page drops takes its context and the context's GL resources with it.
    ObjectRef<CanvasContext> m_context;
    bool m_wrapperHeld { false };
};

} // namespace vesko
