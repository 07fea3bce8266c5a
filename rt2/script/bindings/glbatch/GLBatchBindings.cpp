/*
 * Exposes a native GLBatch and its BatchObject handles to script as the classes "GLBatch" and
 * "BatchObject". Most GLBatch methods forward straight to the native object through ForwardMethod,
 * with GLBatchBinding supplying how arguments are read and results converted. The hand-written
 * entry points cover command buffers, arrays of new batch objects, active-info records, context
 * ids, and the two-way mapping between batch objects and WebGL objects. Most of them first resolve
 * `this` to a GLBatch and return no value when it is not one. The classes are defined through
 * defineScriptClass and put on a target object by a hook in the WebGL slot of the binding table.
 */
#include "rt2/script/bindings/glbatch/GLBatchBindings.h"

#include <cmath>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "rt2/graphics/RenderingContext.h"
#include "rt2/graphics/glbatch/GLBatch.h"
#include "rt2/graphics/webgl/WebGLObject.h"
#include "rt2/script/BindingRegistry.h"
#include "rt2/script/TypedArrayViews.h"
#include "rt2/script/bindings/BindingUtils.h"
#include "rt2/script/bindings/ForwardMethod.h"
#include "rt2/script/bindings/webgl/WebGLBindings.h"

namespace vesko {

namespace {

// Batch objects: an object of another class reads as null.
template <typename T> struct GLBatchArgReader : ScriptArgReader<T> {
};
template <> struct GLBatchArgReader<BatchObject*> {
    static BatchObject* read(JSContextRef c, size_t argc, const JSValueRef argv[], size_t i)
    {
        return argObject<BatchObject>(c, argc, argv, i, batchObjectClass());
    }
};
// GLuint arguments are read as an int and cast, so a negative number wraps modulo 2^32 instead of
// being rejected.
template <> struct GLBatchArgReader<GLuint> {
    static GLuint read(JSContextRef c, size_t argc, const JSValueRef argv[], size_t i)
    {
        return static_cast<GLuint>(argInt(c, argc, argv, i));
    }
};

// Policy that ForwardMethod uses: Reader chooses how each parameter type is read, target finds the
// native object behind `this`, and result converts return values, with GLint results becoming
// script numbers.
struct GLBatchBinding : ScriptConversions {
    template <typename T> using Reader = GLBatchArgReader<T>;
    using ScriptConversions::result;

    static GLBatch* target(JSContextRef c, JSObjectRef thisObject)
    {
        return nativeThis<GLBatch>(c, thisObject, glBatchClass());
    }
    static JSValueRef result(JSContextRef c, GLint value) { return resultNumber(c, value); }
};

// Builds one table entry that exposes GLBatch::name under the same script name, reading arguments
// and converting the result through GLBatchBinding.
#define GLBATCH_FUNCTION(name)                                                                               \
    {                                                                                                        \
#name, ForwardMethod < &GLBatch::name, GLBatchBinding> ::call, kJSPropertyAttributeDontDelete        \
    }

GLBatch* batchOf(JSContextRef c, JSObjectRef thisObject)
{
    return GLBatchBinding::target(c, thisObject);
}

// nativeFlushCmd(commands, wordCount): the commands are a typed array or ArrayBuffer, borrowed
// for the call; anything else is ignored.
JSValueRef nativeFlushCmd(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    GLBatch* batch = batchOf(c, thisObject);
    if (!batch)
        return noValue();
    // The count is truncated toward zero, so 3.7 becomes 3. NaN fails `count >= 1` and nothing is
    // flushed. Counts of 9.0e18 or more are clamped to INT64_MAX, because converting a double
    // beyond the int64_t range is undefined.
    return convertThenBorrow<TypedArrayView>(
        c, argValue(argc, argv, 0), [&] { return std::tuple { std::trunc(argNumber(c, argc, argv, 1)) }; },
        [&](const TypedArrayView& view, double count) {
            if (count >= 1 && view.type() != ElementType::None)
                batch->flushCmd(view.bytes(), view.byteLength(),
                    count >= 9.0e18 ? INT64_MAX : static_cast<int64_t>(count));
            return noValue();
        });
}

// nativeCreateBatchObj(count): [object, id, object, id, ...].
JSValueRef nativeCreateBatchObj(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    GLBatch* batch = batchOf(c, thisObject);
    if (!batch)
        return noValue();
    const auto objects = batch->createBatchObjects(argInt(c, argc, argv, 0));
    std::vector<JSValueRef> values;
    // Two entries per object. For example, three objects give an array of six: each object at an
    // even index, with its id at the next odd index.
    values.reserve(objects.size() * 2);
    for (const auto& object : objects) {
        // A new wrapper is kept alive for a few frames, so the ones made first survive the
        // allocations of the later ones until the script holds the array.
        values.push_back(resultObject(c, object.get()));
        values.push_back(resultNumber(c, object->getId()));
    }
    return JSObjectMakeArray(c, values.size(), values.data(), nullptr);
}

// Templated on the member pointer so getActiveAttrib and getActiveUniform share one body.
// webGLActiveInfo gets the found flag along with the filled info.
template <bool (GLBatch::*GetActive)(BatchObject*, GLuint, GLState::ActiveInfo&)>
JSValueRef getActive(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    GLBatch* batch = batchOf(c, thisObject);
    if (!batch)
        return noValue();
    GLState::ActiveInfo info;
    BatchObject* program = GLBatchArgReader<BatchObject*>::read(c, argc, argv, 0);
    const bool found = (batch->*GetActive)(program, GLBatchArgReader<GLuint>::read(c, argc, argv, 1), info);
    return webGLActiveInfo(c, info, found);
}

// getContextBatchId(context): the context's record id; -1 for anything but a rendering context.
JSValueRef getContextBatchId(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    GLBatch* batch = batchOf(c, thisObject);
    if (!batch)
        return noValue();
    RenderingContext* context = nullptr;
    // Each context class is tried in turn, and a class not yet defined is skipped. The first class
    // the argument belongs to wins. If that object is not a RenderingContext, dynamic_cast leaves
    // context null and the null is passed on.
    for (const char* name : { "WebGLRenderingContext", "CanvasRenderingContext2D" }) {
        JSClassRef contextClass = findScriptClass(name);
        CoreObject* object = contextClass ? argObject<CoreObject>(c, argc, argv, 0, contextClass) : nullptr;
        if (object) {
            context = dynamic_cast<RenderingContext*>(object);
            break;
        }
    }
    return resultNumber(c, batch->getContextBatchId(context));
}

// objectOf(batchObject): the WebGL object the stream made for it (null before that, and for
// anything but a batch object of this GLBatch).
JSValueRef objectOf(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    GLBatch* batch = batchOf(c, thisObject);
    BatchObject* object = GLBatchArgReader<BatchObject*>::read(c, argc, argv, 0);
    // The object must be the one this GLBatch has stored under its id, so a BatchObject of another
    // GLBatch gives null. It must also already hold its WebGL object.
    if (!batch || !object || batch->batchObject(static_cast<uint32_t>(object->getId())) != object
        || !object->object())
        return JSValueMakeNull(c);
    return resultObject(c, object->object());
}

// scriptObjectOf(value): the batch object the stream filled with the WebGL object `value`, for
// the calls that answer with one to give the script the object it holds; `value` itself for
// anything else.
JSValueRef scriptObjectOf(
    JSContextRef c, JSObjectRef, JSObjectRef thisObject, size_t argc, const JSValueRef argv[], JSValueRef*)
{
    GLBatch* batch = batchOf(c, thisObject);
    JSValueRef value = argValue(argc, argv, 0);
    // With no argument the result is undefined. Non-objects, and calls whose `this` is not a
    // GLBatch, return the argument unchanged.
    if (!value)
        return JSValueMakeUndefined(c);
    if (!batch || !JSValueIsObject(c, value))
        return value;
    const ObjectRef<CoreObject> handle = argHandle(c, argc, argv, 0);
    // A handle that is not a WebGLObject reaches batchObjectOf as null.
    BatchObject* made = batch->batchObjectOf(dynamic_cast<WebGLObject*>(handle.get()));
    return made ? resultObject(c, made) : value;
}

JSObjectRef constructGLBatch(JSContextRef c, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    // The wrapper must be made before release, so that dropping the creation reference leaves the
    // object held by its binding.
    auto* batch = new GLBatch();
    CoreObject::makeScriptWrapper(c, glBatchClass(), batch);
    JSObjectRef wrapper = batch->scriptObject();
    // The wrapper's binding holds the object from now on.
    batch->release();
    return wrapper;
}

// Null-terminated table of the functions on GLBatch objects, each marked DontDelete so script
// cannot remove it.
const JSStaticFunction kGLBatchFunctions[] = {
    { "nativeFlushCmd", nativeFlushCmd, kJSPropertyAttributeDontDelete },
    { "nativeCreateBatchObj", nativeCreateBatchObj, kJSPropertyAttributeDontDelete },
    GLBATCH_FUNCTION(bindBuffer),
    { "getActiveAttrib", getActive<&GLBatch::getActiveAttrib>, kJSPropertyAttributeDontDelete },
    { "getActiveUniform", getActive<&GLBatch::getActiveUniform>, kJSPropertyAttributeDontDelete },
    GLBATCH_FUNCTION(getAttribLocation),
    GLBATCH_FUNCTION(getProgramInfoLog),
    GLBATCH_FUNCTION(getProgramParameter),
    GLBATCH_FUNCTION(getShaderInfoLog),
    GLBATCH_FUNCTION(getShaderParameter),
    GLBATCH_FUNCTION(getUniformLocation),
    GLBATCH_FUNCTION(isBuffer),
    GLBATCH_FUNCTION(isFramebuffer),
    GLBATCH_FUNCTION(isProgram),
    GLBATCH_FUNCTION(isRenderbuffer),
    GLBATCH_FUNCTION(isShader),
    GLBATCH_FUNCTION(isTexture),
    GLBATCH_FUNCTION(shaderSource),
    { "getContextBatchId", getContextBatchId, kJSPropertyAttributeDontDelete },
    { "objectOf", objectOf, kJSPropertyAttributeDontDelete },
    { "scriptObjectOf", scriptObjectOf, kJSPropertyAttributeDontDelete },
    { nullptr, nullptr, 0 },
};

#undef GLBATCH_FUNCTION

// BatchObject gets only a name here, with no functions and no constructor of its own.
const ScriptClassInfo kBatchObjectInfo { "BatchObject" };
const ScriptClassInfo kGLBatchInfo { "GLBatch", nullptr, nullptr, kGLBatchFunctions, constructGLBatch };

} // namespace

JSClassRef batchObjectClass()
{
    return defineScriptClass(kBatchObjectInfo);
}

JSClassRef glBatchClass()
{
    return defineScriptClass(kGLBatchInfo);
}

// Puts both classes on `target`, BatchObject first.
void registerGLBatchBindings(JSContextRef context, JSObjectRef target)
{
    registerScriptClass(context, target, kBatchObjectInfo);
    registerScriptClass(context, target, kGLBatchInfo);
}

void addGLBatchBindingHook()
{
    // Registered under the key "glbatch" in the WebGL slot. The hook ignores the engine host and
    // only needs the context and target.
    BindingRegistry::add(
        BindingSlot::WebGL, "glbatch", [](JSContextRef context, JSObjectRef target, const ScriptEngineHost&) {
            registerGLBatchBindings(context, target);
        });
}

// Wrapped with batchObjectClass so that argObject checks against that class accept this object.
void BatchObject::createScriptObject(JSContextRef context)
{
    makeScriptWrapper(context, batchObjectClass(), this);
}

// Wrapped with glBatchClass so that nativeThis resolves calls made on this wrapper.
void GLBatch::createScriptObject(JSContextRef context)
{
    makeScriptWrapper(context, glBatchClass(), this);
}

} // namespace vesko
