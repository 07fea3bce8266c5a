#pragma once

#include <GLES2/gl2.h>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rt2/core/HandleTable.h"
#include "rt2/core/ObjectRef.h"
#include "rt2/core/object/CoreObject.h"
#include "rt2/graphics/RenderingContext.h"
#include "rt2/graphics/gl/GLState.h"

namespace vesko {

class CanvasRenderingContext2D;
class GLBatch;
class WebGLObject;
class WebGLRenderingContext;

// A placeholder that a script holds as its WebGL object while the object is made later by a
// create command of the stream: the stream names it by its id before the object exists. Once
// filled it keeps its kind and object for good (deleting the object through the stream only
// zeroes the object's GL name).
class BatchObject final : public CoreObject {
public:
    enum class Kind : int { Buffer = 0, Framebuffer, Program, Renderbuffer, Shader, Texture, Empty = 6 };

    explicit BatchObject(GLBatch* owner);
    ~BatchObject() override;
    void createScriptObject(JSContextRef context) override;

    int getId() const { return m_id; }
    Kind kind() const { return m_kind; }
    WebGLObject* object() const { return m_object.get(); }
    // The object when it is of `kind`, else null.
    template <typename T> T* objectAs(Kind kind) const
    {
        return m_kind == kind ? static_cast<T*>(m_object.get()) : nullptr;
    }

private:
    friend class GLBatch;

    Kind m_kind { Kind::Empty };
    ObjectRef<WebGLObject> m_object;
    ObjectRef<GLBatch> m_owner;
    int m_id { -1 };
};

// What a GLBatch keeps about one rendering context that joined batching: exactly one of the two
// context pointers is set. The context owns the record; deleting it frees its id and, when it
// was the stream's current target, leaves the stream without one.
class GLBatchContextRecord final : public RenderingContext::BatchRecord {
public:
    GLBatchContextRecord(GLBatch* owner, WebGLRenderingContext* webgl, CanvasRenderingContext2D* canvas2d);
    ~GLBatchContextRecord() override;

    GLBatch* owner() const { return m_owner.get(); }
    int id() const { return m_id; }
    WebGLRenderingContext* webgl() const { return m_webgl; }
    CanvasRenderingContext2D* canvas2d() const { return m_canvas2d; }

private:
    friend class GLBatch;

    ObjectRef<GLBatch> m_owner;
    int m_id { -1 };
    WebGLRenderingContext* m_webgl;
    CanvasRenderingContext2D* m_canvas2d;
};

// The decoder of the GLBatch command stream: a page's script writes most WebGL and 2D canvas
// calls as 32-bit words into one buffer and hands it over once per frame (or when it is full),
// which replaces a script-to-native call per GL call by one per buffer. The words are read in
// place; every length, id and index in them is checked, since the page writes them.
//
// Stream: commands of an opcode word and its argument words (GLBatchCommands.table). Opcode 4001
// selects the context that the following commands target; a stream that does not start with it
// goes on with the target of the stream before. Batch ids name BatchObjects of this GLBatch,
// context ids the records that getContextBatchId made. Main thread only.
class GLBatch final : public CoreObject {
public:
    // The most batch objects one createBatchObjects call makes (the script asks for 50).
    static constexpr int kMaxBatchObjectsPerCall = 1024;

    GLBatch();
    ~GLBatch() override;
    void createScriptObject(JSContextRef context) override;

    // Runs the first `count` words of the stream in `bytes` (any alignment). The count is
    // clamped to the whole words the bytes hold.
    void flushCmd(const void* bytes, size_t byteLength, int64_t count);

    // `count` new empty batch objects (at most kMaxBatchObjectsPerCall), registered in order.
    std::vector<ObjectRef<BatchObject>> createBatchObjects(int count);

    // The id under which streams select `context` (its record is made on the first call); -1 for
    // a context of neither kind.
    int getContextBatchId(RenderingContext* context);

    // ---- Calls the script makes directly, after handing over the pending stream ----
    // On the WebGL context of record `contextId`, which does not become the current target.
    void bindBuffer(int contextId, GLenum target, BatchObject* buffer);
    // The rest act on the WebGL context of the current target; a batch object of another kind
    // than the call expects counts as null.
    bool getActiveAttrib(BatchObject* program, GLuint index, GLState::ActiveInfo& info);
    bool getActiveUniform(BatchObject* program, GLuint index, GLState::ActiveInfo& info);
    GLint getAttribLocation(BatchObject* program, const std::string& name);
    // The GL location, -1 for a name the program lacks.
    GLint getUniformLocation(BatchObject* program, const std::string& name);
    GLint getProgramParameter(BatchObject* program, GLenum pname);
    GLint getShaderParameter(BatchObject* shader, GLenum pname);
    std::string getProgramInfoLog(BatchObject* program);
    std::string getShaderInfoLog(BatchObject* shader);
    void shaderSource(BatchObject* shader, const std::string& source);
    bool isBuffer(BatchObject* object);
    bool isFramebuffer(BatchObject* object);
    bool isProgram(BatchObject* object);
    bool isRenderbuffer(BatchObject* object);
    bool isShader(BatchObject* object);
    bool isTexture(BatchObject* object);

    // The live batch object of `id`, or null.
    BatchObject* batchObject(uint32_t id) const;
    // The live batch object the stream filled with `object`, or null (an object made by a direct
    // call has none).
    BatchObject* batchObjectOf(const WebGLObject* object) const;
    GLBatchContextRecord* currentRecord() const { return m_current; }
    size_t liveBatchObjects() const { return m_objects.live(); }
    size_t liveContextRecords() const { return m_contexts.live(); }

private:
    friend class BatchObject;
    friend class GLBatchContextRecord;
    struct Stream;
    enum class NullId { Refused, Allowed };
    enum class Next { Continue, Stop };

    Next runControl(uint32_t opcode, const Stream& s, uint64_t at);
    void runWebGL(
        WebGLRenderingContext& gl, uint32_t opcode, const Stream& s, uint64_t at, std::string_view text);
    void run2d(
        CanvasRenderingContext2D& c2d, uint32_t opcode, const Stream& s, uint64_t at, std::string_view text);
    // The object of batch id `id` as a T of `kind`: false (with the stream's log line) when the
    // id is lost or names another kind; id 0 gives null where it is allowed.
    template <typename T> bool resolve(uint32_t id, BatchObject::Kind kind, NullId null, T*& out) const;
    // Create commands: fills the empty batch object `id`.
    template <typename T, typename Make> void create(uint32_t id, BatchObject::Kind kind, Make make);
    // The WebGL context of the current target, made current; null without one.
    WebGLRenderingContext* queryContext() const;

    GLBatchContextRecord* m_current { nullptr };
    HandleTable m_objects;
    HandleTable m_contexts;
};

} // namespace vesko
