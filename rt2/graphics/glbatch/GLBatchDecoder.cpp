// The GLBatch stream decoder: GLBatch::flushCmd and the commands it runs.
#include <algorithm>
#include <cstring>
#include <string>

#include "rt2/core/Log.h"
#include "rt2/graphics/Image.h"
#include "rt2/graphics/ImageSystem.h"
#include "rt2/graphics/canvas2d/CanvasRenderingContext2D.h"
#include "rt2/graphics/glbatch/GLBatch.h"
#include "rt2/graphics/glbatch/GLBatchCommandTable.h"
#include "rt2/graphics/webgl/WebGLObject.h"
#include "rt2/graphics/webgl/WebGLRenderingContext.h"
#include "rt2/script/page/HTMLCanvasElement.h"

namespace vesko {

// The words of one stream, read in place. The script may hand over any view, so words are
// copied out byte-wise (one load on the machines we run on) rather than read through a pointer
// that may be misaligned. Every index the decoder reads is below `count`.
struct GLBatch::Stream {
    // The caller's view, which the stream does not own. It is read only during the flushCmd call
    // that built the stream.
    const uint8_t* bytes;
    // The number of whole words: the requested count, clamped to byteLength / 4.
    uint64_t count;

    uint32_t u(uint64_t index) const
    {
        uint32_t word;
        // Since index < count <= byteLength / 4, the four bytes at index * 4 lie inside the view.
        std::memcpy(&word, bytes + index * 4, sizeof word);
        return word;
    }
    // Reads the same bits as signed, so 0xFFFFFFFF becomes -1.
    int32_t i(uint64_t index) const { return static_cast<int32_t>(u(index)); }
    float f(uint64_t index) const
    {
        float value;
        std::memcpy(&value, bytes + index * 4, sizeof value);
        return value;
    }
    // `n` consecutive words as floats or integers (n is at most 16).
    template <typename T> void copy(uint64_t index, T* out, size_t n) const
    {
        // Copies n * 4 bytes. The callers pass at most 16 words, into arrays of 4 or 16 elements.
        std::memcpy(out, bytes + index * 4, n * 4);
    }
};

namespace {

// Null when no ImageSystem is current or it does not know the id. The commands pass that null on
// to the context unchanged.
Image* imageOf(uint32_t id)
{
    ImageSystem* images = ImageSystem::current();
    return images ? images->getImage(id) : nullptr;
}

// A cache line past the command being read, about two uniform + draw pairs ahead.
constexpr uint64_t kPrefetchWords = 16;

bool isCanvasSide(int32_t side)
{
    // Accepts 1 through kMaxDimension. Zero and negative sides are refused.
    return side > 0 && side <= HTMLCanvasElement::kMaxDimension;
}

} // namespace

void GLBatch::flushCmd(const void* bytes, size_t byteLength, int64_t count)
{
    // A null buffer or a count below 1 runs nothing.
    if (!bytes || count < 1)
        return;
    // A count beyond the view's whole words reads only what is there.
    const uint64_t words = std::min<uint64_t>(static_cast<uint64_t>(count), byteLength / 4);
    // For example, a byteLength of 7 gives 1 word, and a byteLength of 3 gives 0 words and returns
    // here.
    if (words == 0)
        return;
    const Stream s { static_cast<const uint8_t*>(bytes), words };
    // Only the first word is checked here. A stream that starts with SelectTarget sets its own
    // target, even when none was set before.
    if (!m_current && s.u(0) != static_cast<uint32_t>(GLBatchOp::SelectTarget)) {
        logPrint(LOG_ERROR, "glbatch: gl context is lost");
        return;
    }
    // Batch objects and records hold this object; the script's wrapper may not outlive a call
    // that lets go of them.
    ObjectRef<GLBatch> keep(this);

    // Lengths and positions are 64-bit: a length word near 2^32 can neither wrap nor stall.
    uint64_t at = 0;
    // Each pass decodes one command and advances at by that command's length, so at always lands
    // on an opcode. An error returns at once and leaves the earlier commands run. The prefetch
    // address is clamped to the last word so it stays inside the view.
    while (at < words) {
        // The GL calls between two commands may push the stream's next words out of the cache
        // (the driver copies its state on every draw): ask for them a few commands ahead.
        __builtin_prefetch(s.bytes + std::min(at + kPrefetchWords, words - 1) * 4);
        const uint32_t opcode = s.u(at);
        // An opcode missing from the table ends the whole stream. Its length, and with it the
        // position of the next opcode, is unknown.
        const GLBatchOpInfo* info = findGLBatchOp(opcode);
        if (!info) {
            logPrint(LOG_DEBUG, "glbatch unknown command: %u", opcode);
            return;
        }
        // At least 1 here, since at < words.
        const uint64_t left = words - at;
        uint64_t length = info->words;
        std::string_view text;
        if (info->rule == GLBatchWordRule::StringPlus) {
            // The text needs at least one word after the fixed words. When length >= left, there
            // is none.
            if (length >= left) {
                logPrint(LOG_ERROR, "glbatch: command %u is cut off", opcode);
                return;
            }
            // The text runs to its zero byte, which must lie inside the stream.
            const uint8_t* start = s.bytes + (at + length) * 4;
            // The search for the zero byte is bounded by the bytes left in the stream, so the text
            // never runs past the view.
            const size_t room = static_cast<size_t>((left - length) * 4);
            const void* end = std::memchr(start, 0, room);
            if (!end) {
                logPrint(LOG_ERROR, "glbatch: command %u is cut off", opcode);
                return;
            }
            const size_t textLength = static_cast<size_t>(static_cast<const uint8_t*>(end) - start);
            text = std::string_view(reinterpret_cast<const char*>(start), textLength);
            // The text and its zero byte are rounded up to whole words. For example, "abc" (3
            // bytes) takes 3 / 4 + 1 = 1 word, and "abcd" takes 2, because its zero byte spills
            // into a second word.
            length += textLength / 4 + 1;
        } else if (info->rule == GLBatchWordRule::DrawImage) {
            if (left < 2) {
                logPrint(LOG_ERROR, "glbatch: command %u is cut off", opcode);
                return;
            }
            // Word 1 counts the extra words. The sum is 64-bit, so even 0xFFFFFFFF cannot wrap,
            // and it then fails the check below.
            length += s.u(at + 1);
        }
        // For example, a command of 3 fixed words plus 9 counted words, starting with only 10
        // words left, gives 12 > 10 and stops the stream.
        if (length > left) {
            logPrint(LOG_ERROR, "glbatch: command %u is cut off", opcode);
            return;
        }

        // Control commands run whatever the target's kind. WebGL and 2D commands need a target of
        // their own kind; otherwise they are logged and skipped, and the stream goes on.
        if (info->target == GLBatchTarget::Control) {
            if (runControl(opcode, s, at) == Next::Stop)
                return;
        } else if (info->target == GLBatchTarget::WebGL) {
            WebGLRenderingContext* gl = m_current ? m_current->webgl() : nullptr;
            if (gl)
                runWebGL(*gl, opcode, s, at, text);
            else
                logPrint(LOG_ERROR, "glbatch: webgl command %u skipped: the target is a 2d context", opcode);
        } else {
            CanvasRenderingContext2D* c2d = m_current ? m_current->canvas2d() : nullptr;
            if (c2d)
                run2d(*c2d, opcode, s, at, text);
            else
                logPrint(LOG_ERROR, "glbatch: 2d command %u skipped: the target is a webgl context", opcode);
        }
        // A command that was skipped still advances by its full length, so the next opcode is
        // found.
        at += length;
    }
}

// gl is null when there is no target or the target is a 2D context. SelectTarget does not use it.
GLBatch::Next GLBatch::runControl(uint32_t opcode, const Stream& s, uint64_t at)
{
    WebGLRenderingContext* gl = m_current ? m_current->webgl() : nullptr;
    switch (static_cast<GLBatchOp>(opcode)) {
    case GLBatchOp::SelectTarget: {
        const uint32_t id = s.u(at + 1);
        // Id 0 and ids above INT32_MAX never reach the table.
        auto* record = id > 0 && id <= INT32_MAX
            ? m_contexts.getAs<GLBatchContextRecord>(static_cast<int>(id))
            : nullptr;
        // m_current takes the result even when it is null. After a failed select, the next stream
        // without its own select is therefore dropped at the start of flushCmd.
        m_current = record;
        if (!record) {
            logPrint(LOG_ERROR, "glbatch: gl context is lost");
            return Next::Stop;
        }
        return Next::Continue;
    }
    case GLBatchOp::CopyTexImage2DToCurrentTexture:
        return Next::Continue;
    case GLBatchOp::DrawToDrawingBuffer:
        if (gl)
            gl->drawToDrawingBuffer();
        else
            logPrint(LOG_ERROR, "glbatch: drawToDrawingBuffer skipped: the target is a 2d context");
        return Next::Continue;
    case GLBatchOp::SetCanvasWidth:
    case GLBatchOp::SetCanvasHeight: {
        // Both size commands share one path; word 1 is the new side.
        const bool width = static_cast<GLBatchOp>(opcode) == GLBatchOp::SetCanvasWidth;
        const int32_t side = s.i(at + 1);
        if (!gl) {
            logPrint(LOG_ERROR, "glbatch: canvas size skipped: the target is a 2d context");
        } else if (HTMLCanvasElement* canvas = gl->canvas()) {
            if (width)
                canvas->setWidth(side);
            else
                canvas->setHeight(side);
        } else if (isCanvasSide(side)) {
            if (width)
                gl->resize(side, gl->canvasHeight());
            else
                gl->resize(gl->canvasWidth(), side);
        }
        return Next::Continue;
    }
    default:
        return Next::Continue;
    }
}

template <typename T> bool GLBatch::resolve(uint32_t id, BatchObject::Kind kind, NullId null, T*& out) const
{
    out = nullptr;
    // The bind commands and the framebuffer attach commands pass Allowed, so id 0 gives null.
    // Attach, compile, link and validate pass Refused, so id 0 fails in batchObject and logs that
    // the batch object is lost.
    if (id == 0 && null == NullId::Allowed)
        return true;
    BatchObject* object = batchObject(id);
    if (!object) {
        logPrint(LOG_ERROR, "glbatch: batch object is lost");
        return false;
    }
    // An empty batch object has kind Empty, so it fails this check as well.
    if (object->m_kind != kind || !object->m_object) {
        logPrint(LOG_ERROR, "glbatch: webgl object is lost");
        return false;
    }
    out = static_cast<T*>(object->m_object.get());
    return true;
}

template <typename T, typename Make> void GLBatch::create(uint32_t id, BatchObject::Kind kind, Make make)
{
    // The id comes from the stream, so a freed or never-made id is logged and nothing is created.
    BatchObject* object = batchObject(id);
    if (!object) {
        logPrint(LOG_ERROR, "glbatch: batch object is lost");
        return;
    }
    // The script takes a fresh batch object for every create; a filled one keeps its object.
    if (object->m_kind != BatchObject::Kind::Empty) {
        logPrint(LOG_ERROR, "glbatch: batch object %u is already filled", id);
        return;
    }
    // make runs only for an empty batch object, so a second create never makes a GL object that
    // nothing holds. A null result leaves the batch object empty, and a later create with the same
    // id can still fill it.
    ObjectRef<T> created = make();
    if (!created)
        return;
    // The object is stored before the kind changes. resolve checks both the kind and the object.
    object->m_object = ObjectRef<WebGLObject>(created.get());
    object->m_kind = kind;
}

void GLBatch::runWebGL(
    WebGLRenderingContext& gl, uint32_t opcode, const Stream& s, uint64_t at, std::string_view text)
{
    using Kind = BatchObject::Kind;
    // Each lambda reads word k of the current command; word 0 is the opcode.
    auto u = [&](int k) { return s.u(at + k); };
    auto i = [&](int k) { return s.i(at + k); };
    auto f = [&](int k) { return s.f(at + k); };
    // A boolean is the word's lowest byte.
    auto b = [&](int k) { return (s.u(at + k) & 0xFF) != 0; };

    // The delete commands: an id that does not resolve, or names another kind, deletes nothing.
    auto deletable = [&](Kind kind) -> WebGLObject* {
        // Id 0, a lost id, an empty batch object and one of another kind all give null here
        // without a log, unlike resolve.
        BatchObject* object = batchObject(u(1));
        return object ? object->objectAs<WebGLObject>(kind) : nullptr;
    };

    // An opcode that the table sends to WebGL but that is not handled here falls to default and
    // does nothing, but flushCmd still skips its length.
    switch (static_cast<GLBatchOp>(opcode)) {
    case GLBatchOp::ActiveTexture:
        gl.activeTexture(u(1));
        break;
    case GLBatchOp::AttachShader:
    case GLBatchOp::DetachShader: {
        WebGLProgram* program;
        WebGLShader* shader;
        if (!resolve(u(1), Kind::Program, NullId::Refused, program)
            || !resolve(u(2), Kind::Shader, NullId::Refused, shader))
            break;
        if (static_cast<GLBatchOp>(opcode) == GLBatchOp::AttachShader)
            gl.attachShader(program, shader);
        else
            gl.detachShader(program, shader);
        break;
    }
    case GLBatchOp::BindBuffer: {
        WebGLBuffer* buffer;
        // The bind commands take the target from word 1 and the batch id from word 2.
        if (resolve(u(2), Kind::Buffer, NullId::Allowed, buffer))
            gl.bindBuffer(u(1), buffer);
        break;
    }
    case GLBatchOp::BindFramebuffer: {
        WebGLFramebuffer* framebuffer;
        if (resolve(u(2), Kind::Framebuffer, NullId::Allowed, framebuffer))
            gl.bindFramebuffer(u(1), framebuffer);
        break;
    }
    case GLBatchOp::BindRenderbuffer: {
        WebGLRenderbuffer* renderbuffer;
        if (resolve(u(2), Kind::Renderbuffer, NullId::Allowed, renderbuffer))
            gl.bindRenderbuffer(u(1), renderbuffer);
        break;
    }
    case GLBatchOp::BindTexture: {
        WebGLTexture* texture;
        if (resolve(u(2), Kind::Texture, NullId::Allowed, texture))
            gl.bindTexture(u(1), texture);
        break;
    }
    case GLBatchOp::BlendColor:
        gl.blendColor(f(1), f(2), f(3), f(4));
        break;
    case GLBatchOp::BlendEquation:
        gl.blendEquation(u(1));
        break;
    case GLBatchOp::BlendEquationSeparate:
        gl.blendEquationSeparate(u(1), u(2));
        break;
    case GLBatchOp::BlendFunc:
        gl.blendFunc(u(1), u(2));
        break;
    case GLBatchOp::BlendFuncSeparate:
        gl.blendFuncSeparate(u(1), u(2), u(3), u(4));
        break;
    case GLBatchOp::Clear:
        gl.clear(u(1));
        break;
    case GLBatchOp::ClearColor:
        gl.clearColor(f(1), f(2), f(3), f(4));
        break;
    case GLBatchOp::ClearDepth:
        gl.clearDepth(f(1));
        break;
    case GLBatchOp::ClearStencil:
        gl.clearStencil(i(1));
        break;
    case GLBatchOp::ColorMask:
        // Here any nonzero word counts as true, whereas b() looks only at the lowest byte. For
        // example, 0x100 is true here but false for DepthMask.
        gl.colorMask(u(1) != 0, u(2) != 0, u(3) != 0, u(4) != 0);
        break;
    case GLBatchOp::CompileShader: {
        WebGLShader* shader;
        if (resolve(u(1), Kind::Shader, NullId::Refused, shader))
            gl.compileShader(shader);
        break;
    }
    case GLBatchOp::CopyTexImage2D:
        gl.copyTexImage2D(u(1), i(2), u(3), i(4), i(5), i(6), i(7), i(8));
        break;
    case GLBatchOp::CopyTexSubImage2D:
        gl.copyTexSubImage2D(u(1), i(2), i(3), i(4), i(5), i(6), i(7), i(8));
        break;
    case GLBatchOp::CullFace:
        gl.cullFace(u(1));
        break;
    case GLBatchOp::DeleteBuffer:
        if (WebGLObject* object = deletable(Kind::Buffer))
            gl.deleteBuffer(static_cast<WebGLBuffer*>(object));
        break;
    case GLBatchOp::DeleteFramebuffer:
        if (WebGLObject* object = deletable(Kind::Framebuffer))
            gl.deleteFramebuffer(static_cast<WebGLFramebuffer*>(object));
        break;
    case GLBatchOp::DeleteProgram:
        if (WebGLObject* object = deletable(Kind::Program))
            gl.deleteProgram(static_cast<WebGLProgram*>(object));
        break;
    case GLBatchOp::DeleteRenderbuffer:
        if (WebGLObject* object = deletable(Kind::Renderbuffer))
            gl.deleteRenderbuffer(static_cast<WebGLRenderbuffer*>(object));
        break;
    case GLBatchOp::DeleteShader:
        if (WebGLObject* object = deletable(Kind::Shader))
            gl.deleteShader(static_cast<WebGLShader*>(object));
        break;
    case GLBatchOp::DeleteTexture:
        if (WebGLObject* object = deletable(Kind::Texture))
            gl.deleteTexture(static_cast<WebGLTexture*>(object));
        break;
    case GLBatchOp::DepthFunc:
        gl.depthFunc(u(1));
        break;
    case GLBatchOp::DepthMask:
        gl.depthMask(b(1));
        break;
    case GLBatchOp::DepthRange:
        gl.depthRange(f(1), f(2));
        break;
    case GLBatchOp::Disable:
        gl.disable(u(1));
        break;
    case GLBatchOp::DisableVertexAttribArray:
        gl.disableVertexAttribArray(u(1));
        break;
    case GLBatchOp::DrawArrays:
        // first and count are read as signed, so the context sees negative values as negative.
        gl.drawArrays(u(1), i(2), i(3));
        break;
    case GLBatchOp::DrawElements:
        // The offset is a whole word: a negative one reaches the context's check as negative.
        gl.drawElements(u(1), i(2), u(3), i(4));
        break;
    case GLBatchOp::Enable:
        gl.enable(u(1));
        break;
    case GLBatchOp::EnableVertexAttribArray:
        gl.enableVertexAttribArray(u(1));
        break;
    case GLBatchOp::FramebufferRenderbuffer: {
        WebGLRenderbuffer* renderbuffer;
        // Id 0 is a null object: it detaches what the point holds.
        if (resolve(u(4), Kind::Renderbuffer, NullId::Allowed, renderbuffer))
            gl.framebufferRenderbuffer(u(1), u(2), u(3), renderbuffer);
        break;
    }
    case GLBatchOp::FramebufferTexture2D: {
        WebGLTexture* texture;
        if (resolve(u(4), Kind::Texture, NullId::Allowed, texture))
            gl.framebufferTexture2D(u(1), u(2), u(3), texture, i(5));
        break;
    }
    case GLBatchOp::FrontFace:
        gl.frontFace(u(1));
        break;
    case GLBatchOp::GenerateMipmap:
        gl.generateMipmap(u(1));
        break;
    case GLBatchOp::Hint:
        // Hints change nothing on the renderers we run on; the target is made current only.
        gl.makeCurrent();
        break;
    case GLBatchOp::LineWidth:
        gl.lineWidth(f(1));
        break;
    case GLBatchOp::LinkProgram: {
        WebGLProgram* program;
        if (resolve(u(1), Kind::Program, NullId::Refused, program))
            gl.linkProgram(program);
        break;
    }
    case GLBatchOp::PixelStorei:
        gl.pixelStorei(u(1), i(2));
        break;
    case GLBatchOp::PolygonOffset:
        gl.polygonOffset(f(1), f(2));
        break;
    case GLBatchOp::RenderbufferStorage:
        // Only the GL_RENDERBUFFER target is passed on. Any other target is dropped with no log
        // and no GL call.
        if (u(1) == GL_RENDERBUFFER)
            gl.renderbufferStorage(u(1), u(2), i(3), i(4));
        break;
    case GLBatchOp::SampleCoverage:
        gl.sampleCoverage(f(1), b(2));
        break;
    case GLBatchOp::Scissor:
        gl.scissor(i(1), i(2), i(3), i(4));
        break;
    case GLBatchOp::StencilFunc:
        gl.stencilFunc(u(1), i(2), u(3));
        break;
    case GLBatchOp::StencilFuncSeparate:
        gl.stencilFuncSeparate(u(1), u(2), i(3), u(4));
        break;
    case GLBatchOp::StencilMask:
        gl.stencilMask(u(1));
        break;
    case GLBatchOp::StencilMaskSeparate:
        gl.stencilMaskSeparate(u(1), u(2));
        break;
    case GLBatchOp::StencilOp:
        gl.stencilOp(u(1), u(2), u(3));
        break;
    case GLBatchOp::StencilOpSeparate:
        gl.stencilOpSeparate(u(1), u(2), u(3), u(4));
        break;
    case GLBatchOp::TexParameterf:
        gl.texParameterf(u(1), u(2), f(3));
        break;
    case GLBatchOp::TexParameteri:
        gl.texParameteri(u(1), u(2), i(3));
        break;
    // Uniform locations are GL's own (getUniformLocation gives them to the script as they are).
    case GLBatchOp::Uniform1f:
        gl.uniform1f(i(1), f(2));
        break;
    case GLBatchOp::Uniform2f:
        gl.uniform2f(i(1), f(2), f(3));
        break;
    case GLBatchOp::Uniform3f:
        gl.uniform3f(i(1), f(2), f(3), f(4));
        break;
    case GLBatchOp::Uniform4f:
        gl.uniform4f(i(1), f(2), f(3), f(4), f(5));
        break;
    case GLBatchOp::Uniform1i:
        gl.uniform1i(i(1), i(2));
        break;
    case GLBatchOp::Uniform2i:
        gl.uniform2i(i(1), i(2), i(3));
        break;
    case GLBatchOp::Uniform3i:
        gl.uniform3i(i(1), i(2), i(3), i(4));
        break;
    case GLBatchOp::Uniform4i:
        gl.uniform4i(i(1), i(2), i(3), i(4), i(5));
        break;
    case GLBatchOp::Uniform1fv:
    case GLBatchOp::Uniform2fv:
    case GLBatchOp::Uniform3fv:
    case GLBatchOp::Uniform4fv: {
        // The vector size comes from the opcode's distance from Uniform1fv, divided by 4 with
        // integer division. The location is word 1, and the values start at word 2.
        const int size = 1 + (static_cast<int>(opcode) - static_cast<int>(GLBatchOp::Uniform1fv)) / 4;
        GLfloat values[4];
        s.copy(at + 2, values, static_cast<size_t>(size));
        gl.uniformfv(size, i(1), values, static_cast<size_t>(size));
        break;
    }
    case GLBatchOp::Uniform1iv:
    case GLBatchOp::Uniform2iv:
    case GLBatchOp::Uniform3iv:
    case GLBatchOp::Uniform4iv: {
        const int size = 1 + (static_cast<int>(opcode) - static_cast<int>(GLBatchOp::Uniform1iv)) / 4;
        GLint values[4];
        s.copy(at + 2, values, static_cast<size_t>(size));
        gl.uniformiv(size, i(1), values, static_cast<size_t>(size));
        break;
    }
    case GLBatchOp::UniformMatrix2fv:
    case GLBatchOp::UniformMatrix3fv:
    case GLBatchOp::UniformMatrix4fv: {
        // Gives sizes 2 to 4. Word 2 is the transpose flag, and the size * size values start at
        // word 3. Size 4 copies 16 words, the whole buffer.
        const int size = static_cast<int>(opcode) - static_cast<int>(GLBatchOp::UniformMatrix2fv) + 2;
        GLfloat values[16];
        s.copy(at + 3, values, static_cast<size_t>(size * size));
        gl.uniformMatrixfv(size, i(1), b(2), values, static_cast<size_t>(size * size));
        break;
    }
    case GLBatchOp::UseProgram: {
        // Id 0 unbinds, as for the other id-0 commands; a live object of another kind too.
        const uint32_t id = u(1);
        // Id 0 gives a null object, so the call unbinds the program. Only a non-zero id with no
        // live batch object is refused.
        BatchObject* object = batchObject(id);
        if (id != 0 && !object) {
            logPrint(LOG_ERROR, "glbatch: batch object is lost");
            break;
        }
        // A live batch object of another kind, or an empty one, yields null through objectAs, so
        // it unbinds as well.
        gl.useProgram(object ? object->objectAs<WebGLProgram>(Kind::Program) : nullptr);
        break;
    }
    case GLBatchOp::ValidateProgram: {
        WebGLProgram* program;
        if (resolve(u(1), Kind::Program, NullId::Refused, program))
            gl.validateProgram(program);
        break;
    }
    case GLBatchOp::VertexAttrib1f:
        gl.vertexAttrib1f(u(1), f(2));
        break;
    case GLBatchOp::VertexAttrib2f:
        gl.vertexAttrib2f(u(1), f(2), f(3));
        break;
    case GLBatchOp::VertexAttrib3f:
        gl.vertexAttrib3f(u(1), f(2), f(3), f(4));
        break;
    case GLBatchOp::VertexAttrib4f:
        gl.vertexAttrib4f(u(1), f(2), f(3), f(4), f(5));
        break;
    case GLBatchOp::VertexAttrib1fv:
    case GLBatchOp::VertexAttrib2fv:
    case GLBatchOp::VertexAttrib3fv:
    case GLBatchOp::VertexAttrib4fv: {
        // Here the distance from VertexAttrib1fv is divided by 2 to get the size. The attribute
        // index is word 1, and the values start at word 2.
        const int size = 1 + (static_cast<int>(opcode) - static_cast<int>(GLBatchOp::VertexAttrib1fv)) / 2;
        GLfloat values[4];
        s.copy(at + 2, values, static_cast<size_t>(size));
        gl.vertexAttribfv(size, u(1), values, static_cast<size_t>(size));
        break;
    }
    case GLBatchOp::VertexAttribPointer:
        // Stride and offset are signed words, and the offset goes to the context as an integer,
        // not a pointer.
        gl.vertexAttribPointer(u(1), i(2), u(3), b(4), i(5), i(6));
        break;
    case GLBatchOp::Viewport:
        gl.viewport(i(1), i(2), i(3), i(4));
        break;
    case GLBatchOp::CreateBuffer:
        // Word 1 is the batch id to fill. The lambda runs only inside create, after the empty
        // check.
        create<WebGLBuffer>(u(1), Kind::Buffer, [&] { return gl.createBuffer(); });
        break;
    case GLBatchOp::CreateFramebuffer:
        create<WebGLFramebuffer>(u(1), Kind::Framebuffer, [&] { return gl.createFramebuffer(); });
        break;
    case GLBatchOp::CreateProgram:
        create<WebGLProgram>(u(1), Kind::Program, [&] { return gl.createProgram(); });
        break;
    case GLBatchOp::CreateRenderbuffer:
        create<WebGLRenderbuffer>(u(1), Kind::Renderbuffer, [&] { return gl.createRenderbuffer(); });
        break;
    case GLBatchOp::CreateShader:
        // Word 2 is the shader type, read only when create calls the lambda.
        create<WebGLShader>(u(1), Kind::Shader, [&] { return gl.createShader(u(2)); });
        break;
    case GLBatchOp::CreateTexture:
        create<WebGLTexture>(u(1), Kind::Texture, [&] { return gl.createTexture(); });
        break;
    case GLBatchOp::TexImage2DImage:
        // The image id is the last word. An unknown id reaches the context as a null image.
        gl.texImage2D_image(u(1), i(2), i(3), u(4), u(5), imageOf(u(6)));
        break;
    case GLBatchOp::TexSubImage2DImage:
        gl.texSubImage2D_image(u(1), i(2), i(3), i(4), u(5), u(6), imageOf(u(7)));
        break;
    case GLBatchOp::BindAttribLocation: {
        WebGLProgram* program;
        // text is a view into the stream, so it is copied into a std::string for the call.
        if (resolve(u(1), Kind::Program, NullId::Refused, program))
            gl.bindAttribLocation(program, u(2), std::string(text));
        break;
    }
    default:
        break;
    }
}

void GLBatch::run2d(
    CanvasRenderingContext2D& c2d, uint32_t opcode, const Stream& s, uint64_t at, std::string_view text)
{
    // There is no b() here: the 2D flags below count as true only when the word is exactly 1.
    auto u = [&](int k) { return s.u(at + k); };
    auto i = [&](int k) { return s.i(at + k); };
    auto f = [&](int k) { return s.f(at + k); };

    switch (static_cast<GLBatchOp>(opcode)) {
    case GLBatchOp::Rotate:
        c2d.rotate(f(1));
        break;
    case GLBatchOp::Scale:
        c2d.scale(f(1), f(2));
        break;
    case GLBatchOp::Translate:
        c2d.translate(f(1), f(2));
        break;
    case GLBatchOp::Transform:
        c2d.transform(f(1), f(2), f(3), f(4), f(5), f(6));
        break;
    case GLBatchOp::SetTransform:
        c2d.setTransform(f(1), f(2), f(3), f(4), f(5), f(6));
        break;
    case GLBatchOp::Save:
        c2d.save();
        break;
    case GLBatchOp::Restore:
        c2d.restore();
        break;
    case GLBatchOp::BeginPath:
        c2d.beginPath();
        break;
    case GLBatchOp::ClosePath:
        c2d.closePath();
        break;
    case GLBatchOp::MoveTo:
        c2d.moveTo(f(1), f(2));
        break;
    case GLBatchOp::LineTo:
        c2d.lineTo(f(1), f(2));
        break;
    case GLBatchOp::Fill:
        c2d.fill();
        break;
    case GLBatchOp::Stroke:
        c2d.stroke();
        break;
    case GLBatchOp::BezierCurveTo:
        c2d.bezierCurveTo(f(1), f(2), f(3), f(4), f(5), f(6));
        break;
    case GLBatchOp::QuadraticCurveTo:
        c2d.quadraticCurveTo(f(1), f(2), f(3), f(4));
        break;
    case GLBatchOp::NativeArc:
        // Only the word 1 counts as true; 0, 2 and 0xFF all count as false.
        c2d.arc(f(1), f(2), f(3), f(4), f(5), u(6) == 1);
        break;
    case GLBatchOp::NativeSetFontPath:
        c2d.setFontPath(text);
        break;
    case GLBatchOp::NativeSetTextBaseline:
        c2d.setTextBaseline(text);
        break;
    case GLBatchOp::NativeSetTextAlign:
        c2d.setTextAlign(text);
        break;
    case GLBatchOp::NativeDrawImage: {
        // The count was read before to find the command's length; the stream may be shared
        // memory that changed since, so the arguments read must still lie inside it.
        const uint32_t n = u(1);
        // Word 1 counts the image id plus the numbers after it. For example, n = 9 needs words
        // at+2 through at+10, so at + 11 must not exceed count. Counts above 9 are dropped.
        if (n > 9 || at + 2 + n > s.count)
            break;
        Image* image = imageOf(u(2));
        // Counts of 3, 5 and 9 pick one of the three drawImage forms. Any other count up to 9
        // draws nothing.
        if (n == 3)
            c2d.drawImage(image, f(3), f(4));
        else if (n == 5)
            c2d.drawImage(image, f(3), f(4), f(5), f(6));
        else if (n == 9)
            c2d.drawImage(image, f(3), f(4), f(5), f(6), f(7), f(8), f(9), f(10));
        break;
    }
    case GLBatchOp::NativeSetGlobalAlpha:
        c2d.setGlobalAlpha(f(1));
        break;
    case GLBatchOp::NativeSetFillStyle:
        // The fill colour is a whole word, passed on unchanged, as is the stroke colour below.
        c2d.setFillColor(u(1));
        break;
    case GLBatchOp::NativeSetLineWidth:
        // A float: widths below 1 are common and must not turn into 0.
        c2d.setLineWidth(f(1));
        break;
    case GLBatchOp::NativeSetLineCap:
        c2d.setLineCap(i(1));
        break;
    case GLBatchOp::NativeSetStrokeStyle:
        c2d.setStrokeColor(u(1));
        break;
    case GLBatchOp::NativeSetFontInfo:
        // Word 1 is a float size, and words 2 and 3 are flags that are true only when they equal
        // 1.
        c2d.setFontInfo(f(1), u(2) == 1, u(3) == 1);
        break;
    case GLBatchOp::ClearRect:
        // ClearRect reads its four words as integers, while FillRect and Rect read theirs as
        // floats.
        c2d.clearRect(i(1), i(2), i(3), i(4));
        break;
    case GLBatchOp::Clip:
        c2d.clip();
        break;
    case GLBatchOp::FillRect:
        c2d.fillRect(f(1), f(2), f(3), f(4));
        break;
    case GLBatchOp::Rect:
        c2d.rect(f(1), f(2), f(3), f(4));
        break;
    case GLBatchOp::StrokeText:
        c2d.strokeText(text, f(1), f(2));
        break;
    case GLBatchOp::FillText:
        c2d.fillText(text, f(1), f(2));
        break;
    case GLBatchOp::SetCanvasWidth2d:
        // A side outside 1 through kMaxDimension is dropped without a log.
        if (isCanvasSide(i(1)))
            c2d.setWidth(i(1));
        break;
    case GLBatchOp::SetCanvasHeight2d:
        if (isCanvasSide(i(1)))
            c2d.setHeight(i(1));
        break;
    default:
        // 3009 and 3010 have no action.
        break;
    }
}

} // namespace vesko
