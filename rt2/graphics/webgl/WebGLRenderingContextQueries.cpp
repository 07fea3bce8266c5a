// The WebGL context's queries as scripts see them (numbers, booleans, objects, typed arrays or
// null), the texture-upload checks, and the shader sources GL compiles.

#include <cstring>
#include <string>
#include <vector>

#include "platform/gl/GLApi.h"
#include "rt2/graphics/webgl/WebGL2Objects.h"
#include "rt2/graphics/webgl/WebGLExtensionRegistry.h"
#include "rt2/graphics/webgl/WebGLRenderingContext.h"
#include "rt2/graphics/webgl/WebGLTextureBindings.h"

namespace vesko {

namespace {

ScriptValue nullValue()
{
    return ScriptValue::fromObject(nullptr);
}

// Wraps `count` four-byte elements as a typed array, so the byte length is count * 4; a mat4's 16
// floats give 64 bytes. Each array type `shapeOf` names has four-byte elements. `count` is also
// stored on the value, so the script sees elements rather than bytes.
ScriptValue typedArray(uint32_t type, const void* values, uint32_t count)
{
    ScriptValue v = ScriptValue::fromTypedArray(type, values, count * 4);
    v.count = count;
    return v;
}

// Components of a uniform of `type`, and whether they are read as floats.
struct UniformShape {
    // Scalars and vectors count their elements; matrices count every cell, so a mat2 gives 4 and a
    // mat3x4 gives 12. Zero means the type is not handled here.
    int components { 0 };
    bool isFloat { false };
    // Zero means the value goes back to the script as a plain number or boolean rather than a
    // typed array.
    uint32_t arrayType { 0 };
    // Read as unsigned integers (WebGL 2's uint and uvec types).
    bool isUnsigned { false };
};

// Maps a GL uniform type to how `getUniform` reads and returns it. Matrices become flat
// Float32Arrays, and int and bool vectors become Int32Arrays. Sampler types read as a single int,
// which is the texture unit the sampler uses.
UniformShape shapeOf(GLenum type)
{
    switch (type) {
    case GL_FLOAT:
        return { 1, true, 0 };
    case GL_FLOAT_VEC2:
        return { 2, true, ScriptValue::Float32Array };
    case GL_FLOAT_VEC3:
        return { 3, true, ScriptValue::Float32Array };
    case GL_FLOAT_VEC4:
    case GL_FLOAT_MAT2:
        return { 4, true, ScriptValue::Float32Array };
    case GL_FLOAT_MAT3:
        return { 9, true, ScriptValue::Float32Array };
    case GL_FLOAT_MAT4:
        return { 16, true, ScriptValue::Float32Array };
    // The types only GLSL ES 3.00 (WebGL 2) declares.
    case GL_FLOAT_MAT2x3:
    case GL_FLOAT_MAT3x2:
        return { 6, true, ScriptValue::Float32Array };
    case GL_FLOAT_MAT2x4:
    case GL_FLOAT_MAT4x2:
        return { 8, true, ScriptValue::Float32Array };
    case GL_FLOAT_MAT3x4:
    case GL_FLOAT_MAT4x3:
        return { 12, true, ScriptValue::Float32Array };
    case GL_UNSIGNED_INT:
        return { 1, false, 0, true };
    case GL_UNSIGNED_INT_VEC2:
        return { 2, false, ScriptValue::Uint32Array, true };
    case GL_UNSIGNED_INT_VEC3:
        return { 3, false, ScriptValue::Uint32Array, true };
    case GL_UNSIGNED_INT_VEC4:
        return { 4, false, ScriptValue::Uint32Array, true };
    case GL_SAMPLER_3D:
    case GL_SAMPLER_2D_SHADOW:
    case GL_SAMPLER_2D_ARRAY:
    case GL_SAMPLER_2D_ARRAY_SHADOW:
    case GL_SAMPLER_CUBE_SHADOW:
    case GL_INT_SAMPLER_2D:
    case GL_INT_SAMPLER_3D:
    case GL_INT_SAMPLER_CUBE:
    case GL_INT_SAMPLER_2D_ARRAY:
    case GL_UNSIGNED_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_3D:
    case GL_UNSIGNED_INT_SAMPLER_CUBE:
    case GL_UNSIGNED_INT_SAMPLER_2D_ARRAY:
    case GL_INT:
    case GL_BOOL:
    case GL_SAMPLER_2D:
    case GL_SAMPLER_CUBE:
        // Every sampler type, scalar int and scalar bool is read through the integer path as one
        // value; `getUniform` then turns GL_BOOL alone into a boolean.
        return { 1, false, 0 };
    case GL_INT_VEC2:
    case GL_BOOL_VEC2:
        return { 2, false, ScriptValue::Int32Array };
    case GL_INT_VEC3:
    case GL_BOOL_VEC3:
        return { 3, false, ScriptValue::Int32Array };
    case GL_INT_VEC4:
    case GL_BOOL_VEC4:
        return { 4, false, ScriptValue::Int32Array };
    default:
        // An unlisted type yields zero components, which `getUniform` reports as there being no
        // uniform at that location.
        return {};
    }
}

} // namespace

// ---- Compressed formats ----

std::vector<GLenum> WebGLRenderingContext::enabledCompressedFormats() const
{
    // Each enabled extension appends its formats in the order of the checks below, so the list
    // depends only on which extensions are on; with none enabled it is empty.
    std::vector<GLenum> formats;
    if (extensionEnabled(WebGLExtensionRegistry::kCompressedTextureS3TC)) {
        for (GLenum format : { 0x83F0u, 0x83F1u, 0x83F2u, 0x83F3u })
            formats.push_back(format);
    }
    if (extensionEnabled(WebGLExtensionRegistry::kCompressedTextureETC1))
        formats.push_back(0x8D64);
    if (extensionEnabled(WebGLExtensionRegistry::kCompressedTexturePVRTC)) {
        for (GLenum format : { 0x8C00u, 0x8C01u, 0x8C02u, 0x8C03u })
            formats.push_back(format);
    }
    if (extensionEnabled(WebGLExtensionRegistry::kCompressedTextureRGTC)) {
        for (GLenum format : { 0x8DBBu, 0x8DBCu, 0x8DBDu, 0x8DBEu })
            formats.push_back(format);
    }
    if (extensionEnabled(WebGLExtensionRegistry::kCompressedTextureBPTC)) {
        for (GLenum format : { 0x8E8Cu, 0x8E8Du, 0x8E8Eu, 0x8E8Fu })
            formats.push_back(format);
    }
    if (extensionEnabled(WebGLExtensionRegistry::kCompressedTextureETC)) {
        // Takes every enum from the first ETC2/EAC format to the last one, relying on GL numbering
        // that group contiguously.
        for (GLenum format = GL_COMPRESSED_R11_EAC; format <= GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC; ++format)
            formats.push_back(format);
    }
    // ASTC's 14 block sizes, in RGBA (0x93B0 on) and in sRGB (0x93D0 on).
    if (extensionEnabled(WebGLExtensionRegistry::kCompressedTextureASTC)) {
        // `format` here is an offset from 0 to 13, not an enum; offset 13 pushes 0x93BD and
        // 0x93DD, the top ends of the ranges `compressedBlock` accepts.
        for (GLenum format = 0; format < 14; ++format) {
            formats.push_back(0x93B0 + format);
            formats.push_back(0x93D0 + format);
        }
    }
    if (extensionEnabled(WebGLExtensionRegistry::kCompressedTextureS3TCsRGB)) {
        for (GLenum format : { 0x8C4Cu, 0x8C4Du, 0x8C4Eu, 0x8C4Fu })
            formats.push_back(format);
    }
    return formats;
}

// Returns the block geometry used to size compressed uploads: block width, block height and bytes
// per block, with `known` set. Any format not listed returns a default value, which
// `checkCompressedSize` treats as unknown and lets through.
WebGLRenderingContext::CompressedBlock WebGLRenderingContext::compressedBlock(GLenum format)
{
    // ASTC: 16 bytes a block, of any of these sizes; a level may be of any size.
    static constexpr uint8_t kAstcBlocks[14][2] = { { 4, 4 }, { 5, 4 }, { 5, 5 }, { 6, 5 }, { 6, 6 },
        { 8, 5 }, { 8, 6 }, { 8, 8 }, { 10, 5 }, { 10, 6 }, { 10, 8 }, { 10, 10 }, { 12, 10 }, { 12, 12 } };
    if ((format >= 0x93B0 && format <= 0x93BD) || (format >= 0x93D0 && format <= 0x93DD)) {
        // The low four bits of the enum index the table, because both ranges start on a multiple
        // of 16. For example, 0x93D7 & 0xF is 7, which picks 8x8 blocks.
        const uint8_t* size = kAstcBlocks[format & 0xF];
        return { GLsizei(size[0]), GLsizei(size[1]), 16, true, false };
    }
    switch (format) {
    case 0x8D64: // COMPRESSED_RGB_ETC1_WEBGL
        return { 4, 4, 8, true, false };
    case 0x83F0: // COMPRESSED_RGB_S3TC_DXT1_EXT
    case 0x83F1: // COMPRESSED_RGBA_S3TC_DXT1_EXT
    case 0x8C4C: // COMPRESSED_SRGB_S3TC_DXT1_EXT
    case 0x8C4D: // COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT
    case 0x8DBB: // COMPRESSED_RED_RGTC1_EXT
    case 0x8DBC: // COMPRESSED_SIGNED_RED_RGTC1_EXT
        return { 4, 4, 8, true, true };
    case GL_COMPRESSED_R11_EAC:
    case GL_COMPRESSED_SIGNED_R11_EAC:
    case GL_COMPRESSED_RGB8_ETC2:
    case GL_COMPRESSED_SRGB8_ETC2:
    case GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2:
    case GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2:
        return { 4, 4, 8, true, false };
    case GL_COMPRESSED_RG11_EAC:
    case GL_COMPRESSED_SIGNED_RG11_EAC:
    case GL_COMPRESSED_RGBA8_ETC2_EAC:
    case GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC:
        return { 4, 4, 16, true, false };
    case 0x83F2: // COMPRESSED_RGBA_S3TC_DXT3_EXT
    case 0x83F3: // COMPRESSED_RGBA_S3TC_DXT5_EXT
    case 0x8C4E: // COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT
    case 0x8C4F: // COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT
    case 0x8DBD: // COMPRESSED_RED_GREEN_RGTC2_EXT
    case 0x8DBE: // COMPRESSED_SIGNED_RED_GREEN_RGTC2_EXT
    case 0x8E8C: // COMPRESSED_RGBA_BPTC_UNORM_EXT
    case 0x8E8D: // COMPRESSED_SRGB_ALPHA_BPTC_UNORM_EXT
    case 0x8E8E: // COMPRESSED_RGB_BPTC_SIGNED_FLOAT_EXT
    case 0x8E8F: // COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT_EXT
        return { 4, 4, 16, true, true };
    default:
        return {};
    }
}

// https://registry.khronos.org/webgl/extensions/WEBGL_compressed_texture_s3tc/ (and the RGTC,
// BPTC and ETC1 extensions): the data holds exactly the blocks that cover the rectangle.
bool WebGLRenderingContext::checkCompressedSize(
    const char* function, GLenum format, GLsizei width, GLsizei height, size_t byteLength)
{
    // Unknown formats and negative sizes pass here so that other checks, or GL itself, can report
    // them; this check only compares the byte count.
    const CompressedBlock block = compressedBlock(format);
    if (!block.known || width < 0 || height < 0)
        return true;
    // Rounds up to whole blocks in 64 bits so a large width times height cannot overflow. For DXT1
    // at 10x6: (10+3)/4 = 3 blocks across, (6+3)/4 = 2 down, and 3*2*8 = 48 bytes are required.
    const uint64_t blocksWide = (static_cast<uint64_t>(width) + block.width - 1) / block.width;
    const uint64_t blocksHigh = (static_cast<uint64_t>(height) + block.height - 1) / block.height;
    if (blocksWide * blocksHigh * block.bytes != byteLength) {
        reportError(function, GL_INVALID_VALUE, "data size does not match the dimensions");
        return false;
    }
    return true;
}

// ---- Object queries ----

ScriptValue WebGLRenderingContext::queryBufferParameter(GLenum target, GLenum pname)
{
    // Every query here first calls `begin()` and returns null when it fails, before validating any
    // argument.
    if (!begin())
        return nullValue();
    WebGLBuffer* buffer = boundBuffer("getBufferParameter", target);
    // An unusable target ends the query with null; the target is tested before pname, so a bad
    // target is reported ahead of a bad parameter name.
    if (!bufferSlot(target))
        return nullValue();
    if (pname != GL_BUFFER_SIZE && pname != GL_BUFFER_USAGE) {
        reportError("getBufferParameter", GL_INVALID_ENUM, "invalid parameter name");
        return nullValue();
    }
    // Valid target and pname with nothing bound is an INVALID_OPERATION rather than an enum error.
    if (!buffer) {
        reportError("getBufferParameter", GL_INVALID_OPERATION, "no buffer bound");
        return nullValue();
    }
    GLint value = 0;
    // Size and usage come from GL itself, not from a record kept by the context.
    platform::glApi.getBufferParameteriv(target, pname, &value);
    return ScriptValue::fromNumber(value);
}

ScriptValue WebGLRenderingContext::queryRenderbufferParameter(GLenum target, GLenum pname)
{
    if (!begin())
        return nullValue();
    if (target != GL_RENDERBUFFER) {
        reportError("getRenderbufferParameter", GL_INVALID_ENUM, "invalid target");
        return nullValue();
    }
    if (!m_renderbuffer) {
        reportError("getRenderbufferParameter", GL_INVALID_OPERATION, "no renderbuffer bound");
        return nullValue();
    }
    // `getRenderbufferParameter` signals a parameter name it does not accept by returning -1.
    const GLint value = getRenderbufferParameter(target, pname);
    if (value == -1) {
        reportError("getRenderbufferParameter", GL_INVALID_ENUM, "invalid parameter name");
        return nullValue();
    }
    // The packed format stands for WebGL's DEPTH_STENCIL.
    if (pname == GL_RENDERBUFFER_INTERNAL_FORMAT && value == GL_DEPTH24_STENCIL8_OES)
        return ScriptValue::fromNumber(GL_DEPTH_STENCIL_WEBGL);
    return ScriptValue::fromNumber(value);
}

ScriptValue WebGLRenderingContext::queryTexParameter(GLenum target, GLenum pname)
{
    if (!begin())
        return nullValue();
    // The target is validated before any pname branch, so an invalid target is reported even for
    // the anisotropy query.
    if (!checkTextureParameterTarget("getTexParameter", target))
        return nullValue();
    if (pname == GL_TEXTURE_MAX_ANISOTROPY_EXT
        && extensionEnabled(WebGLExtensionRegistry::kTextureFilterAnisotropic)) {
        // When `anisotropyBlursUnscaled()` holds, the texture's stored anisotropy is returned
        // instead of GL's value.
        if (anisotropyBlursUnscaled())
            return ScriptValue::fromNumber(boundTexture(target)->anisotropy());
        GLfloat value = 0;
        platform::glApi.getTexParameterfv(target, pname, &value);
        return ScriptValue::fromNumber(value);
    }
    // These parameters exist only in WebGL 2; under WebGL 1 they fall through to
    // `getTexParameter`, whose -1 turns into INVALID_ENUM.
    if (isWebGL2()) {
        switch (pname) {
        case GL_TEXTURE_MIN_LOD:
        case GL_TEXTURE_MAX_LOD: {
            GLfloat value = 0;
            platform::glApi.getTexParameterfv(target, pname, &value);
            return ScriptValue::fromNumber(value);
        }
        case GL_TEXTURE_IMMUTABLE_FORMAT: {
            GLint value = 0;
            platform::glApi.getTexParameteriv(target, pname, &value);
            // An immutable-format flag is a boolean to scripts, while the level count below stays
            // a number.
            return ScriptValue::fromBool(value != 0);
        }
        case GL_TEXTURE_WRAP_R:
        case GL_TEXTURE_BASE_LEVEL:
        case GL_TEXTURE_MAX_LEVEL:
        case GL_TEXTURE_COMPARE_FUNC:
        case GL_TEXTURE_COMPARE_MODE:
        case GL_TEXTURE_IMMUTABLE_LEVELS: {
            GLint value = 0;
            platform::glApi.getTexParameteriv(target, pname, &value);
            return ScriptValue::fromNumber(value);
        }
        default:
            break;
        }
    }
    if (pname == GL_TEXTURE_MAX_ANISOTROPY_EXT
        && extensionEnabled(WebGLExtensionRegistry::kTextureFilterAnisotropic)) {
        GLfloat value = 1;
        platform::glApi.getTexParameterfv(target, pname, &value);
        return ScriptValue::fromNumber(value);
    }
    // The remaining WebGL 1 parameters are answered by `getTexParameter`, which returns -1 for
    // names it does not accept.
    const GLint value = getTexParameter(target, pname);
    if (value == -1) {
        reportError("getTexParameter", GL_INVALID_ENUM, "invalid parameter name");
        return nullValue();
    }
    return ScriptValue::fromNumber(value);
}

ScriptValue WebGLRenderingContext::getFramebufferAttachmentParameter(
    GLenum target, GLenum attachment, GLenum pname)
{
    if (!begin())
        return nullValue();
    if (target != GL_FRAMEBUFFER) {
        reportError("getFramebufferAttachmentParameter", GL_INVALID_ENUM, "invalid target");
        return nullValue();
    }
    // COLOR_ATTACHMENT1 and up name nothing without WEBGL_draw_buffers.
    const int point = attachmentPoint("getFramebufferAttachmentParameter", attachment);
    // A negative point means `attachmentPoint` has already rejected the attachment and reported
    // the error.
    if (point < 0)
        return nullValue();
    if (!m_framebuffer) {
        reportError("getFramebufferAttachmentParameter", GL_INVALID_OPERATION, "no framebuffer bound");
        return nullValue();
    }
    // The depth and stencil points show what a depth-stencil attachment put there.
    const WebGLFramebuffer::Attachment* entry
        = &m_framebuffer->attachment(static_cast<WebGLFramebuffer::Point>(point));
    const WebGLFramebuffer::Attachment& both = m_framebuffer->attachment(WebGLFramebuffer::DepthStencil);
    // Only an empty depth or stencil slot borrows the combined entry; a slot that holds its own
    // object keeps it.
    if (!entry->object && (point == WebGLFramebuffer::Depth || point == WebGLFramebuffer::Stencil)
        && both.object)
        entry = &both;
    // An object deleted while another framebuffer was bound stays attached here (GL detaches
    // it from the bound framebuffer only), and is answered as it is.
    WebGLObject* object = entry->object.get();
    // `isTexture` is false when nothing is attached, so the level and face cases below fall to
    // INVALID_ENUM for an empty slot.
    const bool isTexture = object && entry->isTexture;
    switch (pname) {
    case GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE:
        // An empty slot answers NONE rather than an error, which is the one pname valid with
        // nothing attached.
        return ScriptValue::fromNumber(!object ? GL_NONE : isTexture ? GL_TEXTURE : GL_RENDERBUFFER);
    case GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME:
        if (object)
            return ScriptValue::fromObject(object);
        break;
    case GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL:
    case GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE:
        if (isTexture) {
            if (pname == GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL)
                return ScriptValue::fromNumber(entry->level);
            // A 2D texture has no cube face, so it reports 0; a cube attachment reports the face
            // target it was attached with.
            return ScriptValue::fromNumber(entry->textureTarget == GL_TEXTURE_2D ? 0 : entry->textureTarget);
        }
        break;
    case GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING: {
        // EXT_sRGB: whether GL converts what is drawn into the attachment to sRGB.
        if (isWebGL2() || !extensionEnabled(WebGLExtensionRegistry::kSRGB))
            break;
        if (!object) {
            reportError("getFramebufferAttachmentParameter", GL_INVALID_OPERATION, "nothing attached");
            return nullValue();
        }
        GLint value = 0;
        platform::glApi.getFramebufferAttachmentParameteriv(
            GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, &value);
        return ScriptValue::fromNumber(value);
    }
    case GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE_EXT: {
        // The float colour-buffer extensions name the component type of an attachment; a
        // depth-stencil attachment has two.
        if (isWebGL2()
            || (!extensionEnabled(WebGLExtensionRegistry::kColorBufferFloatWebGL1)
                && !extensionEnabled(WebGLExtensionRegistry::kColorBufferHalfFloat)))
            break;
        // Only the combined depth-stencil attachment point is refused here; a depth or stencil
        // point that borrowed the combined entry above is still answered.
        if (attachment == GL_DEPTH_STENCIL_ATTACHMENT || !object) {
            reportError("getFramebufferAttachmentParameter", GL_INVALID_OPERATION,
                attachment == GL_DEPTH_STENCIL_ATTACHMENT
                    ? "a depth-stencil attachment has two component types"
                    : "nothing attached");
            return nullValue();
        }
        GLint value = 0;
        // GL's core COMPONENT_TYPE enum is passed to the driver, while the script asked with the
        // extension's enum.
        platform::glApi.getFramebufferAttachmentParameteriv(
            GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE, &value);
        return ScriptValue::fromNumber(value);
    }
    default:
        break;
    }
    // Every case that breaks lands here, including extension pnames whose extension is off, so all
    // of them report INVALID_ENUM.
    reportError("getFramebufferAttachmentParameter", GL_INVALID_ENUM, "invalid parameter name");
    return nullValue();
}

ScriptValue WebGLRenderingContext::queryProgramParameter(WebGLProgram* program, GLenum pname)
{
    // `checkOwner` rejects a program from another context. A null program goes on to the
    // INVALID_VALUE below, as does one with no GL name, which the deletion code in this file gives
    // to a deleted object.
    if (!begin() || !checkOwner("getProgramParameter", program))
        return nullValue();
    if (!program || !program->name()) {
        reportError("getProgramParameter", GL_INVALID_VALUE, "no program");
        return nullValue();
    }
    GLint value = 0;
    switch (pname) {
    case GL_LINK_STATUS:
        // The context's own rules may fail a link GL accepted.
        return ScriptValue::fromBool(program->isLinked());
    case GL_DELETE_STATUS:
        // The deletion flag is held by the object, not read from GL.
        return ScriptValue::fromBool(program->isFlaggedForDeletion());
    case GL_VALIDATE_STATUS:
        // Validation status comes from GL, so it reflects the last `validateProgram` call there.
        platform::glApi.getProgramiv(program->name(), pname, &value);
        return ScriptValue::fromBool(value != GL_FALSE);
    case GL_ATTACHED_SHADERS:
    case GL_ACTIVE_ATTRIBUTES:
        platform::glApi.getProgramiv(program->name(), pname, &value);
        return ScriptValue::fromNumber(value);
    case GL_ACTIVE_UNIFORMS:
        // Without the uniform that gives gl_DrawID.
        return ScriptValue::fromNumber(getProgramParameter(program, pname));
    case GL_ACTIVE_UNIFORM_BLOCKS:
    case GL_TRANSFORM_FEEDBACK_BUFFER_MODE:
    case GL_TRANSFORM_FEEDBACK_VARYINGS:
        // These three names are WebGL 2 only; under WebGL 1 they become INVALID_ENUM.
        if (!isWebGL2())
            break;
        platform::glApi.getProgramiv(program->name(), pname, &value);
        return ScriptValue::fromNumber(value);
    default:
        break;
    }
    reportError("getProgramParameter", GL_INVALID_ENUM, "invalid parameter name");
    return nullValue();
}

ScriptValue WebGLRenderingContext::queryShaderParameter(WebGLShader* shader, GLenum pname)
{
    if (!begin() || !checkOwner("getShaderParameter", shader))
        return nullValue();
    if (!shader || !shader->name()) {
        reportError("getShaderParameter", GL_INVALID_VALUE, "no shader");
        return nullValue();
    }
    switch (pname) {
    case GL_SHADER_TYPE:
        return ScriptValue::fromNumber(shader->type());
    case GL_DELETE_STATUS:
        return ScriptValue::fromBool(shader->isFlaggedForDeletion());
    case GL_COMPILE_STATUS: {
        GLint value = 0;
        platform::glApi.getShaderiv(shader->name(), pname, &value);
        return ScriptValue::fromBool(value != GL_FALSE);
    }
    default:
        reportError("getShaderParameter", GL_INVALID_ENUM, "invalid parameter name");
        return nullValue();
    }
}

ScriptValue WebGLRenderingContext::getAttachedShaders(WebGLProgram* program)
{
    if (!begin() || !checkOwner("getAttachedShaders", program))
        return nullValue();
    if (!program || !program->name()) {
        reportError("getAttachedShaders", GL_INVALID_VALUE, "no program");
        return nullValue();
    }
    // A program records at most one vertex and one fragment shader, so two slots always suffice;
    // `count` is 0, 1 or 2, and a missing stage leaves no gap.
    CoreObject* shaders[2];
    uint32_t count = 0;
    if (program->vertexShader())
        shaders[count++] = program->vertexShader();
    if (program->fragmentShader())
        shaders[count++] = program->fragmentShader();
    return ScriptValue::fromObjectArray(shaders, count);
}

std::string WebGLRenderingContext::getShaderSource(WebGLShader* shader)
{
    if (!begin() || !checkOwner("getShaderSource", shader))
        return {};
    // A null shader, or one from another context, yields an empty string instead of null.
    return shader ? shader->source() : std::string();
}

std::string WebGLRenderingContext::getTranslatedShaderSource(WebGLShader* shader)
{
    if (!begin() || !checkOwner("getTranslatedShaderSource", shader))
        return {};
    return shader ? shader->translatedSource() : std::string();
}

ScriptValue WebGLRenderingContext::getUniform(WebGLProgram* program, GLint location, GLenum& type)
{
    // `type` is cleared first, so every failure path leaves it 0 and the caller can tell a result
    // from an error.
    type = 0;
    if (!begin() || !checkOwner("getUniform", program))
        return nullValue();
    if (!program || !program->name()) {
        reportError("getUniform", GL_INVALID_VALUE, "no program");
        return nullValue();
    }
    // A program that GL linked but the context's own rules failed also counts as unlinked here.
    if (!program->isLinked() || location < 0) {
        reportError("getUniform", GL_INVALID_OPERATION, "program not linked or no location");
        return nullValue();
    }
    // The uniform the location belongs to: each element of an array has a location of its own.
    GLint active = 0;
    platform::glApi.getProgramiv(program->name(), GL_ACTIVE_UNIFORMS, &active);
    // Walks the active uniforms until one owns `location`; the `!type` test stops the outer loop
    // after the inner `break` finds a match.
    for (GLint i = 0; i < active && !type; ++i) {
        GLState::ActiveInfo info;
        if (!GLState::getActiveUniform(program->name(), static_cast<GLuint>(i), info))
            continue;
        std::string base = info.name;
        // GL reports arrays as "name[0]". The suffix is stripped, and each element is then probed
        // by name, so "lights[0]" with size 3 tries "lights[0]", "lights[1]" and "lights[2]".
        if (base.size() > 3 && base.compare(base.size() - 3, 3, "[0]") == 0)
            base.resize(base.size() - 3);
        for (GLint element = 0; element < info.size; ++element) {
            const std::string name = info.size > 1 ? base + "[" + std::to_string(element) + "]" : base;
            if (platform::glApi.getUniformLocation(program->name(), name.c_str()) == location) {
                type = info.type;
                break;
            }
        }
    }
    const UniformShape shape = shapeOf(type);
    if (!shape.components) {
        type = 0;
        reportError("getUniform", GL_INVALID_OPERATION, "no uniform at that location");
        return nullValue();
    }
    if (shape.isFloat) {
        // Sixteen floats hold the largest shape, a mat4; ints and uints need at most four.
        GLfloat values[16] = {};
        platform::glApi.getUniformfv(program->name(), location, values);
        if (!shape.arrayType)
            return ScriptValue::fromNumber(values[0]);
        return typedArray(shape.arrayType, values, static_cast<uint32_t>(shape.components));
    }
    if (shape.isUnsigned) {
        GLuint values[4] = {};
        platform::glApi.getUniformuiv(program->name(), location, values);
        if (!shape.arrayType)
            return ScriptValue::fromNumber(values[0]);
        return typedArray(shape.arrayType, values, static_cast<uint32_t>(shape.components));
    }
    GLint values[4] = {};
    platform::glApi.getUniformiv(program->name(), location, values);
    // Only a scalar bool becomes a boolean; bool vectors come back as Int32Arrays of 0 and 1.
    if (type == GL_BOOL)
        return ScriptValue::fromBool(values[0] != 0);
    if (!shape.arrayType)
        return ScriptValue::fromNumber(values[0]);
    return typedArray(shape.arrayType, values, static_cast<uint32_t>(shape.components));
}

ScriptValue WebGLRenderingContext::getVertexAttrib(GLuint index, GLenum pname)
{
    if (!begin())
        return nullValue();
    // `attribRecord` returns null for an index past the context's attribute count, which is
    // reported as INVALID_VALUE.
    VertexAttribRecord* attrib = attribRecord(index);
    if (!attrib) {
        reportError("getVertexAttrib", GL_INVALID_VALUE, "index out of range");
        return nullValue();
    }
    GLint value = 0;
    switch (pname) {
    // Most answers come from the context's own record of the attribute; only the normalized flag
    // and the current value are read from GL.
    case GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING:
        return ScriptValue::fromObject(attrib->buffer.get());
    case GL_VERTEX_ATTRIB_ARRAY_ENABLED:
        return ScriptValue::fromBool(attrib->enabled);
    case GL_VERTEX_ATTRIB_ARRAY_SIZE:
        return ScriptValue::fromNumber(attrib->size);
    case GL_VERTEX_ATTRIB_ARRAY_STRIDE:
        return ScriptValue::fromNumber(attrib->stride);
    case GL_VERTEX_ATTRIB_ARRAY_TYPE:
        return ScriptValue::fromNumber(attrib->type);
    case GL_VERTEX_ATTRIB_ARRAY_NORMALIZED:
        platform::glApi.getVertexAttribiv(index, pname, &value);
        return ScriptValue::fromBool(value != 0);
    case GL_VERTEX_ATTRIB_ARRAY_DIVISOR:
        // The divisor exists with WebGL 2 or the instanced-arrays extension; otherwise it becomes
        // INVALID_ENUM.
        if (!isWebGL2() && !extensionEnabled(WebGLExtensionRegistry::kInstancedArrays))
            break;
        return ScriptValue::fromNumber(attrib->divisor);
    case GL_VERTEX_ATTRIB_ARRAY_INTEGER:
        if (!isWebGL2())
            break;
        return ScriptValue::fromBool(attrib->integer);
    case GL_CURRENT_VERTEX_ATTRIB: {
        // In the type the value was given in (WebGL 2's vertexAttribI4i and vertexAttribI4ui).
        if (currentAttribType(index) == GL_INT) {
            GLint values[4] = {};
            platform::glApi.getVertexAttribIiv(index, pname, values);
            return typedArray(ScriptValue::Int32Array, values, 4);
        }
        if (currentAttribType(index) == GL_UNSIGNED_INT) {
            GLuint values[4] = {};
            platform::glApi.getVertexAttribIuiv(index, pname, values);
            return typedArray(ScriptValue::Uint32Array, values, 4);
        }
        GLfloat values[4] = {};
        platform::glApi.getVertexAttribfv(index, pname, values);
        return typedArray(ScriptValue::Float32Array, values, 4);
    }
    default:
        break;
    }
    reportError("getVertexAttrib", GL_INVALID_ENUM, "invalid parameter name");
    return nullValue();
}

// ---- Texture uploads ----

bool WebGLRenderingContext::checkFormatAndType(const char* call, GLenum format, GLenum type)
{
    // Validation runs in two stages. An unknown format or type, or one whose extension is off, is
    // INVALID_ENUM; a known pair that does not go together is INVALID_OPERATION.
    bool formatKnown = false;
    switch (format) {
    case GL_ALPHA:
    case GL_LUMINANCE:
    case GL_LUMINANCE_ALPHA:
    case GL_RGB:
    case GL_RGBA:
        formatKnown = true;
        break;
    case GL_DEPTH_COMPONENT:
    case GL_DEPTH_STENCIL_WEBGL:
        formatKnown = extensionEnabled(WebGLExtensionRegistry::kDepthTexture);
        break;
    case GL_SRGB_EXT_WEBGL:
    case GL_SRGB_ALPHA_EXT_WEBGL:
        formatKnown = extensionEnabled(WebGLExtensionRegistry::kSRGB);
        break;
    default:
        break;
    }
    bool typeKnown = false;
    switch (type) {
    case GL_UNSIGNED_BYTE:
    case GL_UNSIGNED_SHORT_5_6_5:
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1:
        typeKnown = true;
        break;
    case GL_FLOAT:
        typeKnown = extensionEnabled(WebGLExtensionRegistry::kTextureFloat);
        break;
    case GL_HALF_FLOAT_WEBGL:
        typeKnown = extensionEnabled(WebGLExtensionRegistry::kTextureHalfFloat);
        break;
    case GL_UNSIGNED_SHORT:
    case GL_UNSIGNED_INT:
    case GL_UNSIGNED_INT_24_8_WEBGL:
        typeKnown = extensionEnabled(WebGLExtensionRegistry::kDepthTexture);
        break;
    default:
        break;
    }
    if (!formatKnown || !typeKnown) {
        reportError(call, GL_INVALID_ENUM, "invalid format or type");
        return false;
    }
    // For example, RGB with UNSIGNED_SHORT_4_4_4_4 passes the first stage but fails here, because
    // that type pairs only with RGBA.
    bool pairs = false;
    switch (type) {
    case GL_UNSIGNED_BYTE:
        pairs = format != GL_DEPTH_COMPONENT && format != GL_DEPTH_STENCIL_WEBGL;
        break;
    case GL_FLOAT:
    case GL_HALF_FLOAT_WEBGL:
        // sRGB pixels come in bytes only.
        pairs = format != GL_DEPTH_COMPONENT && format != GL_DEPTH_STENCIL_WEBGL
            && format != GL_SRGB_EXT_WEBGL && format != GL_SRGB_ALPHA_EXT_WEBGL;
        break;
    case GL_UNSIGNED_SHORT_5_6_5:
        pairs = format == GL_RGB;
        break;
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1:
        pairs = format == GL_RGBA;
        break;
    case GL_UNSIGNED_SHORT:
    case GL_UNSIGNED_INT:
        pairs = format == GL_DEPTH_COMPONENT;
        break;
    case GL_UNSIGNED_INT_24_8_WEBGL:
        pairs = format == GL_DEPTH_STENCIL_WEBGL;
        break;
    default:
        break;
    }
    if (!pairs) {
        reportError(call, GL_INVALID_OPERATION, "type does not match format");
        return false;
    }
    return true;
}

// https://registry.khronos.org/webgl/specs/1.0/#5.14.8 with the limits of OpenGL ES 2.0's
// glTexImage2D.
bool WebGLRenderingContext::checkTexImage(const char* call, GLenum target, GLint level, GLint internalFormat,
    int64_t width, int64_t height, GLint border, GLenum format, GLenum type)
{
    // The six cube faces are tested as one range of consecutive enums.
    const bool cube = target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
    if (target != GL_TEXTURE_2D && !cube) {
        reportError(call, GL_INVALID_ENUM, "invalid target");
        return false;
    }
    // Format and type are checked before internalformat, so a bad type is reported even when
    // internalformat is also wrong.
    if (!checkFormatAndType(call, format, type))
        return false;
    // WebGL 1 requires internalformat to equal format. A mismatch naming a known format is
    // INVALID_OPERATION, and any other value is INVALID_VALUE.
    if (static_cast<GLenum>(internalFormat) != format) {
        switch (internalFormat) {
        case GL_ALPHA:
        case GL_LUMINANCE:
        case GL_LUMINANCE_ALPHA:
        case GL_RGB:
        case GL_RGBA:
        case GL_DEPTH_COMPONENT:
        case GL_DEPTH_STENCIL_WEBGL:
        case GL_SRGB_EXT_WEBGL:
        case GL_SRGB_ALPHA_EXT_WEBGL:
            reportError(call, GL_INVALID_OPERATION, "format must be the same as internalformat");
            break;
        default:
            reportError(call, GL_INVALID_VALUE, "invalid internalformat");
            break;
        }
        return false;
    }
    if (!boundTexture(target)) {
        reportError(call, GL_INVALID_OPERATION, "no texture bound");
        return false;
    }
    // The cube limit is read from GL on each call, while the 2D limit is the context's cached
    // value.
    GLint maxSize = m_maxTextureSize;
    if (cube)
        platform::glApi.getIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &maxSize);
    int maxLevel = 0;
    // Finds the largest level whose side is at least 1. For a maxSize of 4096, 2^12 fits and 2^13
    // does not, so maxLevel is 12. The cap of 31 keeps the shift in range.
    while (maxLevel < 31 && (int64_t(1) << (maxLevel + 1)) <= maxSize)
        ++maxLevel;
    if (level < 0 || level > maxLevel) {
        reportError(call, GL_INVALID_VALUE, "level out of range");
        return false;
    }
    // Each level halves the limit, so at level 3 with 4096 the sides may be at most 512.
    if (width < 0 || height < 0 || width > (maxSize >> level) || height > (maxSize >> level)) {
        reportError(call, GL_INVALID_VALUE, "width or height out of range");
        return false;
    }
    if (cube && width != height) {
        reportError(call, GL_INVALID_VALUE, "cube map faces must be square");
        return false;
    }
    // OpenGL ES 2 has mipmaps of power-of-two textures only.
    if (level > 0 && ((width & (width - 1)) != 0 || (height & (height - 1)) != 0)) {
        reportError(call, GL_INVALID_VALUE, "level past 0 whose sides are not powers of two");
        return false;
    }
    if (border != 0) {
        reportError(call, GL_INVALID_VALUE, "border must be 0");
        return false;
    }
    // This runs after the generic checks, so a depth upload to a cube face or to level 1 is
    // refused here with INVALID_OPERATION.
    if (format == GL_DEPTH_COMPONENT || format == GL_DEPTH_STENCIL_WEBGL) {
        if (target != GL_TEXTURE_2D || level != 0) {
            reportError(call, GL_INVALID_OPERATION, "depth textures are 2D textures of level 0");
            return false;
        }
    }
    return true;
}

// ---- EXT_disjoint_timer_query ----

namespace {

constexpr GLenum kTimeElapsedEXT = 0x88BF;
constexpr GLenum kTimestampEXT = 0x8E28;
constexpr GLenum kQueryCounterBitsEXT = 0x8864;
constexpr GLenum kCurrentQueryEXT = 0x8865;
constexpr GLenum kQueryResultEXT = 0x8866;
constexpr GLenum kQueryResultAvailableEXT = 0x8867;

} // namespace

// The GL name is generated now, but the query has no target until `beginQueryEXT` or
// `queryCounterEXT` gives it one.
ObjectRef<WebGLQuery> WebGLRenderingContext::createQueryEXT()
{
    if (!begin())
        return {};
    GLuint name = 0;
    platform::glApi.genQueries(1, &name);
    return own(ObjectRef<WebGLQuery>::adopt(new WebGLQuery(nullptr, name)));
}

void WebGLRenderingContext::deleteQueryEXT(WebGLQuery* query)
{
    // A null query is ignored without an error, unlike the other entry points.
    if (!begin() || !query || !checkOwner("deleteQueryEXT", query))
        return;
    // GL ends an active query that is deleted; so does the record.
    if (m_activeTimerQuery.get() == query) {
        platform::glApi.endQuery(kTimeElapsedEXT);
        m_activeTimerQuery = nullptr;
    }
    const GLuint name = query->name();
    if (name)
        platform::glApi.deleteQueries(1, &name);
    // Name 0 marks the query deleted. Later calls reject it, and a second delete makes no GL call.
    query->setName(0);
}

bool WebGLRenderingContext::isQueryEXT(WebGLQuery* query)
{
    if (!begin())
        return false;
    // A query counts as one only after it has been given a target, so a freshly created,
    // never-used query returns false.
    return query && (!query->owner() || query->owner() == this) && query->name() && query->target();
}

void WebGLRenderingContext::beginQueryEXT(GLenum target, WebGLQuery* query)
{
    if (!begin() || !checkOwner("beginQueryEXT", query))
        return;
    if (target != kTimeElapsedEXT) {
        reportError("beginQueryEXT", GL_INVALID_ENUM, "invalid target");
        return;
    }
    if (!query || !query->name()) {
        reportError("beginQueryEXT", GL_INVALID_OPERATION, "no query or query deleted");
        return;
    }
    // `m_activeTimerQuery` holds the one elapsed-time query in progress; a second begin while it
    // is set fails even for the same query.
    if (m_activeTimerQuery) {
        reportError("beginQueryEXT", GL_INVALID_OPERATION, "a query of the target is active");
        return;
    }
    // The first begin or counter call fixes a query's target for good, and later calls with the
    // other target are refused.
    if (query->target() && query->target() != target) {
        reportError("beginQueryEXT", GL_INVALID_OPERATION, "query serves another target");
        return;
    }
    query->setTarget(target);
    // The record is set before GL starts the query, and `endQueryEXT` clears it before GL ends it,
    // so the record and GL agree once each call returns.
    m_activeTimerQuery.reset(query);
    platform::glApi.beginQuery(target, query->name());
}

void WebGLRenderingContext::endQueryEXT(GLenum target)
{
    if (!begin())
        return;
    if (target != kTimeElapsedEXT) {
        reportError("endQueryEXT", GL_INVALID_ENUM, "invalid target");
        return;
    }
    if (!m_activeTimerQuery) {
        reportError("endQueryEXT", GL_INVALID_OPERATION, "no query of the target is active");
        return;
    }
    m_activeTimerQuery = nullptr;
    platform::glApi.endQuery(target);
}

// The GPU's time when the commands before it are done.
bool WebGLRenderingContext::queryCounterEXT(WebGLQuery* query, GLenum target)
{
    if (!begin() || !checkOwner("queryCounterEXT", query))
        return false;
    // The driver entry point may be absent. Without it, every timestamp request fails here before
    // its arguments are checked.
    if (!platform::glApi.queryCounterEXT) {
        reportError("queryCounterEXT", GL_INVALID_OPERATION, "timestamps not available");
        return false;
    }
    if (target != kTimestampEXT) {
        reportError("queryCounterEXT", GL_INVALID_ENUM, "invalid target");
        return false;
    }
    if (!query || !query->name()) {
        reportError("queryCounterEXT", GL_INVALID_OPERATION, "no query or query deleted");
        return false;
    }
    // A query in progress for elapsed time cannot be reused as a timestamp until it ends.
    if (m_activeTimerQuery.get() == query) {
        reportError("queryCounterEXT", GL_INVALID_OPERATION, "query is active");
        return false;
    }
    if (query->target() && query->target() != target) {
        reportError("queryCounterEXT", GL_INVALID_OPERATION, "query serves another target");
        return false;
    }
    query->setTarget(target);
    platform::glApi.queryCounterEXT(query->name(), target);
    return true;
}

ScriptValue WebGLRenderingContext::getQueryEXT(GLenum target, GLenum pname)
{
    if (!begin())
        return nullValue();
    // Both targets are accepted here, although only elapsed-time queries can be current.
    if (target != kTimeElapsedEXT && target != kTimestampEXT) {
        reportError("getQueryEXT", GL_INVALID_ENUM, "invalid target");
        return nullValue();
    }
    switch (pname) {
    case kCurrentQueryEXT:
        // A timestamp query ends when it starts: it is never current.
        return ScriptValue::fromObject(target == kTimeElapsedEXT ? m_activeTimerQuery.get() : nullptr);
    case kQueryCounterBitsEXT: {
        GLint bits = 0;
        // The counter's bit width comes straight from GL for whichever target was asked.
        platform::glApi.getQueryiv(target, pname, &bits);
        return ScriptValue::fromNumber(bits);
    }
    default:
        reportError("getQueryEXT", GL_INVALID_ENUM, "invalid parameter name");
        return nullValue();
    }
}

ScriptValue WebGLRenderingContext::getQueryObjectEXT(WebGLQuery* query, GLenum pname)
{
    if (!begin() || !checkOwner("getQueryObjectEXT", query))
        return nullValue();
    // A query needs a name and a target. One that was created but never begun or used as a
    // timestamp has no result to read.
    if (!query || !query->name() || !query->target()) {
        reportError("getQueryObjectEXT", GL_INVALID_OPERATION, "no query, query deleted or never begun");
        return nullValue();
    }
    // An active query has no result yet, so asking for one while it runs is an error.
    if (m_activeTimerQuery.get() == query) {
        reportError("getQueryObjectEXT", GL_INVALID_OPERATION, "query is active");
        return nullValue();
    }
    switch (pname) {
    case kQueryResultEXT: {
        // Nanoseconds need all 64 bits; a script number holds them to 2^53 ns (104 days).
        GLuint64 time = 0;
        // Falls back to the 32-bit read when the 64-bit entry point is absent, so results then top
        // out at 2^32 - 1 ns, about 4.3 seconds.
        if (platform::glApi.getQueryObjectui64vEXT) {
            platform::glApi.getQueryObjectui64vEXT(query->name(), pname, &time);
        } else {
            GLuint value = 0;
            platform::glApi.getQueryObjectuiv(query->name(), pname, &value);
            time = value;
        }
        return ScriptValue::fromNumber(static_cast<double>(time));
    }
    case kQueryResultAvailableEXT: {
        GLuint value = 0;
        // Availability is polled without waiting, so scripts check it before reading the result.
        platform::glApi.getQueryObjectuiv(query->name(), pname, &value);
        return ScriptValue::fromBool(value != 0);
    }
    default:
        reportError("getQueryObjectEXT", GL_INVALID_ENUM, "invalid parameter name");
        return nullValue();
    }
}

} // namespace vesko
