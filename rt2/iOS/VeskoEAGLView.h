#pragma once

#include <memory>

#include "platform/ui/views/View.h"

namespace platform {
class EAGLLayer;
}

class iOSNativeContext;

// The layer-backed view the runtime draws into. Its layer gives the main-screen GL context's
// colour renderbuffer its storage at every layout; a size change updates the screen metrics
// and tells the game ("onResize"); touches go to the touch system. Main thread only.
class VeskoEAGLView : public platform::View {
public:
    explicit VeskoEAGLView(const platform::Rect& frame);
    ~VeskoEAGLView() override;

    const std::shared_ptr<platform::EAGLLayer>& layer() const { return m_layer; }

    void setCtx(iOSNativeContext* context) { m_nctx = context; }
    iOSNativeContext* getCtx() const { return m_nctx; }
    bool isAvailable() const { return m_available; }
    bool discardFramebufferSupported() const { return m_discardFramebufferSupported; }

    // The backing size in pixels: content scale x the integer part of the bounds' size.
    int getWidth() const;
    int getHeight() const;

    void setFrame(const platform::Rect& frame) override;
    void layoutSubviews() override;
    // Not available any more; detaches the context.
    void destroy();

    void touchesBegan(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesMoved(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesEnded(const platform::TouchSet& touches, const platform::Event& event) override;
    void touchesCancelled(const platform::TouchSet& touches, const platform::Event& event) override;

private:
    enum class Phase { Began, Moved, Ended, Cancelled };
    void setupSurface();
    void syncLayerGeometry();
    void forwardTouches(Phase phase, const platform::TouchSet& touches);

    bool m_discardFramebufferSupported { false };
    iOSNativeContext* m_nctx { nullptr };
    bool m_available { false };
    std::shared_ptr<platform::EAGLLayer> m_layer;
};
