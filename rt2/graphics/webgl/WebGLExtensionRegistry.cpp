#include "rt2/graphics/webgl/WebGLExtensionRegistry.h"

namespace vesko {

const std::vector<WebGLExtensionRegistry::Entry>& WebGLExtensionRegistry::table()
{
    static const std::vector<Entry> entries {
        { "GL_IMG_texture_compression_pvrtc", "WEBGL_compressed_texture_pvrtc", kCompressedTexturePVRTC },
        { "GL_OES_compressed_ETC1_RGB8_texture", "WEBGL_compressed_texture_etc1", kCompressedTextureETC1 },
        { "GL_OES_texture_float", "OES_texture_float", kTextureFloat },
        { "GL_OES_standard_derivatives", "OES_standard_derivatives", kStandardDerivatives },
    };
    return entries;
}

WebGLExtensionRegistry::WebGLExtensionRegistry(std::string_view glExtensions)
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
        if (m_glNames.count(entry.glName)) {
            m_supported.emplace(entry.webglName);
            m_supportedList.emplace_back(entry.webglName);
        }
    }
}

int WebGLExtensionRegistry::extensionId(std::string_view name) const
{
    for (std::string_view prefix : { "MOZ_", "OP_", "WEBKIT_" }) {
        if (name.substr(0, prefix.size()) == prefix) {
            name.remove_prefix(prefix.size());
            break;
        }
    }
    const std::string key(name);
    if (!m_supported.count(key))
        return kNotSupported;
    for (const Entry& entry : table()) {
        if (key == entry.webglName)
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
