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
    static constexpr int kShaderTextureLod = 19;
    static constexpr int kTextureFloatLinear = 23;
    static constexpr int kTextureHalfFloatLinear = 24;
    static constexpr int kCompressedTextureETC1 = 20;
    static constexpr int kCompressedTexturePVRTC = 21;
    static constexpr int kCompressedTextureS3TC = 22;
    static constexpr int kInstancedArrays = 30;
    static constexpr int kDrawBuffers = 31;
    static constexpr int kColorBufferHalfFloat = 32;
    static constexpr int kColorBufferFloatWebGL1 = 33;
    static constexpr int kColorBufferFloat = 34;
    static constexpr int kTextureFilterAnisotropic = 35;
    static constexpr int kFloatBlend = 36;
    static constexpr int kCompressedTextureRGTC = 37;
    static constexpr int kCompressedTextureBPTC = 38;
    static constexpr int kDebugRendererInfo = 39;
    static constexpr int kDepthClamp = 41;
    static constexpr int kPolygonOffsetClamp = 42;
    static constexpr int kClipControl = 43;
    static constexpr int kCompressedTextureS3TCsRGB = 44;
    static constexpr int kDebugShaders = 45;
    static constexpr int kCompressedTextureETC = 46;
    static constexpr int kDisjointTimerQueryWebGL2 = 47;
    static constexpr int kShaderNoperspectiveInterpolation = 60;
    static constexpr int kSampleVariables = 61;
    static constexpr int kShaderMultisampleInterpolation = 62;
    static constexpr int kDisjointTimerQuery = 57;
    static constexpr int kCompressedTextureASTC = 48;
    static constexpr int kFboRenderMipmap = 49;
    static constexpr int kSRGB = 70;
    static constexpr int kDrawBuffersIndexed = 71;
    static constexpr int kBlendFuncExtended = 72;
    static constexpr int kClipCullDistance = 73;
    static constexpr int kMultiDraw = 74;
    static constexpr int kNotSupported = 29;

    // The WebGL versions an extension is offered in.
    static constexpr int kWebGL1 = 1;
    static constexpr int kWebGL2 = 2;
    static constexpr int kBoth = 3;

    struct Entry {
        // The GL extension behind it; null for an extension the runtime offers by itself.
        const char* glName;
        const char* webglName;
        int id;
        int versions;
    };
    static const std::vector<Entry>& table();

    // The extensions of WebGL `version` (1 or 2) that the GL extension string backs.
    explicit WebGLExtensionRegistry(std::string_view glExtensions, int version = 1);

    bool hasGLExtension(const std::string& name) const { return m_glNames.count(name) != 0; }
    bool isSupported(const std::string& webglName) const { return m_supported.count(webglName) != 0; }
    // In the order browsers list them (scripts walk the list and may depend on it).
    const std::vector<std::string>& supportedList() const { return m_supportedList; }
    // The id of a supported extension, matched without regard to case; kNotSupported otherwise
    // (also for a vendor-prefixed name).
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
