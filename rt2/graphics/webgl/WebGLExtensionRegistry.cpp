#include "rt2/graphics/webgl/WebGLExtensionRegistry.h"

#include <algorithm>
#include <cctype>

namespace vesko {

const std::vector<WebGLExtensionRegistry::Entry>& WebGLExtensionRegistry::table()
{
    static const std::vector<Entry> entries {
        { "GL_IMG_texture_compression_pvrtc", "WEBGL_compressed_texture_pvrtc", kCompressedTexturePVRTC,
            kBoth },
        { "GL_OES_compressed_ETC1_RGB8_texture", "WEBGL_compressed_texture_etc1", kCompressedTextureETC1,
            kBoth },
        { "GL_OES_texture_float", "OES_texture_float", kTextureFloat, kWebGL1 },
        { "GL_OES_standard_derivatives", "OES_standard_derivatives", kStandardDerivatives, kWebGL1 },
        { "GL_EXT_texture_compression_s3tc", "WEBGL_compressed_texture_s3tc", kCompressedTextureS3TC, kBoth },
        { "GL_OES_element_index_uint", "OES_element_index_uint", kElementIndexUint, kWebGL1 },
        { "GL_OES_texture_half_float", "OES_texture_half_float", kTextureHalfFloat, kWebGL1 },
        { "GL_OES_texture_float_linear", "OES_texture_float_linear", kTextureFloatLinear, kBoth },
        { "GL_OES_texture_half_float_linear", "OES_texture_half_float_linear", kTextureHalfFloatLinear,
            kWebGL1 },
        // The context keeps vertex arrays itself: it needs no GL extension for them.
        { nullptr, "OES_vertex_array_object", kVertexArrayObject, kWebGL1 },
        { "GL_OES_depth_texture", "WEBGL_depth_texture", kDepthTexture, kWebGL1 },
        { "GL_EXT_blend_minmax", "EXT_blend_minmax", kBlendMinmax, kWebGL1 },
        { "GL_EXT_frag_depth", "EXT_frag_depth", kFragDepth, kWebGL1 },
        // GL takes explicit-level lookups in GLSL ES 3.00 only: shaders that use them are
        // translated into it (translateToEssl300).
        { nullptr, "EXT_shader_texture_lod", kShaderTextureLod, kWebGL1 },
        { nullptr, "WEBGL_lose_context", kLoseContext, kBoth },
        // Instancing is OpenGL ES 3.0's own, which every context here is.
        { nullptr, "ANGLE_instanced_arrays", kInstancedArrays, kWebGL1 },
        { "GL_EXT_draw_buffers", "WEBGL_draw_buffers", kDrawBuffers, kWebGL1 },
        // OpenGL ES 3.0, every context's own, renders into any level of a texture.
        { nullptr, "OES_fbo_render_mipmap", kFboRenderMipmap, kWebGL1 },
        { "GL_EXT_color_buffer_half_float", "EXT_color_buffer_half_float", kColorBufferHalfFloat, kBoth },
        { "GL_EXT_color_buffer_float", "WEBGL_color_buffer_float", kColorBufferFloatWebGL1, kWebGL1 },
        { "GL_EXT_color_buffer_float", "EXT_color_buffer_float", kColorBufferFloat, kWebGL2 },
        { "GL_EXT_texture_filter_anisotropic", "EXT_texture_filter_anisotropic", kTextureFilterAnisotropic,
            kBoth },
        // Not EXT_texture_mirror_clamp_to_edge: Mesa's OpenGL ES contexts list its GL extension but
        // refuse its wrap mode (INVALID_ENUM). Nor WEBGL_polygon_mode: they have no polygon mode.
        { "GL_EXT_float_blend", "EXT_float_blend", kFloatBlend, kBoth },
        { "GL_EXT_texture_compression_rgtc", "EXT_texture_compression_rgtc", kCompressedTextureRGTC, kBoth },
        { "GL_EXT_texture_compression_bptc", "EXT_texture_compression_bptc", kCompressedTextureBPTC, kBoth },
        // ETC2 and EAC are OpenGL ES 3.0's own formats, which the WebGL 1 context has too.
        { nullptr, "WEBGL_compressed_texture_etc", kCompressedTextureETC, kBoth },
        // OpenGL ES 3.0's own sRGB textures and renderbuffers, under WebGL 1's unsized names.
        { nullptr, "EXT_sRGB", kSRGB, kWebGL1 },
        { "GL_EXT_texture_compression_s3tc_srgb", "WEBGL_compressed_texture_s3tc_srgb",
            kCompressedTextureS3TCsRGB, kWebGL1 },
        { "GL_KHR_texture_compression_astc_ldr", "WEBGL_compressed_texture_astc", kCompressedTextureASTC,
            kBoth },
        { "GL_EXT_depth_clamp", "EXT_depth_clamp", kDepthClamp, kBoth },
        { "GL_EXT_polygon_offset_clamp", "EXT_polygon_offset_clamp", kPolygonOffsetClamp, kBoth },
        { "GL_EXT_clip_control", "EXT_clip_control", kClipControl, kBoth },
        { "GL_EXT_disjoint_timer_query", "EXT_disjoint_timer_query_webgl2", kDisjointTimerQueryWebGL2,
            kWebGL2 },
        // Shading-language extensions: the shader check and GL's compiler take their directives.
        { "GL_NV_shader_noperspective_interpolation", "NV_shader_noperspective_interpolation",
            kShaderNoperspectiveInterpolation, kWebGL2 },
        { "GL_OES_sample_variables", "OES_sample_variables", kSampleVariables, kWebGL2 },
        { "GL_OES_shader_multisample_interpolation", "OES_shader_multisample_interpolation",
            kShaderMultisampleInterpolation, kWebGL2 },
        { "GL_EXT_disjoint_timer_query", "EXT_disjoint_timer_query", kDisjointTimerQuery, kWebGL1 },
        { "GL_OES_draw_buffers_indexed", "OES_draw_buffers_indexed", kDrawBuffersIndexed, kWebGL2 },
        { "GL_EXT_blend_func_extended", "WEBGL_blend_func_extended", kBlendFuncExtended, kBoth },
        { "GL_EXT_clip_cull_distance", "WEBGL_clip_cull_distance", kClipCullDistance, kWebGL2 },
        // The context draws each of a multi-draw's draws itself, and gives shaders gl_DrawID as a
        // uniform of its own that it sets before each of them.
        { nullptr, "WEBGL_multi_draw", kMultiDraw, kBoth },
        // Both answer from what the context already knows: the driver's names and the source as given.
        { nullptr, "WEBGL_debug_renderer_info", kDebugRendererInfo, kBoth },
        { nullptr, "WEBGL_debug_shaders", kDebugShaders, kBoth },
    };
    return entries;
}

namespace {

// The order browsers list the extensions in; ours not named here follow in the table's order.
const char* const kListOrder[] = {
    "ANGLE_instanced_arrays",
    "EXT_blend_minmax",
    "EXT_clip_control",
    "EXT_color_buffer_float",
    "EXT_color_buffer_half_float",
    "EXT_conservative_depth",
    "EXT_depth_clamp",
    "EXT_disjoint_timer_query",
    "EXT_disjoint_timer_query_webgl2",
    "EXT_float_blend",
    "EXT_frag_depth",
    "EXT_polygon_offset_clamp",
    "EXT_render_snorm",
    "EXT_shader_texture_lod",
    "EXT_texture_compression_bptc",
    "EXT_texture_compression_rgtc",
    "EXT_texture_filter_anisotropic",
    "EXT_texture_mirror_clamp_to_edge",
    "EXT_texture_norm16",
    "EXT_sRGB",
    "KHR_parallel_shader_compile",
    "NV_shader_noperspective_interpolation",
    "OES_draw_buffers_indexed",
    "OES_element_index_uint",
    "OES_fbo_render_mipmap",
    "OES_sample_variables",
    "OES_shader_multisample_interpolation",
    "OES_standard_derivatives",
    "OES_texture_float",
    "OES_texture_float_linear",
    "OES_texture_half_float",
    "OES_texture_half_float_linear",
    "OES_vertex_array_object",
    "WEBGL_blend_func_extended",
    "WEBGL_clip_cull_distance",
    "WEBGL_color_buffer_float",
    "WEBGL_compressed_texture_astc",
    "WEBGL_compressed_texture_etc",
    "WEBGL_compressed_texture_etc1",
    "WEBGL_compressed_texture_pvrtc",
    "WEBGL_compressed_texture_s3tc",
    "WEBGL_compressed_texture_s3tc_srgb",
    "WEBGL_debug_renderer_info",
    "WEBGL_debug_shaders",
    "WEBGL_depth_texture",
    "WEBGL_draw_buffers",
    "WEBGL_lose_context",
    "WEBGL_multi_draw",
    "WEBGL_polygon_mode",
    "WEBGL_provoking_vertex",
    "WEBGL_render_shared_exponent",
    "WEBGL_stencil_texturing",
};

size_t listPosition(const std::string& name)
{
    const size_t count = sizeof kListOrder / sizeof kListOrder[0];
    for (size_t i = 0; i < count; ++i) {
        if (name == kListOrder[i])
            return i;
    }
    return count;
}

} // namespace

WebGLExtensionRegistry::WebGLExtensionRegistry(std::string_view glExtensions, int version)
{
    size_t at = 0;
    while (at <= glExtensions.size()) {
        size_t end = glExtensions.find(' ', at);
        if (end == std::string_view::npos)
            end = glExtensions.size();
        if (end > at)
            m_glNames.emplace(glExtensions.substr(at, end - at));
        at = end + 1;
    }
    for (const Entry& entry : table()) {
        if ((entry.versions & version) && (!entry.glName || m_glNames.count(entry.glName))) {
            m_supported.emplace(entry.webglName);
            m_supportedList.emplace_back(entry.webglName);
        }
    }
    std::stable_sort(m_supportedList.begin(), m_supportedList.end(),
        [](const std::string& a, const std::string& b) { return listPosition(a) < listPosition(b); });
}

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

} // namespace

// https://registry.khronos.org/webgl/specs/1.0/#5.14.14: extension names match without regard
// to case. A vendor-prefixed name ("WEBKIT_...") is another name: browsers answer null for it.
int WebGLExtensionRegistry::extensionId(std::string_view name) const
{
    for (const Entry& entry : table()) {
        if (equalsIgnoringCase(name, entry.webglName) && m_supported.count(entry.webglName))
            return entry.id;
    }
    return kNotSupported;
}

WebGLExtension::WebGLExtension(WebGLRenderingContext* context, int id)
    : m_context(context)
    , m_id(id)
{
}

const char* WebGLExtension::getName() const
{
    for (const auto& entry : WebGLExtensionRegistry::table()) {
        if (entry.id == m_id)
            return entry.webglName;
    }
    return nullptr;
}

} // namespace vesko
