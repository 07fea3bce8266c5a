/*
 * Exposes native images to script as one class built from the single description kImageInfo: three
 * methods, four read-only values and a constructor. Every method and getter first recovers the
 * native Image behind the script object and does nothing when there is none, returning null in
 * that case. imageClass and registerImageBinding both work from that same description.
 * addImageBindingHook queues registerImageBinding in the engine's binding table under the image
 * and 2D canvas slot.
 */
#include "rt2/script/bindings/graphics/ImageBinding.h"

#include "rt2/graphics/Image.h"
#include "rt2/script/BindingRegistry.h"
#include "rt2/script/bindings/BindingUtils.h"

namespace vesko {

namespace {

// Every binding below goes through here with imageClass() as the expected class, and each caller
// treats a null result as "no image" and skips the work.
Image* thisImage(JSContextRef context, JSObjectRef object)
{
    return nativeThis<Image>(context, object, imageClass());
}

// The method returns null at once. Its only effect is handing the text of argument 0 to the native
// image.
JSValueRef loadByBase64(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    if (Image* image = thisImage(context, thisObject))
        image->loadByBase64(argText(context, argc, argv, 0));
    return resultNull(context);
}

JSValueRef loadByPath(JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t argc,
    const JSValueRef argv[], JSValueRef*)
{
    if (Image* image = thisImage(context, thisObject))
        image->loadByPath(argText(context, argc, argv, 0));
    return resultNull(context);
}

JSValueRef dispose(
    JSContextRef context, JSObjectRef, JSObjectRef thisObject, size_t, const JSValueRef[], JSValueRef*)
{
    if (Image* image = thisImage(context, thisObject))
        image->dispose();
    return resultNull(context);
}

// When `this` has no image, these getters give null rather than 0, so a script can tell an unbound
// object from a zero-sized image.
JSValueRef getWidth(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    Image* image = thisImage(context, object);
    return image ? resultNumber(context, image->width()) : resultNull(context);
}

JSValueRef getHeight(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    Image* image = thisImage(context, object);
    return image ? resultNumber(context, image->height()) : resultNull(context);
}

JSValueRef getIsCompressed(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    Image* image = thisImage(context, object);
    return image ? resultBool(context, image->isCompressed()) : resultNull(context);
}

JSValueRef getImageId(JSContextRef context, JSObjectRef object, JSStringRef, JSValueRef*)
{
    Image* image = thisImage(context, object);
    return image ? resultNumber(context, image->imageId()) : resultNull(context);
}

// Any constructor arguments are ignored, and the native image is always made empty.
JSObjectRef construct(JSContextRef context, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    auto* image = new Image();
    // scriptObject() is read only after makeScriptWrapper has bound the new image to a fresh
    // script object of this class.
    CoreObject::makeScriptWrapper(context, imageClass(), image);
    JSObjectRef object = image->scriptObject();
    // The binding keeps the image alive from now on.
    image->release();
    return object;
}

// JavaScriptCore reads these tables up to the all-null entry. DontDelete keeps scripts from
// removing the methods.
const JSStaticFunction kFunctions[] = {
    { "loadByBase64", loadByBase64, kJSPropertyAttributeDontDelete },
    { "loadByPath", loadByPath, kJSPropertyAttributeDontDelete },
    { "dispose", dispose, kJSPropertyAttributeDontDelete },
    { nullptr, nullptr, 0 },
};

constexpr unsigned kReadOnly = kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontDelete;

const JSStaticValue kValues[] = {
    { "width", getWidth, nullptr, kReadOnly },
    { "height", getHeight, nullptr, kReadOnly },
    { "isCompressed", getIsCompressed, nullptr, kReadOnly },
    { "imageId", getImageId, nullptr, kReadOnly },
    { nullptr, nullptr, nullptr, 0 },
};

// This single description is shared by imageClass and registerImageBinding, so the class they
// yield and the class they install are always the same.
const ScriptClassInfo kImageInfo { "Image", nullptr, kValues, kFunctions, construct };

} // namespace

JSClassRef imageClass()
{
    return defineScriptClass(kImageInfo);
}

void registerImageBinding(JSContextRef context, JSObjectRef target)
{
    registerScriptClass(context, target, kImageInfo);
}

// The hook ignores the engine host it is given and needs only the context and the target object.
void addImageBindingHook()
{
    BindingRegistry::add(BindingSlot::ImageAndCanvas2D, "image",
        [](JSContextRef context, JSObjectRef target, const ScriptEngineHost&) {
            registerImageBinding(context, target);
        });
}

} // namespace vesko
