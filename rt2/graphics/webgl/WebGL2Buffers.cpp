// WebGL 2's buffers: indexed bindings (uniform and transform feedback buffers), copies between
// buffers, reading a buffer back; and uniform blocks.

#include <algorithm>
#include <cstring>

#include "platform/gl/GLApi.h"
#include "rt2/graphics/gl/GLState.h"
#include "rt2/graphics/webgl/WebGL2RenderingContext.h"

namespace vesko {

namespace {

// The script null that every failed query and refused call below returns.
ScriptValue nullValue()
{
    return ScriptValue::fromObject(nullptr);
}

} // namespace

// Maps an indexed target to its list of slots, or null for any other target (callers report
// GL_INVALID_ENUM). The list is sized on first use from GL's limit for that target, so later index
// checks compare against the driver's count.
std::vector<WebGL2RenderingContext::IndexedBinding>* WebGL2RenderingContext::indexedBindings(GLenum target)
{
    GLenum limit = 0;
    std::vector<IndexedBinding>* bindings = nullptr;
    if (target == GL_UNIFORM_BUFFER) {
        limit = GL_MAX_UNIFORM_BUFFER_BINDINGS;
        bindings = &m_uniformBindings;
    } else if (target == GL_TRANSFORM_FEEDBACK_BUFFER) {
        limit = GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_ATTRIBS;
        bindings = &m_feedbackBindings;
    } else {
        return nullptr;
    }
    // A driver count of 0 leaves the list empty, so the query runs again on the next call and
    // every index is out of range.
    if (bindings->empty()) {
        GLint count = 0;
        platform::glApi.getIntegerv(limit, &count);
        bindings->resize(static_cast<size_t>(std::max(count, 0)));
    }
    return bindings;
}

// Clears every uniform and transform feedback slot holding `buffer`; resetting the whole record
// also drops its offset and size. The generic slots and GL's own bindings are left as they are.
void WebGL2RenderingContext::forgetIndexedBuffer(WebGLBuffer* buffer)
{
    for (auto* bindings : { &m_uniformBindings, &m_feedbackBindings })
        for (IndexedBinding& binding : *bindings)
            if (binding.buffer.get() == buffer)
                binding = {};
}

// A null buffer never matches, even though empty slots hold null.
bool WebGL2RenderingContext::boundForFeedback(const WebGLBuffer* buffer) const
{
    for (const IndexedBinding& binding : m_feedbackBindings)
        if (buffer && binding.buffer.get() == buffer)
            return true;
    return false;
}

// Callers pass only non-null buffers, since null would match every empty slot here. Slot 5 is the
// generic uniform binding set by bindBufferRange. Enabled vertex attributes count only when
// `withAttributes`, which draws ask for and single buffer calls do not.
bool WebGL2RenderingContext::boundOtherThanFeedback(const WebGLBuffer* buffer, bool withAttributes) const
{
    if (m_arrayBuffer.get() == buffer || m_elementArrayBuffer.get() == buffer)
        return true;
    // Transform feedback's generic point (4) is no part of the object and is never written.
    for (int slot : { 0, 1, 2, 3, 5 })
        if (m_otherBuffers[slot].get() == buffer)
            return true;
    for (const IndexedBinding& binding : m_uniformBindings)
        if (binding.buffer.get() == buffer)
            return true;
    if (withAttributes)
        for (const VertexAttribRecord& attrib : m_vertexAttribs)
            if (attrib.enabled && attrib.buffer.get() == buffer)
                return true;
    return false;
}

// https://registry.khronos.org/webgl/specs/latest/2.0/#5.1: a buffer bound for transform
// feedback and elsewhere at once is read and written by no call.
bool WebGL2RenderingContext::checkFeedbackConflict(const char* call, const WebGLBuffer* buffer)
{
    // True means no conflict: no buffer, a buffer not bound for feedback, or one bound only for
    // feedback.
    if (!buffer || !boundForFeedback(buffer) || !boundOtherThanFeedback(buffer, false))
        return true;
    reportError(call, GL_INVALID_OPERATION, "the buffer is bound for transform feedback and another target");
    return false;
}

bool WebGL2RenderingContext::checkFeedbackBuffers(const char* call)
{
    // A paused transform feedback still holds its buffers but writes nothing, so only the read
    // checks below apply to it.
    const bool capturing = m_feedbackActive && !m_feedbackPaused;
    // The first feedback buffer that conflicts is reported and ends the check; empty slots are
    // skipped.
    for (const IndexedBinding& binding : m_feedbackBindings) {
        const WebGLBuffer* buffer = binding.buffer.get();
        if (!buffer)
            continue;
        // A draw reads the enabled attributes' and the uniform blocks' buffers whether it
        // captures or not; while it captures, no other binding may hold the buffer either.
        bool read = false;
        for (const VertexAttribRecord& attrib : m_vertexAttribs)
            read = read || (attrib.enabled && attrib.buffer.get() == buffer);
        for (const IndexedBinding& uniform : m_uniformBindings)
            read = read || uniform.buffer.get() == buffer;
        // A buffer read by the draw is refused whether or not feedback captures; any other binding
        // of it (vertex attributes included) matters only while capturing.
        if (read || (capturing && boundOtherThanFeedback(buffer, true))) {
            reportError(
                call, GL_INVALID_OPERATION, "a buffer transform feedback writes is bound for the draw");
            return false;
        }
    }
    return true;
}

// https://registry.khronos.org/webgl/specs/latest/2.0/#5.26: a draw whose program reads a
// uniform block without a buffer at its binding point, or with fewer bytes there than the
// block's data size, is refused (GL would read past the buffer's store).
bool WebGL2RenderingContext::checkUniformBuffers(const char* call)
{
    // With no current program there are no uniform blocks to back.
    const WebGLProgram* program = m_currentProgram.get();
    if (!program)
        return true;
    for (const WebGLProgram::UniformBlock& block : program->uniformBlocks()) {
        // A block binding at or past the slot count counts as unbound, as does every block when
        // the slot list was never sized.
        const WebGLBuffer* buffer = block.binding < m_uniformBindings.size()
            ? m_uniformBindings[block.binding].buffer.get()
            : nullptr;
        if (!buffer) {
            reportError(call, GL_INVALID_OPERATION, "no buffer is bound for a uniform block");
            return false;
        }
        const IndexedBinding& binding = m_uniformBindings[block.binding];
        // The bytes the block can reach: the buffer's size less the offset, capped by a range's
        // size (base bindings store -1 and take the whole buffer). A 256-byte buffer bound at
        // offset 64 with size 128 gives 128, so a 160-byte block is refused; bound as base it
        // gives 256.
        int64_t available = buffer->byteSize() - binding.offset;
        if (binding.size >= 0)
            available = std::min(available, binding.size);
        if (available < block.dataSize) {
            reportError(call, GL_INVALID_OPERATION, "a uniform block's buffer is too small");
            return false;
        }
    }
    return true;
}

// A size of -1 marks the whole buffer; bindBufferRange turns it into offset 0 and GL's base
// binding.
void WebGL2RenderingContext::bindBufferBase(GLenum target, GLuint index, WebGLBuffer* buffer)
{
    bindBufferRange(target, index, buffer, 0, -1);
}

// OpenGL ES 3.0's glBindBufferRange with WebGL 2's checks: a size of -1 stands for
// bindBufferBase (the whole buffer, whatever its size becomes).
void WebGL2RenderingContext::bindBufferRange(
    GLenum target, GLuint index, WebGLBuffer* buffer, int64_t offset, int64_t size)
{
    // The size's sign picks the name errors report, since both entry points share this body.
    const char* call = size < 0 ? "bindBufferBase" : "bindBufferRange";
    // When begin or checkOwner fails, the call ends here without an error of its own.
    if (!begin() || !checkOwner(call, buffer))
        return;
    // A null buffer is allowed and clears the slot.
    if (buffer && buffer->isDeleted()) {
        reportError(call, GL_INVALID_OPERATION, "buffer deleted");
        return;
    }
    std::vector<IndexedBinding>* bindings = indexedBindings(target);
    if (!bindings) {
        reportError(call, GL_INVALID_ENUM, "invalid target");
        return;
    }
    // The slot count is GL's limit as indexedBindings read it.
    if (index >= bindings->size()) {
        reportError(call, GL_INVALID_VALUE, "index out of range");
        return;
    }
    // Only m_feedbackActive is tested, so feedback bindings stay fixed while paused too.
    if (target == GL_TRANSFORM_FEEDBACK_BUFFER && m_feedbackActive) {
        reportError(call, GL_INVALID_OPERATION, "transform feedback is active");
        return;
    }
    if (buffer && !takesBuffer(target, buffer)) {
        reportError(call, GL_INVALID_OPERATION, "buffer already bound to another target");
        return;
    }
    // Offset and size are checked only for ranges; a null buffer may come with size 0.
    if (size >= 0) {
        if (offset < 0 || (buffer && size == 0)) {
            reportError(call, GL_INVALID_VALUE, "offset < 0 or size <= 0");
            return;
        }
        // Transform feedback offsets need a multiple of 4. The uniform alignment is asked of GL
        // once and kept, 0 meaning not yet asked: with an alignment of 256, offset 512 passes and
        // offset 128 is refused.
        GLint alignment = 4;
        if (target == GL_UNIFORM_BUFFER) {
            if (m_uniformOffsetAlignment == 0)
                platform::glApi.getIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &m_uniformOffsetAlignment);
            alignment = m_uniformOffsetAlignment;
        }
        if (alignment > 0 && offset % alignment != 0) {
            reportError(call, GL_INVALID_VALUE, "offset not aligned");
            return;
        }
    }
    // The record is what checkUniformBuffers and getIndexedParameter read back: a base binding
    // keeps offset 0 and size -1.
    IndexedBinding& binding = (*bindings)[index];
    binding.buffer.reset(buffer);
    binding.offset = size < 0 ? 0 : offset;
    binding.size = size < 0 ? -1 : size;
    // The generic binding follows, as GL's does.
    m_otherBuffers[target == GL_UNIFORM_BUFFER ? 5 : 4].reset(buffer);
    const GLuint name = buffer ? buffer->name() : 0;
    // A uniform block's new range is a change of the program's uniforms for GL's rasteriser
    // (it copies the draw's constants again), so draws that follow it are bounded the same way.
    if (target == GL_UNIFORM_BUFFER)
        GLState::noteUniformChange();
    // Base bindings and clearing a slot (a null buffer) both go through glBindBufferBase, so GL
    // never sees a range on name 0.
    if (size < 0 || !buffer)
        platform::glApi.bindBufferBase(target, index, name);
    else
        platform::glApi.bindBufferRange(
            target, index, name, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size));
}

// Buffer binding queries read the records kept here; blend and colour mask queries go to
// getDrawBufferParameter.
ScriptValue WebGL2RenderingContext::getIndexedParameter(GLenum target, GLuint index)
{
    if (!begin())
        return nullValue();
    GLenum bindingTarget = 0;
    switch (target) {
    case GL_UNIFORM_BUFFER_BINDING:
    case GL_UNIFORM_BUFFER_START:
    case GL_UNIFORM_BUFFER_SIZE:
        bindingTarget = GL_UNIFORM_BUFFER;
        break;
    case GL_TRANSFORM_FEEDBACK_BUFFER_BINDING:
    case GL_TRANSFORM_FEEDBACK_BUFFER_START:
    case GL_TRANSFORM_FEEDBACK_BUFFER_SIZE:
        bindingTarget = GL_TRANSFORM_FEEDBACK_BUFFER;
        break;
    case GL_BLEND_EQUATION_RGB:
    case GL_BLEND_EQUATION_ALPHA:
    case GL_BLEND_SRC_RGB:
    case GL_BLEND_DST_RGB:
    case GL_BLEND_SRC_ALPHA:
    case GL_BLEND_DST_ALPHA:
    case GL_COLOR_WRITEMASK:
        return getDrawBufferParameter(target, index);
    default:
        reportError("getIndexedParameter", GL_INVALID_ENUM, "invalid target");
        return nullValue();
    }
    // Each binding target reaching here has a list, so a failure here is only an index at or past
    // its size.
    std::vector<IndexedBinding>* bindings = indexedBindings(bindingTarget);
    if (!bindings || index >= bindings->size()) {
        reportError("getIndexedParameter", GL_INVALID_VALUE, "index out of range");
        return nullValue();
    }
    const IndexedBinding& binding = (*bindings)[index];
    switch (target) {
    case GL_UNIFORM_BUFFER_BINDING:
    case GL_TRANSFORM_FEEDBACK_BUFFER_BINDING:
        return ScriptValue::fromObject(binding.buffer.get());
    case GL_UNIFORM_BUFFER_START:
    case GL_TRANSFORM_FEEDBACK_BUFFER_START:
        return ScriptValue::fromNumber(static_cast<double>(binding.offset));
    default:
        // SIZE for a base binding (stored as -1) reads as 0, as START does from its stored offset
        // 0.
        return ScriptValue::fromNumber(static_cast<double>(binding.size < 0 ? 0 : binding.size));
    }
}

// https://registry.khronos.org/webgl/specs/latest/2.0/#3.7.3: both ranges inside their
// buffers, no overlap within one buffer, and element data only from element data.
void WebGL2RenderingContext::copyBufferSubData(
    GLenum readTarget, GLenum writeTarget, int64_t readOffset, int64_t writeOffset, int64_t size)
{
    if (!begin())
        return;
    // Each target is looked up before its slot is checked, and the call ends when bufferSlot finds
    // none.
    WebGLBuffer* source = boundBuffer("copyBufferSubData", readTarget);
    if (!bufferSlot(readTarget))
        return;
    WebGLBuffer* destination = boundBuffer("copyBufferSubData", writeTarget);
    if (!bufferSlot(writeTarget))
        return;
    if (!source || !destination) {
        reportError("copyBufferSubData", GL_INVALID_OPERATION, "no buffer bound");
        return;
    }
    if (!checkFeedbackConflict("copyBufferSubData", source)
        || !checkFeedbackConflict("copyBufferSubData", destination))
        return;
    // Each range is tested as offset > byteSize - size, so offset plus size is never computed. In
    // a 100-byte buffer with size 40, offset 60 passes and 61 is refused; a size above the byte
    // size makes the right side negative and refuses every offset.
    if (readOffset < 0 || writeOffset < 0 || size < 0 || readOffset > source->byteSize() - size
        || writeOffset > destination->byteSize() - size) {
        reportError("copyBufferSubData", GL_INVALID_VALUE, "range outside a buffer");
        return;
    }
    // Within one buffer the two half-open ranges must not meet: offsets 0 and 16 with size 16
    // pass, with size 17 they overlap. A size of 0 never overlaps.
    if (source == destination && !(readOffset + size <= writeOffset || writeOffset + size <= readOffset)) {
        reportError("copyBufferSubData", GL_INVALID_VALUE, "overlapping ranges");
        return;
    }
    // Both sides must be element buffers or neither, so kept indices come only from kept indices.
    if ((source->target() == WebGLBuffer::Target::ElementArray)
        != (destination->target() == WebGLBuffer::Target::ElementArray)) {
        reportError("copyBufferSubData", GL_INVALID_OPERATION, "element and other data mixed");
        return;
    }
    platform::glApi.copyBufferSubData(readTarget, writeTarget, static_cast<GLintptr>(readOffset),
        static_cast<GLintptr>(writeOffset), static_cast<GLsizeiptr>(size));
    // The indices kept for draw checks follow the copy.
    if (destination->target() == WebGLBuffer::Target::ElementArray && size > 0) {
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        if (source->copyIndices(static_cast<size_t>(readOffset), bytes.data(), bytes.size()))
            destination->setSubData(static_cast<size_t>(writeOffset), bytes.data(), bytes.size());
    }
}

void WebGL2RenderingContext::getBufferSubData(
    GLenum target, int64_t offset, void* destination, size_t byteLength)
{
    if (!begin())
        return;
    WebGLBuffer* buffer = boundBuffer("getBufferSubData", target);
    if (!bufferSlot(target))
        return;
    if (!buffer) {
        reportError("getBufferSubData", GL_INVALID_OPERATION, "no buffer bound");
        return;
    }
    // While transform feedback is active, paused or not, its buffer target cannot be read.
    if (target == GL_TRANSFORM_FEEDBACK_BUFFER && m_feedbackActive) {
        reportError("getBufferSubData", GL_INVALID_OPERATION, "transform feedback is active");
        return;
    }
    if (!checkFeedbackConflict("getBufferSubData", buffer))
        return;
    // An offset below 0 is refused before the empty-length case below, so it is an error even with
    // nothing to read.
    if (offset < 0) {
        reportError("getBufferSubData", GL_INVALID_VALUE, "negative offset");
        return;
    }
    // AD-HOC: nothing to read is no error wherever it starts, as in Chromium.
    if (!byteLength)
        return;
    // The first test keeps the cast to int64_t from going negative; the second avoids adding
    // offset and length. In a 64-byte buffer, 16 bytes from offset 48 pass and from 49 are
    // refused.
    if (static_cast<uint64_t>(byteLength) > static_cast<uint64_t>(buffer->byteSize())
        || offset > buffer->byteSize() - static_cast<int64_t>(byteLength)) {
        reportError("getBufferSubData", GL_INVALID_VALUE, "range outside the buffer");
        return;
    }
    // The range is mapped for reading, copied into the caller's memory and unmapped; a failed map
    // is reported as GL_OUT_OF_MEMORY and copies nothing.
    void* mapped = platform::glApi.mapBufferRange(
        target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(byteLength), GL_MAP_READ_BIT);
    if (!mapped) {
        reportError("getBufferSubData", GL_OUT_OF_MEMORY, "buffer could not be read");
        return;
    }
    std::memcpy(destination, mapped, byteLength);
    platform::glApi.unmapBuffer(target);
}

// ---- Uniform blocks ----

bool WebGL2RenderingContext::checkProgram(const char* call, WebGLProgram* program)
{
    // A program passes only when non-null and holding a GL name; begin or checkOwner failing
    // returns false with no error here.
    if (!begin() || !checkOwner(call, program))
        return false;
    if (!program || !program->name()) {
        reportError(call, GL_INVALID_VALUE, "no program");
        return false;
    }
    return true;
}

GLuint WebGL2RenderingContext::getUniformBlockIndex(WebGLProgram* program, const std::string& name)
{
    if (!checkProgram("getUniformBlockIndex", program))
        return GL_INVALID_INDEX;
    // GL_INVALID_INDEX is also the answer when the program check fails.
    return platform::glApi.getUniformBlockIndex(program->name(), name.c_str());
}

void WebGL2RenderingContext::uniformBlockBinding(WebGLProgram* program, GLuint blockIndex, GLuint binding)
{
    if (!checkProgram("uniformBlockBinding", program))
        return;
    // The block binding is set in GL first, then read back rather than copied from the arguments.
    platform::glApi.uniformBlockBinding(program->name(), blockIndex, binding);
    // GL leaves the binding as it was when it refuses the call.
    if (blockIndex < program->uniformBlocks().size()) {
        GLint bound = 0;
        platform::glApi.getActiveUniformBlockiv(
            program->name(), blockIndex, GL_UNIFORM_BLOCK_BINDING, &bound);
        program->setUniformBlockBinding(blockIndex, static_cast<GLuint>(bound));
    }
}

ScriptValue WebGL2RenderingContext::getActiveUniformBlockParameter(
    WebGLProgram* program, GLuint blockIndex, GLenum pname)
{
    if (!checkProgram("getActiveUniformBlockParameter", program))
        return nullValue();
    // Plain counts and the binding return numbers, the two stage flags booleans and the index list
    // an array.
    switch (pname) {
    case GL_UNIFORM_BLOCK_BINDING:
    case GL_UNIFORM_BLOCK_DATA_SIZE:
    case GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS: {
        GLint value = 0;
        platform::glApi.getActiveUniformBlockiv(program->name(), blockIndex, pname, &value);
        return ScriptValue::fromNumber(value);
    }
    case GL_UNIFORM_BLOCK_REFERENCED_BY_VERTEX_SHADER:
    case GL_UNIFORM_BLOCK_REFERENCED_BY_FRAGMENT_SHADER: {
        GLint value = 0;
        platform::glApi.getActiveUniformBlockiv(program->name(), blockIndex, pname, &value);
        return ScriptValue::fromBool(value != 0);
    }
    // The count is asked first so the index array can be sized; an invalid block index shows up as
    // a GL error after that query.
    case GL_UNIFORM_BLOCK_ACTIVE_UNIFORM_INDICES: {
        GLint count = 0;
        platform::glApi.getActiveUniformBlockiv(
            program->name(), blockIndex, GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS, &count);
        if (platform::glApi.getError() != GL_NO_ERROR) {
            reportError("getActiveUniformBlockParameter", GL_INVALID_VALUE, "invalid block index");
            return nullValue();
        }
        std::vector<GLint> indices(static_cast<size_t>(std::max(count, 0)));
        if (count > 0)
            platform::glApi.getActiveUniformBlockiv(program->name(), blockIndex, pname, indices.data());
        // GL's uniform indices become the indices the script side uses, as getActiveUniforms maps
        // them back.
        for (GLint& index : indices)
            index = static_cast<GLint>(program->uniformIndexForScript(static_cast<GLuint>(index)));
        ScriptValue value = ScriptValue::fromTypedArray(
            ScriptValue::Uint32Array, indices.data(), indices.size() * sizeof(GLint));
        // The element count goes with the byte data so the script side can size its array.
        value.count = static_cast<uint32_t>(indices.size());
        return value;
    }
    default:
        reportError("getActiveUniformBlockParameter", GL_INVALID_ENUM, "invalid parameter name");
        return nullValue();
    }
}

ScriptValue WebGL2RenderingContext::getActiveUniformBlockName(WebGLProgram* program, GLuint blockIndex)
{
    if (!checkProgram("getActiveUniformBlockName", program))
        return nullValue();
    // A program that is not linked has no active blocks, so the name query is refused before
    // reaching GL.
    if (!program->isLinked()) {
        reportError("getActiveUniformBlockName", GL_INVALID_OPERATION, "program not linked");
        return nullValue();
    }
    GLint length = 0;
    platform::glApi.getActiveUniformBlockiv(
        program->name(), blockIndex, GL_UNIFORM_BLOCK_NAME_LENGTH, &length);
    // The length GL reports counts the terminating null and `written` does not: a block named
    // "Lights" gives 7 and 6, and the resize trims the null.
    if (platform::glApi.getError() != GL_NO_ERROR || length <= 0) {
        reportError("getActiveUniformBlockName", GL_INVALID_VALUE, "invalid block index");
        return nullValue();
    }
    std::string name(static_cast<size_t>(length), '\0');
    GLsizei written = 0;
    platform::glApi.getActiveUniformBlockName(program->name(), blockIndex, length, &written, name.data());
    name.resize(static_cast<size_t>(std::max(written, 0)));
    return ScriptValue::fromString(name);
}

ScriptValue WebGL2RenderingContext::getUniformIndices(
    WebGLProgram* program, const std::vector<std::string>& names)
{
    if (!checkProgram("getUniformIndices", program))
        return nullValue();
    if (!program->isLinked()) {
        reportError("getUniformIndices", GL_INVALID_OPERATION, "program not linked");
        return nullValue();
    }
    // The pointers stay valid only while `names` lives, which covers the GL call.
    std::vector<const GLchar*> pointers;
    pointers.reserve(names.size());
    for (const std::string& name : names)
        pointers.push_back(name.c_str());
    // Every entry starts as GL_INVALID_INDEX, so an empty list returns an empty array without
    // calling GL.
    std::vector<GLuint> indices(names.size(), GL_INVALID_INDEX);
    if (!names.empty())
        platform::glApi.getUniformIndices(
            program->name(), static_cast<GLsizei>(names.size()), pointers.data(), indices.data());
    // A subscripted name finds only the first element of an array, as the uniform lists it
    // ("a[0]"): the driver also finds "scalar[0]" and later elements.
    for (size_t i = 0; i < names.size(); ++i) {
        // Only found names ending in "]" are checked against GL's listed name. "a[0]" listed as
        // "a[0]" is kept; "a[2]" or "scalar[0]", listed as "a[0]" and "scalar", become
        // GL_INVALID_INDEX.
        if (indices[i] == GL_INVALID_INDEX || names[i].empty() || names[i].back() != ']')
            continue;
        // A listed name longer than this buffer comes back cut short and so compares unequal.
        GLchar listed[512] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        platform::glApi.getActiveUniform(
            program->name(), indices[i], sizeof(listed), &length, &size, &type, listed);
        if (names[i] != std::string(listed, static_cast<size_t>(std::max(length, 0))))
            indices[i] = GL_INVALID_INDEX;
    }
    for (GLuint& index : indices)
        index = program->uniformIndexForScript(index);
    // A plain array of numbers: GL_INVALID_INDEX reads as 4294967295, as in browsers.
    ScriptValue value = ScriptValue::fromTypedArray(
        ScriptValue::Uint32Array, indices.data(), indices.size() * sizeof(GLuint));
    value.count = static_cast<uint32_t>(indices.size());
    return value;
}

ScriptValue WebGL2RenderingContext::getActiveUniforms(
    WebGLProgram* program, const std::vector<GLuint>& indices, GLenum pname)
{
    if (!checkProgram("getActiveUniforms", program))
        return nullValue();
    switch (pname) {
    case GL_UNIFORM_TYPE:
    case GL_UNIFORM_SIZE:
    case GL_UNIFORM_BLOCK_INDEX:
    case GL_UNIFORM_OFFSET:
    case GL_UNIFORM_ARRAY_STRIDE:
    case GL_UNIFORM_MATRIX_STRIDE:
    case GL_UNIFORM_IS_ROW_MAJOR:
        break;
    default:
        reportError("getActiveUniforms", GL_INVALID_ENUM, "invalid parameter name");
        return nullValue();
    }
    // Indices arrive as script indices: each is checked against the active count, then turned into
    // GL's index with uniformIndexForGL.
    const GLint active = getProgramParameter(program, GL_ACTIVE_UNIFORMS);
    std::vector<GLuint> glIndices;
    glIndices.reserve(indices.size());
    for (GLuint index : indices) {
        // One index out of range refuses the whole call, and GL is never asked.
        if (index >= static_cast<GLuint>(std::max(active, 0))) {
            reportError("getActiveUniforms", GL_INVALID_VALUE, "index out of range");
            return nullValue();
        }
        glIndices.push_back(program->uniformIndexForGL(index));
    }
    std::vector<GLint> values(indices.size());
    if (!indices.empty())
        platform::glApi.getActiveUniformsiv(
            program->name(), static_cast<GLsizei>(glIndices.size()), glIndices.data(), pname, values.data());
    // GL gives row-major as integers; each is narrowed to a byte for the script side.
    if (pname == GL_UNIFORM_IS_ROW_MAJOR) {
        // An array of booleans: the script side turns the bytes into them.
        std::vector<uint8_t> flags(values.begin(), values.end());
        ScriptValue value = ScriptValue::fromTypedArray(ScriptValue::Uint8Array, flags.data(), flags.size());
        value.count = static_cast<uint32_t>(flags.size());
        return value;
    }
    // Types are enums and go out unsigned; the other values can be -1 (a uniform outside any
    // block) and so go out signed.
    ScriptValue value = ScriptValue::fromTypedArray(
        pname == GL_UNIFORM_TYPE ? ScriptValue::Uint32Array : ScriptValue::Int32Array, values.data(),
        values.size() * sizeof(GLint));
    value.count = static_cast<uint32_t>(values.size());
    return value;
}

} // namespace vesko
