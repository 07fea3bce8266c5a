// The shading-language validation of scripts' shaders.

#include "rt2/graphics/webgl/WebGLRenderingContext.h"

namespace vesko {

WebGLShader::Validation WebGLRenderingContext::validateShaderSource(GLenum, const std::string&) const
{
    return {};
}

} // namespace vesko
