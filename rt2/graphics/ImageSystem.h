#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace vesko {

class Image;
class NativeContext;

// The registry of live images by image id, through which the GLBatch decoder and the native
// renderer find the image a script names. One per native context; the newest one is the
// current registry that new images join. It does not own the images. Main thread only.
class ImageSystem {
public:
    explicit ImageSystem(NativeContext* context);
    virtual ~ImageSystem();
    ImageSystem(const ImageSystem&) = delete;
    ImageSystem& operator=(const ImageSystem&) = delete;

    // The registry of the current native context, or null.
    static ImageSystem* current();

    virtual bool init() { return true; }
    virtual void update(float dt) { }

    // Inserts the image under its id unless the id is present (the existing entry stays).
    void addImage(Image* image);
    // Erases the image's id; logs an error when it was not registered.
    void removeImage(Image* image);
    Image* getImage(uint32_t id) const;
    size_t size() const { return m_images.size(); }

private:
    NativeContext* m_context;
    std::unordered_map<uint32_t, Image*> m_images;
};

} // namespace vesko
