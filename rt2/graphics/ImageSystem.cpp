/*
 * Maps image ids to the images registered under them, without owning them, and remembers the most
 * recently constructed registry as the current one.
 */
#include "rt2/graphics/ImageSystem.h"

#include "rt2/core/Log.h"
#include "rt2/graphics/Image.h"

namespace vesko {

namespace {

ImageSystem* g_current = nullptr;

} // namespace

ImageSystem::ImageSystem(NativeContext* context)
    : m_context(context)
{
    m_images.max_load_factor(1.0f);
    g_current = this;
}

ImageSystem::~ImageSystem()
{
    m_images.clear();
    // Cleared only when no newer registry has taken over, so destroying an older registry leaves
    // the newer one current.
    if (g_current == this)
        g_current = nullptr;
}

ImageSystem* ImageSystem::current()
{
    return g_current;
}

void ImageSystem::addImage(Image* image)
{
    if (image)
        m_images.emplace(image->imageId(), image);
}

void ImageSystem::removeImage(Image* image)
{
    // A null image and an id that is not registered both log this same error.
    if (!image || m_images.erase(image->imageId()) == 0)
        logPrint(LOG_ERROR, "Deleting image FAILED! Image object img is not in the cache. img:%p",
            static_cast<void*>(image));
}

Image* ImageSystem::getImage(uint32_t id) const
{
    auto it = m_images.find(id);
    return it == m_images.end() ? nullptr : it->second;
}

} // namespace vesko
