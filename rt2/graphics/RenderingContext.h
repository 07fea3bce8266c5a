#pragma once

#include <GLES2/gl2.h>
#include <memory>
#include <string>
#include <utility>

#include "rt2/core/ObjectRef.h"
#include "rt2/core/gl/GLContext.h"
#include "rt2/core/object/ScriptRef.h"
#include "rt2/script/page/CanvasContext.h"
#include "rt2/script/page/HTMLCanvasElement.h"

namespace vesko {

class NativeContext;
class WebGLTexture;

// The common base of the 2D and WebGL rendering contexts: it ties a context to its canvas
// element, gives it a process-wide id (2D and WebGL share the counter) and fixes the operations
// through which the rest of the runtime resizes a context, exports it, makes it current and
// copies its pixels into textures (the main-canvas present, WebGL uploads from a canvas, one
// canvas drawn into another). The viewport and scissor boxes are the script's last settings,
// which the GL context reads as its user's. Main thread only; the id counter is atomic.
class RenderingContext : public CanvasContext, public GLContextUser {
public:
    // `canvas` may be null (the native renderer's own 2D context has none). Until the canvas owns
    // the context (ownedByCanvas), the context holds it by a script-side reference.
    // `context` is the native context that is current.
    RenderingContext(NativeContext* context, HTMLCanvasElement* canvas, Type type);
    ~RenderingContext() override;

    // Every context a canvas holds is one of these: the factories that graphics installs make
    // only rendering contexts. Null when the canvas (or its context) is absent.
    static RenderingContext* of(const HTMLCanvasElement* canvas);

    Type type() const override { return m_type; }
    GLContextUser* glContextUser() override { return this; }
    void ownedByCanvas() override { m_canvasHold = nullptr; }
    void canvasGone() override
    {
        m_canvas = nullptr;
        m_canvasHold = nullptr;
    }
    virtual void makeCurrent() = 0;
    // Replaces the texture image with a copy of the context's pixels.
    virtual void copyToTexture(GLuint texture, GLenum target, GLint level, GLenum format) = 0;
    // Whether those copies hold the context's bottom row first (GL's order) rather than its top
    // row first, as uploads of a canvas must.
    virtual bool copiesRowsBottomUp() const { return false; }
    // Whether the copies hold colour multiplied by alpha (the 2D canvas's always do).
    virtual bool holdsPremultipliedAlpha() const { return true; }
    // Whether the context has no alpha: its pixels read as opaque whatever the copies hold.
    virtual bool isOpaque() const { return false; }
    // Copies the context's pixels into part of an existing texture image.
    virtual void copySubImage(GLuint texture, GLenum target, GLint level, GLint xOffset, GLint yOffset) = 0;
    // A texture holding a copy of the context's pixels.
    virtual ObjectRef<WebGLTexture> getSnapshotTexture() = 0;
    // The picture of a canvas shown beside the main one for this frame, taken once per frame
    // whether or not the screen shows it (`shown`): a WebGL context that does not preserve its
    // drawing buffer hands its frame over, clears the buffer and shows that frame until it
    // draws again, as browsers do. Null when there is nothing to show.
    virtual ObjectRef<WebGLTexture> presentedPicture(bool shown) = 0;
    // Whether the context has a picture the screen has not taken through presentedPicture yet.
    virtual bool hasNewPicture() const { return false; }
    // Whether the screen, presented again from this context's drawing buffer without a new
    // frame, shows the picture it last presented (the buffer was not cleared since).
    virtual bool keepsPresentedPicture() const { return false; }

    Box userViewport() const override { return m_viewport; }
    Box userScissor() const override { return m_scissor; }
    void setViewportBox(const Box& box) { m_viewport = box; }
    void setScissorBox(const Box& box) { m_scissor = box; }

    // What a command stream that batches this context's calls keeps about it. The context owns
    // it and deletes it when it goes (or when another record replaces it), which takes it out
    // of its stream; the record must not reach back into the context while it is deleted.
    class BatchRecord {
    public:
        virtual ~BatchRecord() = default;
    };
    void setBatchRecord(std::unique_ptr<BatchRecord> record) { m_batchRecord = std::move(record); }
    BatchRecord* batchRecord() const { return m_batchRecord.get(); }

    NativeContext* nativeContext() const { return m_nativeContext; }
    // Null once the canvas is gone.
    HTMLCanvasElement* canvas() const { return m_canvas; }
    int id() const { return m_id; }

private:
    NativeContext* m_nativeContext;
    Box m_viewport;
    Box m_scissor;
    HTMLCanvasElement* m_canvas;
    ScriptRef<HTMLCanvasElement> m_canvasHold;
    Type m_type;
    int m_id;
    std::unique_ptr<BatchRecord> m_batchRecord;
};

} // namespace vesko
