/*
 * Turns GL error codes into readable names, and empties the pending GL error flags after a call.
 * Each error it finds is logged with the call text and source place, and the first one is
 * returned.
 */
#include "rt2/graphics/gl/GLCheck.h"

#include "platform/gl/GLApi.h"
#include "rt2/core/Log.h"

namespace vesko {

const char* glErrorName(GLenum error)
{
    switch (error) {
    case GL_NO_ERROR:
        return "GL_NO_ERROR";
    case GL_INVALID_ENUM:
        return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE:
        return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION:
        return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY:
        return "GL_OUT_OF_MEMORY";
    // Codes outside the six listed here, such as vendor extensions, all share one name.
    default:
        return "unknown";
    }
}

GLenum checkGLError(const char* call, const char* file, int line)
{
    GLenum first = GL_NO_ERROR;
    // GL keeps one flag per error kind; a lost context keeps reporting, so stop after a few.
    for (int i = 0; i < 8; ++i) {
        GLenum error = platform::glApi.getError();
        if (error == GL_NO_ERROR)
            break;
        // Only the first error is returned. If the loop reads GL_INVALID_ENUM and then
        // GL_OUT_OF_MEMORY, it logs both and returns GL_INVALID_ENUM.
        if (first == GL_NO_ERROR)
            first = error;
        logPrint(
            LOG_ERROR, "GL error %s (0x%04X) in %s at %s:%d", glErrorName(error), error, call, file, line);
    }
    return first;
}

} // namespace vesko
