#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "rt2/core/object/CoreObject.h"

namespace vesko {

class WebGLRenderingContext;

// The WebGL extensions this runtime offers, each backed by one GL extension of the device.
// Built once per context from the GL extension string.
class WebGLExtensionRegistry {
public:
    static constexpr int kStandardDerivatives = 10;
    static constexpr int kElementIndexUint = 11;
    static constexpr int kTextureFloat = 12;
    static constexpr int kTextureHalfFloat = 13;
    static constexpr int kVertexArrayObject = 14;
    static constexpr int kDepthTexture = 15;
    static constexpr int kLoseContext = 16;
    static constexpr int kBlendMinmax = 17;
    static constexpr int kFragDepth = 18;
    static constexpr int kTextureFloatLinear = 23;
    static constexpr int kTextureHalfFloatLinear = 24;
    static constexpr int kCompressedTextureETC1 = 20;
    static constexpr int kCompressedTexturePVRTC = 21;
    static constexpr int kCompressedTextureS3TC = 22;
    static constexpr int kNotSupported = 29;

    struct Entry {
        // The GL extension behind it; null for an extension the runtime offers by itself.
        const char* glName;
        const char* webglName;
        int id;
    };
    // In the order scripts see them.
    static const std::vector<Entry>& table();

    explicit WebGLExtensionRegistry(std::string_view glExtensions);

    bool hasGLExtension(const std::string& name) const { return m_glNames.count(name) != 0; }
    bool isSupported(const std::string& webglName) const { return m_supported.count(webglName) != 0; }
    const std::vector<std::string>& supportedList() const { return m_supportedList; }
    // The id of a supported extension, matched without regard to case, its vendor prefix
    // ("MOZ_", "OP_", "WEBKIT_") ignored; kNotSupported otherwise.
    int extensionId(std::string_view name) const;

private:
    std::set<std::string> m_glNames;
    std::set<std::string> m_supported;
    std::vector<std::string> m_supportedList;
};

// A WebGL extension object handed to scripts. Extension objects only name the extension: the
// constants they stand for are in the built-in script.
class WebGLExtension : public CoreObject {
public:
    WebGLExtension(WebGLRenderingContext* context, int id);

    void createScriptObject(JSContextRef context) override;

    int getId() const { return m_id; }
    // The WebGL name, or null for an unknown id.
    const char* getName() const;
    WebGLRenderingContext* context() const { return m_context; }

private:
    WebGLRenderingContext* m_context; // not counted
    int m_id;
};

} // namespace vesko
