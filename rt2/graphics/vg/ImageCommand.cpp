/*
 * Resolves, and cleans up, the GL texture an image command draws with. A positive texture with no
 * image belongs to the command alone, so the destructor deletes it and duplicate refuses to copy
 * it. Otherwise the texture comes from the texture object or the image. An image's first draw
 * decodes and uploads its pixels and caches the texture id on the image for later commands.
 */
#include "rt2/graphics/vg/ImageCommand.h"

#include <cstdlib>

#include "platform/gl/GLApi.h"
#include "rt2/graphics/Image.h"
#include "rt2/graphics/ImageCodec.h"
#include "rt2/graphics/gl/GLState.h"
#include "rt2/graphics/webgl/WebGLObject.h"

namespace vesko {

ImageCommand::ImageCommand() = default;

std::unique_ptr<ImageCommand> ImageCommand::duplicate() const
{
    // A command with a texture of its own is not copied, since each copy's destructor would delete
    // that texture.
    if (texture != -1)
        return nullptr;
    auto copy = std::make_unique<ImageCommand>();
    copy->image = image;
    copy->textureObject = textureObject;
    copy->vertices = vertices;
    copy->nearest = nearest;
    return copy;
}

ImageCommand::~ImageCommand()
{
    // A texture made for this command alone (a pixel block) goes with it.
    if (texture > 0 && !image)
        GLState::deleteTexture(static_cast<GLuint>(texture));
}

GLuint ImageCommand::resolveTexture()
{
    // A set texture of 0 or below resolves to 0 and draws nothing.
    if (texture != -1)
        return texture > 0 ? static_cast<GLuint>(texture) : 0;
    if (textureObject)
        return textureObject->name();
    if (!image || !image->isLoaded())
        return 0;
    if (image->textureId() > 0)
        return static_cast<GLuint>(image->textureId());

    const PixelFormat* format = pixel_format(image->formatId());
    if (!format)
        return 0;
    // The upload takes the size of the pixels actually decoded: the image's recorded size may
    // differ from what its source decodes to now.
    int width = 0;
    int height = 0;
    int components = components_of_format(format->format);
    unsigned char* pixels = image->decodePixels(components, GL_UNSIGNED_BYTE, true, false, width, height);
    // A buffer that comes back with an empty size is still freed.
    if (!pixels || width <= 0 || height <= 0) {
        std::free(pixels);
        return 0;
    }
    GLuint name = GLState::genTexture();
    GLState::bindTexture(GL_TEXTURE_2D, name);
    GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    GLState::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Rows are read byte-packed, so a three-component row of odd width, such as 15 bytes at width
    // 5, is read without padding.
    GLState::pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    platform::glApi.texImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format->internalFormat), width, height, 0,
        format->format, format->type, pixels);
    std::free(pixels);
    // Later commands for this image reuse the texture. Because image is set, no command's
    // destructor deletes it.
    image->setTextureId(static_cast<int>(name));
    return name;
}

} // namespace vesko
