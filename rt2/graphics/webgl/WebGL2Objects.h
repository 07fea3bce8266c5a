#pragma once

#include <GLES3/gl3.h>
#include <cstdint>
#include <vector>

#include "rt2/graphics/webgl/WebGLObject.h"

namespace vesko {

// The objects WebGL 2 adds. Each holds its GL name (0 once deleted through its context) and
// deletes it when it dies with the name still set, as the WebGL 1 objects do.

class WebGLSampler final : public WebGLObject {
public:
    using WebGLObject::WebGLObject;
    ~WebGLSampler() override;
    void createScriptObject(JSContextRef context) override;
    // TEXTURE_COMPARE_MODE as set: it stands for the texture's own while the sampler is bound.
    GLenum compareMode() const { return m_compareMode; }
    void setCompareMode(GLenum mode) { m_compareMode = mode; }

private:
    GLenum m_compareMode { GL_NONE };
};

class WebGLQuery final : public WebGLObject {
public:
    using WebGLObject::WebGLObject;
    ~WebGLQuery() override;
    void createScriptObject(JSContextRef context) override;
    // The target of its first beginQuery; a query never serves another (0 before).
    GLenum target() const { return m_target; }
    void setTarget(GLenum target) { m_target = target; }

private:
    GLenum m_target { 0 };
};

// A fence: the GL sync object stands where the name does elsewhere.
class WebGLSync final : public WebGLObject {
public:
    WebGLSync(NativeContext* nativeContext, GLsync sync)
        : WebGLObject(nativeContext, sync ? 1 : 0)
        , m_sync(sync)
    {
    }
    ~WebGLSync() override;
    void createScriptObject(JSContextRef context) override;
    GLsync sync() const { return name() ? m_sync : nullptr; }
    // Deletes the GL sync object now.
    void deleteGLSync();

private:
    GLsync m_sync;
};

// A buffer range bound at an index of UNIFORM_BUFFER or TRANSFORM_FEEDBACK_BUFFER.
struct WebGLIndexedBinding {
    ObjectRef<WebGLBuffer> buffer;
    int64_t offset { 0 };
    int64_t size { 0 };
};

// What a transform feedback object keeps: its buffer bindings and whether it is active or
// paused. The context holds the bound object's state itself and swaps it on a bind.
struct WebGLFeedbackState {
    std::vector<WebGLIndexedBinding> bindings;
    bool active { false };
    bool paused { false };
};

class WebGLTransformFeedback final : public WebGLObject {
public:
    using WebGLObject::WebGLObject;
    ~WebGLTransformFeedback() override;
    void createScriptObject(JSContextRef context) override;
    bool wasBound() const { return m_wasBound; }
    void markBound() { m_wasBound = true; }
    // Its state while another object is bound.
    WebGLFeedbackState& savedState() { return m_saved; }

private:
    bool m_wasBound { false };
    WebGLFeedbackState m_saved;
};

} // namespace vesko
