#pragma once

#include <GLES2/gl2.h>
#include <string>

#include "rt2/core/ObjectRef.h"
#include "rt2/core/object/CoreObject.h"
#include "rt2/graphics/TextureRecord.h"

namespace vesko {

class ImageCache;
class NativeContext;

// The native side of a script's WebGL object: the GL name it stands for, 0 once the object was
// deleted through a context. Deleting through the context only zeroes the name, so the
// destructor never deletes a GL object twice; an object that dies with its name still set
// deletes it then, with whatever GL context is current (all contexts share one share group).
class WebGLObject : public CoreObject {
public:
    WebGLObject(NativeContext* nativeContext, GLuint name)
        : m_nativeContext(nativeContext)
        , m_name(name)
    {
    }

    GLuint name() const { return m_name; }
    void setName(GLuint name) { m_name = name; }
    NativeContext* nativeContext() const { return m_nativeContext; }

protected:
    // Whether a GL call may be made now: never without a current GL context (late tear-down).
    static bool canCallGL();

private:
    NativeContext* m_nativeContext;
    GLuint m_name;
};

class WebGLBuffer final : public WebGLObject {
public:
    using WebGLObject::WebGLObject;
    ~WebGLBuffer() override;
    void createScriptObject(JSContextRef context) override;
};

class WebGLFramebuffer final : public WebGLObject {
public:
    using WebGLObject::WebGLObject;
    ~WebGLFramebuffer() override;
    void createScriptObject(JSContextRef context) override;
};

class WebGLRenderbuffer final : public WebGLObject {
public:
    using WebGLObject::WebGLObject;
    ~WebGLRenderbuffer() override;
    void createScriptObject(JSContextRef context) override;
};

class WebGLShader final : public WebGLObject {
public:
    WebGLShader(NativeContext* nativeContext, GLuint name, GLenum type)
        : WebGLObject(nativeContext, name)
        , m_type(type)
    {
    }
    ~WebGLShader() override;
    void createScriptObject(JSContextRef context) override;

    // GL_VERTEX_SHADER or GL_FRAGMENT_SHADER as given to createShader.
    GLenum type() const { return m_type; }

private:
    GLenum m_type;
};

class WebGLProgram final : public WebGLObject {
public:
    using WebGLObject::WebGLObject;
    ~WebGLProgram() override;
    void createScriptObject(JSContextRef context) override;

    // The attachment bookkeeping: one vertex and one fragment shader at most. Refused (false)
    // for a null or deleted shader and for a slot that is taken; the caller reports the refusal
    // and still asks GL, which has the final word.
    bool attachShader(WebGLShader* shader);
    // True and the slot cleared only for the shader that is in the slot of its type.
    bool detachShader(WebGLShader* shader);

    WebGLShader* vertexShader() const { return m_vertexShader; }
    WebGLShader* fragmentShader() const { return m_fragmentShader; }

private:
    // Not counted: the program only remembers which shaders it was given.
    WebGLShader* m_vertexShader { nullptr };
    WebGLShader* m_fragmentShader { nullptr };
};

class WebGLTexture final : public WebGLObject {
public:
    WebGLTexture(NativeContext* nativeContext, GLuint name)
        : WebGLObject(nativeContext, name)
    {
        m_record.name = name;
    }
    ~WebGLTexture() override;
    void createScriptObject(JSContextRef context) override;

    // What the texture memory manager keeps about the texture's uploads.
    TextureRecord& record() { return m_record; }
    const TextureRecord& record() const { return m_record; }
    // Hands the texture to the texture memory manager, which it leaves again when it dies.
    void addToImageCache(ImageCache* cache);
    ImageCache* imageCache() const { return m_imageCache; }

    // The filtering the native renderer last set on the texture.
    bool smoothing() const { return m_smoothing; }
    void setSmoothing(bool smoothing) { m_smoothing = smoothing; }

    WebGLTexture* alphaMask() const { return m_alphaMask.get(); }
    void setAlphaMask(WebGLTexture* mask) { m_alphaMask.reset(mask); }

private:
    TextureRecord m_record;
    ImageCache* m_imageCache { nullptr };
    bool m_smoothing { true };
    ObjectRef<WebGLTexture> m_alphaMask;
};

} // namespace vesko
