/*
 * Gives batch objects and rendering contexts small integer ids in two handle tables, and answers
 * the calls the script makes outside the command stream. Each BatchObject and GLBatchContextRecord
 * takes a slot in m_objects or m_contexts when GLBatch registers it, and frees that slot in its
 * destructor, so an id stays valid only while its holder lives. A record also clears m_current
 * when it was the stream's target. Queries reach only the current target's WebGL context through
 * queryContext, while bindBuffer looks its context up by id and leaves the target alone. A batch
 * object of the wrong kind resolves to null before GL is asked.
 */
#include "rt2/graphics/glbatch/GLBatch.h"

#include <algorithm>

#include "rt2/core/Log.h"
#include "rt2/graphics/canvas2d/CanvasRenderingContext2D.h"
#include "rt2/graphics/webgl/WebGLObject.h"
#include "rt2/graphics/webgl/WebGLRenderingContext.h"

namespace vesko {

// ---- BatchObject ----

BatchObject::BatchObject(GLBatch* owner)
    : m_owner(owner)
{
}

BatchObject::~BatchObject()
{
    // m_id is still -1 when registration failed, because createBatchObjects leaves the loop before
    // setting it, so only an object that holds a slot frees one.
    if (m_id > 0)
        m_owner->m_objects.free(m_id);
}

// ---- GLBatchContextRecord ----

GLBatchContextRecord::GLBatchContextRecord(
    GLBatch* owner, WebGLRenderingContext* webgl, CanvasRenderingContext2D* canvas2d)
    : m_owner(owner)
    , m_webgl(webgl)
    , m_canvas2d(canvas2d)
{
}

GLBatchContextRecord::~GLBatchContextRecord()
{
    // When alloc fails, getContextBatchId returns before setting m_id, and the unique_ptr destroys
    // the record with m_id still -1, so no slot is freed.
    if (m_id > 0)
        m_owner->m_contexts.free(m_id);
    // A stream without a select that follows now finds no target, instead of a dead context.
    if (m_owner->m_current == this)
        m_owner->m_current = nullptr;
}

// ---- GLBatch ----

GLBatch::GLBatch() = default;

// Every batch object and context record holds a reference to this object, so none is left.
GLBatch::~GLBatch() = default;

BatchObject* GLBatch::batchObject(uint32_t id) const
{
    // The table's ids are ints, so ids above INT32_MAX are refused before the cast, where they
    // would turn negative. Id 0 is refused because alloc uses 0 to report failure.
    if (id == 0 || id > INT32_MAX)
        return nullptr;
    return m_objects.getAs<BatchObject>(static_cast<int>(id));
}

// A walk over the table: only the calls that answer with an object ask, and they are rare.
BatchObject* GLBatch::batchObjectOf(const WebGLObject* object) const
{
    if (!object)
        return nullptr;
    // Walks ids 1 through used() and skips ids that give no object. The first match is returned,
    // which costs one pass over the table for each call.
    for (size_t id = 1; id <= m_objects.used(); ++id) {
        BatchObject* candidate = m_objects.getAs<BatchObject>(static_cast<int>(id));
        if (candidate && candidate->object() == object)
            return candidate;
    }
    return nullptr;
}

std::vector<ObjectRef<BatchObject>> GLBatch::createBatchObjects(int count)
{
    std::vector<ObjectRef<BatchObject>> objects;
    // For example, a request for -5 makes none, and one for 5000 makes 1024. The vector can still
    // come back shorter than asked when the table runs out.
    count = std::clamp(count, 0, kMaxBatchObjectsPerCall);
    objects.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Only the raw pointer goes into the table. The returned ObjectRef keeps the object alive,
        // and its destructor gives the id back.
        auto object = ObjectRef<BatchObject>::adopt(new BatchObject(this));
        const int id = m_objects.alloc(object.get());
        if (id == 0) {
            logPrint(LOG_ERROR, "glbatch: no more batch objects");
            break;
        }
        object->m_id = id;
        objects.push_back(std::move(object));
    }
    return objects;
}

int GLBatch::getContextBatchId(RenderingContext* context)
{
    if (!context)
        return -1;
    // A context that already joined this GLBatch keeps its id. A record owned by another GLBatch
    // fails the owner test and is replaced below.
    if (auto* record = dynamic_cast<GLBatchContextRecord*>(context->batchRecord());
        record && record->owner() == this)
        return record->id();
    auto* webgl = dynamic_cast<WebGLRenderingContext*>(context);
    // WebGL is tested first. A context of neither kind gets -1 and no record.
    auto* canvas2d = webgl ? nullptr : dynamic_cast<CanvasRenderingContext2D*>(context);
    if (!webgl && !canvas2d)
        return -1;
    auto record = std::make_unique<GLBatchContextRecord>(this, webgl, canvas2d);
    const int id = m_contexts.alloc(record.get());
    if (id == 0)
        return -1;
    record->m_id = id;
    // A record of another GLBatch (a page before a reload) goes with its stream's claim.
    context->setBatchRecord(std::move(record));
    return id;
}

WebGLRenderingContext* GLBatch::queryContext() const
{
    // Without a current target, or with a 2D target, every query below gives its null answer:
    // false, -1 or an empty string.
    WebGLRenderingContext* gl = m_current ? m_current->webgl() : nullptr;
    if (gl)
        gl->makeCurrent();
    return gl;
}

void GLBatch::bindBuffer(int contextId, GLenum target, BatchObject* buffer)
{
    // A non-positive id skips the lookup and is reported like a lost context.
    auto* record = contextId > 0 ? m_contexts.getAs<GLBatchContextRecord>(contextId) : nullptr;
    if (!record) {
        logPrint(LOG_ERROR, "get context failed: context lost");
        return;
    }
    WebGLRenderingContext* gl = record->webgl();
    if (!gl) {
        logPrint(LOG_ERROR, "glbatch: bindBuffer on a 2d context");
        return;
    }
    // The context makes its own GL context current (attaching one first when it has none).
    gl->bindBuffer(target, buffer ? buffer->objectAs<WebGLBuffer>(BatchObject::Kind::Buffer) : nullptr);
}

namespace {

WebGLProgram* programOf(BatchObject* object)
{
    return object ? object->objectAs<WebGLProgram>(BatchObject::Kind::Program) : nullptr;
}

WebGLShader* shaderOf(BatchObject* object)
{
    return object ? object->objectAs<WebGLShader>(BatchObject::Kind::Shader) : nullptr;
}

} // namespace

bool GLBatch::getActiveAttrib(BatchObject* program, GLuint index, GLState::ActiveInfo& info)
{
    WebGLRenderingContext* gl = queryContext();
    return gl && gl->getActiveAttrib(programOf(program), index, info);
}

bool GLBatch::getActiveUniform(BatchObject* program, GLuint index, GLState::ActiveInfo& info)
{
    WebGLRenderingContext* gl = queryContext();
    return gl && gl->getActiveUniform(programOf(program), index, info);
}

GLint GLBatch::getAttribLocation(BatchObject* program, const std::string& name)
{
    WebGLRenderingContext* gl = queryContext();
    return gl ? gl->getAttribLocation(programOf(program), name) : -1;
}

GLint GLBatch::getUniformLocation(BatchObject* program, const std::string& name)
{
    WebGLRenderingContext* gl = queryContext();
    if (!gl)
        return -1;
    // The context answers with the location's number, or null.
    WebGLProgram* owner = programOf(program);
    // The answer is a script value. Anything but a number, such as null for a name the program
    // lacks, gives -1.
    const ScriptValue location = gl->getUniformLocation(owner, name);
    if (location.type() != ScriptValue::Number)
        return -1;
    // The number is handed back to the context together with the program, and that call's result
    // is the GL location returned.
    return gl->uniformLocation(location.toNumber(), owner);
}

GLint GLBatch::getProgramParameter(BatchObject* program, GLenum pname)
{
    WebGLRenderingContext* gl = queryContext();
    return gl ? gl->getProgramParameter(programOf(program), pname) : -1;
}

GLint GLBatch::getShaderParameter(BatchObject* shader, GLenum pname)
{
    WebGLRenderingContext* gl = queryContext();
    return gl ? gl->getShaderParameter(shaderOf(shader), pname) : -1;
}

std::string GLBatch::getProgramInfoLog(BatchObject* program)
{
    WebGLRenderingContext* gl = queryContext();
    return gl ? gl->getProgramInfoLog(programOf(program)) : std::string();
}

std::string GLBatch::getShaderInfoLog(BatchObject* shader)
{
    WebGLRenderingContext* gl = queryContext();
    return gl ? gl->getShaderInfoLog(shaderOf(shader)) : std::string();
}

void GLBatch::shaderSource(BatchObject* shader, const std::string& source)
{
    if (WebGLRenderingContext* gl = queryContext())
        gl->shaderSource(shaderOf(shader), source);
}

bool GLBatch::isBuffer(BatchObject* object)
{
    WebGLRenderingContext* gl = queryContext();
    // The kind is checked before the context is asked. A batch object that is empty or of another
    // kind gives false without a GL query, although queryContext has already made the target's
    // context current.
    auto* buffer = object ? object->objectAs<WebGLBuffer>(BatchObject::Kind::Buffer) : nullptr;
    return gl && buffer && gl->isBuffer(buffer);
}

bool GLBatch::isFramebuffer(BatchObject* object)
{
    WebGLRenderingContext* gl = queryContext();
    auto* framebuffer = object ? object->objectAs<WebGLFramebuffer>(BatchObject::Kind::Framebuffer) : nullptr;
    return gl && framebuffer && gl->isFramebuffer(framebuffer);
}

bool GLBatch::isProgram(BatchObject* object)
{
    WebGLRenderingContext* gl = queryContext();
    WebGLProgram* program = programOf(object);
    return gl && program && gl->isProgram(program);
}

bool GLBatch::isRenderbuffer(BatchObject* object)
{
    WebGLRenderingContext* gl = queryContext();
    auto* renderbuffer
        = object ? object->objectAs<WebGLRenderbuffer>(BatchObject::Kind::Renderbuffer) : nullptr;
    return gl && renderbuffer && gl->isRenderbuffer(renderbuffer);
}

bool GLBatch::isShader(BatchObject* object)
{
    WebGLRenderingContext* gl = queryContext();
    WebGLShader* shader = shaderOf(object);
    return gl && shader && gl->isShader(shader);
}

bool GLBatch::isTexture(BatchObject* object)
{
    WebGLRenderingContext* gl = queryContext();
    auto* texture = object ? object->objectAs<WebGLTexture>(BatchObject::Kind::Texture) : nullptr;
    return gl && texture && gl->isTexture(texture);
}

} // namespace vesko
